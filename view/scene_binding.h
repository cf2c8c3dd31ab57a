// The simulator's vehicle inside the loaded world: the named nodes of one
// view (the main view or an extra view) and what the simulation writes into
// them. Every lookup or field access that fails is skipped silently.
#pragma once

#include <array>

#include "view/viewer.h"

class VehicleModel;

class SceneBinding {
  public:
    enum class Role { MainView, ExtraView };
    static constexpr int kCars = 7;
    static constexpr int kTraffic = 10;  // traffic vehicles and cones written by plug-ins

    SceneBinding(Viewer& viewer, VehicleModel& model, Role role);

    // When the view's world has loaded: looks the nodes up, shows vehicle
    // vehicleIndex, binds its driver view, and reads its scale (main view) or
    // marks the view ready (extra view).
    void BindScene(int vehicleIndex);
    // The vehicle body choice: whichChoice, driver view and (main view) scale.
    void SelectVehicle(int vehicleIndex);

    bool HasCar0() const { return cars_[0] != nullptr; }
    bool HasCar(int vehicleIndex) const { return Car(vehicleIndex) != nullptr; }
    bool Ready() const { return ready_; }
    float FrameRate() const { return viewer_.FrameRate(); }

    // Scale of car vehicleIndex into the model's GEO_SCALING (when the car has one).
    void ReadScale(int vehicleIndex);
    // Per tick: the pose of car vehicleIndex from the model (states 1001, 1004).
    void UpdateVehiclePose(int vehicleIndex);
    // Per tick: wheel heights (suspension / GEO_SCALING, computed once per
    // tick by ScaledSuspension) and wheel rotations of car vehicleIndex.
    void UpdateWheels(int vehicleIndex, const std::array<float, 4>& scaledSuspension);
    static std::array<float, 4> ScaledSuspension(const VehicleModel& model);
    // Per tick: traffic vehicles and cones; each is shown once a plug-in has
    // given it a pose.
    void UpdateTraffic();

    // "Driver" menu: binds the driver's viewpoint of car vehicleIndex.
    void DriverCommand(int vehicleIndex);
    // "Chase" menu: binds "Chase_View".
    void ChaseCommand();

    // The scenario settings: sun brightness 0..100 (negative: the world's own)
    // to the intensity of "Sun1" and "Sun2", fog density 0..499 (0: no fog) to
    // the visibility range of "ZAVOFog". Kept and applied at every BindScene.
    void SetSceneSettings(int brightness, int density);

  private:
    ViewNode* Car(int index) const;
    void ApplySceneSettings();

    Viewer& viewer_;
    VehicleModel& model_;
    Role role_;
    bool ready_ = false;
    std::array<ViewNodePtr, kCars> cars_;
    ViewNodePtr vehicleSwitch_, scene_, fog_, sun1_, sun2_;
    std::array<ViewNodePtr, kTraffic> trafficSwitch_, trafficCar_, coneSwitch_, cone_;
    std::array<bool, kTraffic> trafficShown_{}, coneShown_{};
    int brightness_ = -1;
    int density_ = -1;
};
