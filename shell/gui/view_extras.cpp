/*
 * Lays three styled labels over the viewer: a read-out at the top left, a recording badge at the
 * top right and a paused notice in the middle. A resize event filter keeps them in place. Each
 * tick, update() moves the follow camera by the simulated time since the previous call and
 * rewrites the read-out only when its text changed. It then hands frames to the recorder.
 * recordFrames drives the badge from the recorder's elapsed seconds and hides it once the recorder
 * is no longer recording. The destructor abandons any recording still open.
 */
#include "shell/gui/view_extras.h"

#include <QEvent>
#include <QObject>
#include <cmath>

#define signals Q_SIGNALS
#include "view/coin/coin_viewer_widget.h"
#undef signals

namespace {

// The labels are children of the viewer, so Qt deletes them with it. Mouse events pass through
// them to the view beneath, and each label starts hidden until a setter shows it.
QLabel* Overlay(QWidget* parent, const char* style) {
    auto* label = new QLabel(parent);
    label->setStyleSheet(style);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->hide();
    return label;
}

// Keeps the overlays in their corners when the view is resized.
class PlaceOnResize : public QObject {
  public:
    explicit PlaceOnResize(std::function<void()> place) : place_(std::move(place)) {}
    // Returning false lets the viewer still handle its own resize. By the time Qt delivers a
    // Resize event the widget's new size is already set, so place() reads the new width and
    // height.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) place_();
        return false;
    }

  private:
    std::function<void()> place_;
};

}  // namespace

MainViewExtras::MainViewExtras(CoinViewerWidget& viewer, const VehicleModel& model)
    : viewer_(viewer), model_(model) {
    readout_ = Overlay(&viewer,
                       "QLabel { background: rgba(0, 0, 0, 150); color: white; "
                       "font-weight: bold; padding: 3px 8px; border-radius: 4px; }");
    paused_ = Overlay(&viewer,
                      "QLabel { background: rgba(120, 0, 0, 190); color: white; "
                      "font-weight: bold; padding: 8px 14px; border-radius: 6px; }");
    paused_->setText("Paused \u2014 Ctrl+P (Simulation > Pause) resumes");
    rec_ = Overlay(&viewer,
                   "QLabel { background: rgba(0, 0, 0, 150); color: #ff5050; "
                   "font-weight: bold; padding: 3px 8px; border-radius: 4px; }");
    auto* placer = new PlaceOnResize([this] { place(); });
    // Parenting the filter to the viewer makes Qt delete it along with the viewer.
    placer->setParent(&viewer);
    viewer.installEventFilter(placer);
}

MainViewExtras::~MainViewExtras() {
    recorder_.Abandon();
}

void MainViewExtras::place() {
    const int w = viewer_.width(), h = viewer_.height();
    readout_->adjustSize();
    readout_->move(8, 8);
    rec_->adjustSize();
    // The badge hugs the right edge 8 pixels in. For example, in a 640-wide view a 90-wide badge
    // goes to x = 542. The max keeps it at 8 when the view is narrower than the badge.
    rec_->move(std::max(8, w - rec_->width() - 8), 8);
    paused_->adjustSize();
    // The notice is centred and clamped at 0, so in a view smaller than the notice it starts at
    // the top-left corner rather than off screen.
    paused_->move(std::max(0, (w - paused_->width()) / 2),
                  std::max(0, (h - paused_->height()) / 2));
}

void MainViewExtras::setFollow(bool on) {
    follow_ = on;
    camera_.Reset();
    // Turning follow off drops the camera override and gives the view back to the world's
    // viewpoints. update() schedules a repaint so the change shows without waiting for the next
    // tick.
    if (!on) viewer_.Scene().ClearCameraOverride();
    viewer_.update();
}

void MainViewExtras::setReadoutShown(bool on) {
    readout_->setVisible(on);
    place();
}

