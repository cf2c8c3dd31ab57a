// The viewer component of the simulator's windows: a Coin scene drawn in a
// QOpenGLWidget, with mouse and keyboard navigation and the world clock
// running while the widget plays.
#pragma once

#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QTimer>
#include <memory>

#include "view/coin/coin_scene.h"
#include "view/viewer.h"

class CoinViewerWidget : public QOpenGLWidget, public Viewer {
    Q_OBJECT
  public:
    explicit CoinViewerWidget(QWidget* parent = nullptr);
    ~CoinViewerWidget() override;

    // Viewer
    void SetHomeFolder(const std::string& folder) override { scene_.SetHomeFolder(folder); }
    // Reads the world at once; the handler and worldLoaded() follow from the event loop.
    void LoadWorld(const std::string& path) override;
    void SetWorldLoadedHandler(WorldLoadedHandler handler) override {
        handler_ = std::move(handler);
    }
    ViewNodePtr FindNode(const std::string& defName) override;
    bool BindViewpoint(const std::string& defName) override;
    float FrameRate() const override { return frameRate_; }

    CoinScene& Scene() { return scene_; }
    // Why the last world could not be shown ("" when it loaded).
    const std::string& LastError() const { return lastError_; }
    // The world clock runs while playing; paused, it stays where it is.
    void SetPlaying(bool playing);
    bool Playing() const { return playing_; }
    void SetWorldTime(double seconds);
    // Changes of the scene are drawn at most once per interval (0: at once);
    // navigation by the user is drawn at once.
    void SetMinFrameInterval(int ms) { minFrameIntervalMs_ = ms; }
    int MinFrameInterval() const { return minFrameIntervalMs_; }
    // Frames drawn since the widget was made.
    int64_t FramesDrawn() const { return framesDrawn_; }

  signals:
    void worldLoaded(bool loaded);

  protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Tick();
    // Hands the pointer to the scene's sensors; opens the world an Anchor names.
    void Point(QMouseEvent* event, bool pressed);

    CoinScene scene_;
    std::unique_ptr<CoinRenderer> renderer_;
    WorldLoadedHandler handler_;
    std::string lastError_;
    QTimer timer_;
    static double ProcessSeconds();
    double Now() const;
    double clockOffset_ = 0;  // world time minus the process clock; 0 unless changed
    bool playing_ = true;
    QPoint lastMouse_;
    int minFrameIntervalMs_ = 0;
    int64_t framesDrawn_ = 0;
    bool changePending_ = false;
    QElapsedTimer lastFrame_;
    // Frame rate over the last second.
    QElapsedTimer rateWindow_;
    int framesInWindow_ = 0;
    float frameRate_ = 0;
};
