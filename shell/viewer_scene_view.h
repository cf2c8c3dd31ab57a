#pragma once

#include <functional>
#include <string>

#include "shell/loop_platform.h"
#include "view/viewer.h"

// The loop's view of a scene, bound to the named nodes of a viewer's world:
// "CAR0".."CAR6" and the switch "Vehicle". bindScene() runs when the world has loaded.
class ViewerSceneView : public SceneView {
  public:
    static constexpr int kCars = 7;
    // setGeometryScale receives the "Scale" field of the driven car.
    ViewerSceneView(Viewer& viewer, std::function<void(float)> setGeometryScale);

    // Looks the nodes up, shows body vehicleIndex and reads its scale.
    void bindScene(int vehicleIndex);

    bool hasCar0() const override { return cars_[0] != nullptr; }
    void readScale(int vehicleIndex) override;
    float frameRate() override { return viewer_.FrameRate(); }
    void updateVehiclePose(const float position[3], const float angles[3],
                           int vehicleIndex) override;
    void updateWheels(const float scaledSuspension[4], const float wheelAngle[4],
                      const float steerAngle[4], int vehicleIndex) override;

  private:
    ViewNode* car(int index) const;

    Viewer& viewer_;
    std::function<void(float)> setGeometryScale_;
    ViewNodePtr cars_[kCars];
    ViewNodePtr vehicleSwitch_;
};
