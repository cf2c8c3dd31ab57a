// Pictures of a Coin scene without a window: an offscreen surface and a
// framebuffer object in a context of its own.
#pragma once

#include <QImage>
#include <memory>
#include <string>

class CoinScene;
class CoinRenderer;
class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

class OffscreenRenderer {
  public:
    OffscreenRenderer();
    ~OffscreenRenderer();
    // The scene as it looks now, or a null image with error set.
    QImage Render(CoinScene& scene, int width, int height, std::string& error);

  private:
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    std::unique_ptr<CoinRenderer> renderer_;
};
