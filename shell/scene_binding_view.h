/*
 * Adapts a SceneBinding to the loop's SceneView interface, forwarding each call with the same
 * vehicle index. It holds only a reference, so the binding must outlive this view.
 */
#pragma once

#include "shell/loop_platform.h"
#include "view/scene_binding.h"

// The loop's scene view over a SceneBinding, which reads the pose from the model.
class SceneBindingView : public SceneView {
  public:
    explicit SceneBindingView(SceneBinding& binding) : binding_(binding) {}

    bool hasCar0() const override { return binding_.HasCar0(); }
    void readScale(int vehicleIndex) override { binding_.ReadScale(vehicleIndex); }
    float frameRate() override { return binding_.FrameRate(); }
    void updateVehiclePose(int vehicleIndex) override { binding_.UpdateVehiclePose(vehicleIndex); }
    void updateWheels(const float scaledSuspension[4], int vehicleIndex) override {
        // The four suspension values go to the binding as a braced list, and traffic is updated on
        // every wheel update as well.
        binding_.UpdateWheels(vehicleIndex, {scaledSuspension[0], scaledSuspension[1],
                                             scaledSuspension[2], scaledSuspension[3]});
        binding_.UpdateTraffic();
    }

  private:
    SceneBinding& binding_;
};
