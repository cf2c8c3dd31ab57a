/*
 * Renders a CoinScene into a QImage with no window. The first Render makes an offscreen surface
 * and a context of its own and keeps them. Later calls reuse them, and the framebuffer object is
 * rebuilt only when the picture size changes. The CoinRenderer is made once, inside that context.
 * Each call makes the context current, draws into the framebuffer, reads the pixels back and
 * releases the context, so no other GL context is left current afterwards.
 */
#include "view/coin/offscreen_render.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include "view/coin/coin_scene.h"
#include "view/coin/gl_format.h"

OffscreenRenderer::OffscreenRenderer() = default;

// The renderer and the framebuffer hold GL objects of this context, so they are released while it
// is current.
OffscreenRenderer::~OffscreenRenderer() {
    if (context_ && surface_ && context_->makeCurrent(surface_.get())) {
        renderer_.reset();
        fbo_.reset();
        context_->doneCurrent();
    }
}

QImage OffscreenRenderer::Render(CoinScene& scene, int width, int height, std::string& error) {
    if (width < 1 || height < 1 || width > 8192 || height > 8192) {
        error = "picture size must be 1..8192 pixels each way";
        return {};
    }
    if (!context_) {
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(CoinSurfaceFormat());
        surface_->create();
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(CoinSurfaceFormat());
        if (!context_->create()) {
            error = "no OpenGL context available";
            context_.reset();
            return {};
        }
    }
    if (!context_->makeCurrent(surface_.get())) {
        error = "cannot make the OpenGL context current";
        return {};
    }
    // A different size needs a new framebuffer: a 640x480 call followed by an 800x600 call makes a
    // new one, and a second 800x600 call reuses it.
    if (!fbo_ || fbo_->width() != width || fbo_->height() != height) {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(width, height, format);
        if (!fbo_->isValid()) {
            error = "cannot create a framebuffer object";
            fbo_.reset();
            context_->doneCurrent();
            return {};
        }
    }
    if (!renderer_) renderer_ = std::make_unique<CoinRenderer>();
    fbo_->bind();
    context_->functions()->glViewport(0, 0, width, height);
    renderer_->Render(scene, width, height);
    // Waits until the drawing has finished before toImage reads the pixels.
    context_->functions()->glFinish();
    QImage image = fbo_->toImage();
    fbo_->release();
    context_->doneCurrent();
    return image;
}
