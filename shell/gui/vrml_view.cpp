/*
 * VRMLView is a separate top-level window with its own viewer and a SceneBinding in the extra-view
 * role. Every time a world finishes loading, it binds the scene for the vehicle index current at
 * that moment. ExtraViews holds a fixed table of such windows, fills the first free slot on
 * request and forwards world loads and frame pacing to every open window. A window is deleted only
 * through close(); the user closing it merely hides it.
 */
#include "shell/gui/vrml_view.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "shell/gui/gui_ports.h"
#include "shell/scene_binding_view.h"
// The viewer widget's header uses Qt's "signals" keyword, which this program
// turns off (the model has a member named slots()).
#define signals Q_SIGNALS
#include "view/coin/coin_viewer_widget.h"
#undef signals
#include "view/scene_binding.h"

VRMLView::VRMLView(VehicleModel& model, const int& vehicleIndex, DrawingMeter* meter,
                   QWidget* parent)
    : QWidget(parent, Qt::Window), meter_(meter), vehicleIndex_(vehicleIndex) {
    setWindowTitle("ZAVO View");
    viewer_ = new CoinViewerWidget(this);
    binding_ = std::make_unique<SceneBinding>(*viewer_, model, SceneBinding::Role::ExtraView);
    view_ = std::make_unique<SceneBindingView>(*binding_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 0);
    layout->addWidget(viewer_);
    // vehicleIndex_ is a reference, so each reload binds whichever vehicle is selected at that
    // time. The load's success flag is not consulted.
    viewer_->SetWorldLoadedHandler([this](bool) { binding_->BindScene(vehicleIndex_); });
    resize(480, 360);
}

VRMLView::~VRMLView() = default;

void VRMLView::loadWorld(const std::string& path) {
    viewer_->LoadWorld(path);
}
bool VRMLView::ready() const {
    return binding_->Ready();
}
SceneView& VRMLView::sceneView() {
    return *view_;
}

bool VRMLView::event(QEvent* event) {
    return TimedWindowEvent(meter_, event, [&] { return QWidget::event(event); });
}

void VRMLView::closeEvent(QCloseEvent* event) {
    // Ignoring the close keeps the object alive and its slot taken, so readyView and placeView
    // still find it.
    event->ignore();
    hide();
}

ExtraViews::~ExtraViews() {
    for (int i = 0; i < kSlots; ++i) close(i);
}

int ExtraViews::createView() {
    for (int i = 0; i < kSlots; ++i) {
        // The first empty slot is filled. -1 means all kSlots slots are in use.
        if (views_[i]) continue;
        views_[i] = new VRMLView(model_, vehicleIndex_, meter_);
        views_[i]->show();
        views_[i]->loadWorld(sceneryPath_);
        return i;
    }
    return -1;
}

void ExtraViews::placeView(int slot, int left, int top, int right, int bottom) {
    VRMLView* v = view(slot);
    // Unknown slots are ignored, and so are empty or inverted rectangles such as right == left.
    if (!v || right <= left || bottom <= top) return;
    v->setGeometry(left, top, right - left, bottom - top);
    v->raise();
}

void ExtraViews::loadWorldInAll(const std::string& sceneryPath) {
    for (VRMLView* v : views_)
        if (v) v->loadWorld(sceneryPath);
}

SceneView* ExtraViews::readyView(int slot) {
    VRMLView* v = view(slot);
    return v && v->ready() ? &v->sceneView() : nullptr;
}

void ExtraViews::setMinFrameInterval(int ms) {
    for (VRMLView* v : views_)
        if (v) v->viewer()->SetMinFrameInterval(ms);
}

void ExtraViews::close(int slot) {
    if (VRMLView* v = view(slot)) {
        // The slot is cleared before deleting, so view(slot) never hands out a pointer to a freed
        // window.
        views_[slot] = nullptr;
        delete v;
    }
}
