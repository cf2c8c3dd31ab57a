/*
 * Shows a scene_ in a Qt OpenGL widget through a CoinRenderer, drives the scene's clock and turns
 * mouse and key input into navigation. A 15 ms timer calls Tick, which advances scene time while
 * playing and repaints when the scene reports a change, no more often than minFrameIntervalMs_
 * allows. While playing, scene time is the process clock plus clockOffset_, so pausing and
 * resuming continue from the scene's own time. Loads report their result through queued calls,
 * after LoadWorld has returned.
 */
#include "view/coin/coin_viewer_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include "view/coin/gl_format.h"
#include "view/world_files.h"

CoinViewerWidget::CoinViewerWidget(QWidget* parent) : QOpenGLWidget(parent) {
    setFormat(CoinSurfaceFormat());
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(64, 48);
    rateWindow_.start();
    connect(&timer_, &QTimer::timeout, this, &CoinViewerWidget::Tick);
    timer_.start(15);
}

// Made current first so the renderer frees its GL resources in this widget's context.
CoinViewerWidget::~CoinViewerWidget() {
    // Coin's GL resources belong to this widget's context.
    makeCurrent();
    renderer_.reset();
    doneCurrent();
}

double CoinViewerWidget::ProcessSeconds() {
    // One clock for every view of the process: Coin's time is process-wide, and
    // views that disagreed would send it back and forth.
    static QElapsedTimer clock = [] {
        // The static is initialised once; the C++ rules for function-local statics make this hold
        // even with several views.
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed() / 1000.0;
}

double CoinViewerWidget::Now() const {
    return ProcessSeconds() + clockOffset_;
}

void CoinViewerWidget::LoadWorld(const std::string& path) {
    std::string error;
    const bool ok = scene_.Load(path, error);
    lastError_ = ok ? "" : error;
    // A new world starts at Now() while playing; otherwise it keeps the scene's current time.
    scene_.SetTime(Playing() ? Now() : scene_.Time());
    update();
    // Queued, so handler_ and worldLoaded run from the event loop after LoadWorld returns; a
    // handler that loads another world then does not nest inside this call.
    QMetaObject::invokeMethod(
        this,
        [this, ok] {
            if (handler_) handler_(ok);
            emit worldLoaded(ok);
        },
        Qt::QueuedConnection);
}

ViewNodePtr CoinViewerWidget::FindNode(const std::string& defName) {
    return scene_.FindNode(defName);
}

bool CoinViewerWidget::BindViewpoint(const std::string& defName) {
    const bool ok = scene_.BindViewpoint(defName);
    update();
    return ok;
}

void CoinViewerWidget::SetPlaying(bool playing) {
    if (playing == playing_) return;
    if (playing) {
        // Makes Now() continue from the scene's time. For example, scene time 5 s with process
        // clock 100 s gives an offset of -95, so Now() is 5 and keeps rising.
        clockOffset_ = scene_.Time() - ProcessSeconds();
    }
    playing_ = playing;
}

void CoinViewerWidget::SetWorldTime(double seconds) {
    // Sets the offset even while paused, but SetPlaying recomputes it when play resumes; while
    // playing, time continues from seconds.
    clockOffset_ = seconds - ProcessSeconds();
    scene_.SetTime(seconds);
    update();
}

void CoinViewerWidget::Tick() {
    if (playing_) scene_.SetTime(Now());
    if (scene_.TakeChanged()) changePending_ = true;
    // Repaints when the frame limit is off, no frame has been drawn yet, or enough time has
    // passed. Otherwise changePending_ waits for a later tick; for example, with a 40 ms limit and
    // a frame 25 ms ago, nothing is drawn yet.
    if (changePending_ && (minFrameIntervalMs_ <= 0 || !lastFrame_.isValid() ||
                           lastFrame_.elapsed() >= minFrameIntervalMs_)) {
        changePending_ = false;
        update();
    }
    if (rateWindow_.elapsed() >= 1000) {
        // Frames per second over the last window; for example, 45 frames in 1012 ms gives about
        // 44.5.
        frameRate_ = static_cast<float>(framesInWindow_ * 1000.0 / rateWindow_.elapsed());
        framesInWindow_ = 0;
        rateWindow_.restart();
    }
}

// The renderer is created only once the GL context exists.
void CoinViewerWidget::initializeGL() {
    renderer_ = std::make_unique<CoinRenderer>();
}

void CoinViewerWidget::paintGL() {
    // Renders at device pixels, so a 2.0 ratio on a 400x300 widget gives 800x600.
    const qreal ratio = devicePixelRatioF();
    renderer_->Render(scene_, static_cast<int>(width() * ratio),
                      static_cast<int>(height() * ratio));
    ++framesInWindow_;
    ++framesDrawn_;
    lastFrame_.restart();
}

void CoinViewerWidget::Point(QMouseEvent* event, bool pressed) {
    const qreal ratio = devicePixelRatioF();
    const QPointF p = event->position() * ratio;
    const std::string world = scene_.Pointer(static_cast<int>(p.x()), static_cast<int>(p.y()),
                                             static_cast<int>(width() * ratio),
                                             static_cast<int>(height() * ratio), pressed);
    if (scene_.TakeChanged()) update();
    // A non-empty result names another world to load, with an optional "#viewpoint" part.
    if (world.empty()) return;
    // Another world, after this event; "#name" binds its viewpoint.
    const std::string file = world.substr(0, world.find('#'));
    const std::string viewpoint = UrlFragment(world);
    // Queued, because loading replaces the scene that Pointer was just used on inside this event.
    QMetaObject::invokeMethod(
        this,
        [this, file, viewpoint] {
            LoadWorld(file);
            if (!viewpoint.empty()) scene_.BindViewpointNamed(viewpoint);
        },
        Qt::QueuedConnection);
}

void CoinViewerWidget::mousePressEvent(QMouseEvent* event) {
    lastMouse_ = event->position().toPoint();
    setFocus();
    // Counts as pressed for a left-button press or whenever the left button is held.
    Point(event, event->button() == Qt::LeftButton || (event->buttons() & Qt::LeftButton));
}

void CoinViewerWidget::mouseReleaseEvent(QMouseEvent* event) {
    Point(event, event->buttons() & Qt::LeftButton);
}

void CoinViewerWidget::mouseMoveEvent(QMouseEvent* event) {
    Point(event, event->buttons() & Qt::LeftButton);
    const QPoint p = event->position().toPoint();
    const float dx = static_cast<float>(p.x() - lastMouse_.x());
    const float dy = static_cast<float>(p.y() - lastMouse_.y());
    lastMouse_ = p;
    const float speed = scene_.Speed();
    const bool left = event->buttons() & Qt::LeftButton;
    const bool right = event->buttons() & Qt::RightButton;
    const bool middle = event->buttons() & Qt::MiddleButton;
    switch (scene_.Mode()) {
        case NavigationMode::Examine:
            // Scaled so that 100 pixels of drag pass 1 to Orbit, with the sign reversed.
            if (left) scene_.Orbit(-dx * 0.01f, -dy * 0.01f);
            if (middle || right) scene_.Move(-dy * 0.05f * speed, 0);
            break;
        case NavigationMode::Walk:
        case NavigationMode::Fly:
            if (left) {
                scene_.Move(-dy * 0.05f * speed, 0);
                scene_.Turn(-dx * 0.005f, 0);
            }
            if (right) scene_.Turn(-dx * 0.005f, -dy * 0.005f);
            if (middle) scene_.Move(0, dx * 0.05f * speed);
            break;
        case NavigationMode::None:
            break;
    }
    update();
}

void CoinViewerWidget::wheelEvent(QWheelEvent* event) {
    if (scene_.Mode() == NavigationMode::None) return;
    // One wheel notch is 120 angleDelta units, so each notch moves by one Speed.
    scene_.Move(event->angleDelta().y() / 120.0f * scene_.Speed(), 0);
    update();
}

void CoinViewerWidget::keyPressEvent(QKeyEvent* event) {
    const float step = 0.5f * scene_.Speed();
    const bool examine = scene_.Mode() == NavigationMode::Examine;
    // Examine orbits about the centre; walk and fly turn the viewer.
    const auto rotate = [&](float yaw, float pitch) {
        examine ? scene_.Orbit(yaw, pitch) : scene_.Turn(yaw, pitch);
    };
    // With navigation off, only Home is handled here; every other key goes to the base class.
    if (scene_.Mode() == NavigationMode::None && event->key() != Qt::Key_Home) {
        QOpenGLWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Up:
            scene_.Move(step, 0);
            break;
        case Qt::Key_Down:
            scene_.Move(-step, 0);
            break;
        case Qt::Key_Left:
            rotate(0.05f, 0);
            break;
        case Qt::Key_Right:
            rotate(-0.05f, 0);
            break;
        case Qt::Key_PageUp:
            rotate(0, 0.05f);
            break;
        case Qt::Key_PageDown:
            rotate(0, -0.05f);
            break;
        case Qt::Key_Home:
            scene_.ResetNavigation();
            break;
        default:
            QOpenGLWidget::keyPressEvent(event);
            return;
    }
    update();
}
