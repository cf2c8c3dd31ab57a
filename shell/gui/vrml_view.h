#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "shell/loop_platform.h"

class CoinViewerWidget;
class SceneBinding;
class VehicleModel;
class SceneBindingView;
class DrawingMeter;

// An extra view window ("ZAVO View"): its own viewer and scene binding.
// Closing it only hides it.
class VRMLView : public QWidget {
    Q_OBJECT
  public:
    VRMLView(VehicleModel& model, const int& vehicleIndex, DrawingMeter* meter = nullptr,
             QWidget* parent = nullptr);
    ~VRMLView() override;

    void loadWorld(const std::string& path);
    bool ready() const;
    SceneView& sceneView();
    SceneBinding& binding() { return *binding_; }
    CoinViewerWidget* viewer() const { return viewer_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    CoinViewerWidget* viewer_;
    DrawingMeter* meter_;
    std::unique_ptr<SceneBinding> binding_;
    std::unique_ptr<SceneBindingView> view_;
    const int& vehicleIndex_;
};

// The table of ten extra views.
class ExtraViews : public ExtraViewHost {
  public:
    ExtraViews(VehicleModel& model, const int& vehicleIndex, const std::string& sceneryPath,
               DrawingMeter* meter = nullptr)
        : model_(model), vehicleIndex_(vehicleIndex), sceneryPath_(sceneryPath), meter_(meter) {}
    ~ExtraViews() override;

    int createView() override;
    void placeView(int slot, int left, int top, int right, int bottom) override;
    void loadWorldInAll(const std::string& sceneryPath) override;
    SceneView* readyView(int slot) override;

    VRMLView* view(int slot) const { return slot >= 0 && slot < kSlots ? views_[slot] : nullptr; }
    // Closes the window of a slot and frees it.
    void close(int slot);
    // Paces the frames of every view (see CoinViewerWidget::SetMinFrameInterval).
    void setMinFrameInterval(int ms);

  private:
    VehicleModel& model_;
    const int& vehicleIndex_;
    const std::string& sceneryPath_;
    DrawingMeter* meter_;
    VRMLView* views_[kSlots] = {};
};