bool MainViewExtras::readoutShown() const {
    // isHidden reflects the label's own visibility flag. It stays false for a shown label even
    // while the viewer itself is not on screen.
    return !readout_->isHidden();
}

QString MainViewExtras::readoutText() const {
    return readout_->text();
}

void MainViewExtras::setPaused(bool paused) {
    paused_->setVisible(paused);
    place();
}

bool MainViewExtras::pausedShown() const {
    return !paused_->isHidden();
}

QString MainViewExtras::ReadoutText(const Readout& r) {
    // The gear is truncated toward zero: any negative value reads as R, 0 as N, and 2.7 as 2.
    const int gear = static_cast<int>(r.gear);
    const QString gearText = gear < 0 ? "R" : gear == 0 ? "N" : QString::number(gear);
    // NaN or infinite inputs print as 0. Speed is taken as an absolute value, so reversing shows
    // positive km/h. For example, speed -12.6, gear 3 and steer -12.4 give "13 km/h   Gear 3
    // Steer -12°".
    const auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    return QString("%1 km/h   Gear %2   Steer %3\u00b0")
        .arg(std::lround(std::fabs(finite(r.speedKmh))))
        .arg(gearText)
        .arg(std::lround(finite(r.steerDeg)));
}

bool MainViewExtras::update(double simTime, const Readout& readout, std::string& error) {
    // dt is the simulated time since the previous call, measured from 0 on the first call.
    const double dt = simTime - lastSim_;
    lastSim_ = simTime;
    if (follow_) {
        Vec3f position, forward;
        // When the car's pose cannot be found, the camera is not moved and the last override stays
        // in force.
        if (CarPoseInWorld(model_, position, forward)) {
            const FollowCamera::Pose pose = camera_.Update(position, forward, dt);
            viewer_.Scene().SetCameraOverride(pose.position.data(), pose.target.data());
        }
    }
    if (readoutShown()) {
        const QString text = ReadoutText(readout);
        // Comparing first avoids a setText and resize on every tick while the values stay the
        // same.
        if (text != readout_->text()) {
            readout_->setText(text);
            readout_->adjustSize();
        }
    }
    return recordFrames(simTime, error);
}

bool MainViewExtras::recordFrames(double simTime, std::string& error) {
    // When nothing is being recorded there is no work to do, and the call reports success.
    if (!recorder_.Recording()) return true;
    const bool ok = recorder_.Advance(
        simTime, [this] { return viewer_.grabFramebuffer(); }, error);
    const int seconds = static_cast<int>(recorder_.RecordedSeconds());
    // Recording() is checked again because Advance may have ended the recording. In that case the
    // text becomes empty, which hides the badge. Example: 75 s shows "● REC 1:15" and 5 s shows
    // "0:05".
    const QString text =
        recorder_.Recording()
            ? QString("\u25cf REC %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'))
            : QString();
    // The second condition also re-syncs the badge's visibility when the text is unchanged, such
    // as after stopRecording hid it.
    if (text != rec_->text() || rec_->isHidden() != text.isEmpty()) {
        rec_->setText(text);
        rec_->setVisible(!text.isEmpty());
        place();
    }
    return ok;
}

bool MainViewExtras::startRecording(const QString& path, double simTime, std::string& error) {
    const qreal ratio = viewer_.devicePixelRatioF();
    // The size is in device pixels so it matches the framebuffer grab on high-density screens. For
    // example, an 800 by 600 view at ratio 1.5 records at 1200 by 900.
    const int width = static_cast<int>(viewer_.width() * ratio);
    const int height = static_cast<int>(viewer_.height() * ratio);
    if (!recorder_.Start(path, width, height, kVideoFps, simTime, error)) return false;
    // The first frame at once, so that even a recording stopped at once has a picture.
    return recordFrames(simTime, error);
}

bool MainViewExtras::stopRecording(std::string& error) {
    // The badge is hidden first, so it disappears even when no recording was running.
    rec_->hide();
    if (!recorder_.Recording()) return true;
    return recorder_.Stop(error);
}
