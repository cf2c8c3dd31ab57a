// A camera that follows a car from behind: it stays a set distance behind and
// above the car along the car's heading on the ground, swings round after the
// heading with a short lag, and looks at a point above the car.
#pragma once

#include <array>

class VehicleModel;

using Vec3f = std::array<float, 3>;

// The pose of car vehicleIndex in world (VRML) coordinates: its position, and
// its forward direction (the car's +z). False when the model has no pose.
bool CarPoseInWorld(const VehicleModel& model, Vec3f& position, Vec3f& forward);

class FollowCamera {
  public:
    struct Pose {
        Vec3f position;
        Vec3f target;  // the point looked at
    };
    float distance = 7.0f;     // metres behind the car
    float height = 2.5f;       // metres above it
    float lookHeight = 1.0f;   // the point looked at, above the car
    float lagSeconds = 0.35f;  // time constant of the swing after the heading

    // The pose for the car at `position` heading `forward`, `dt` seconds of
    // simulated time after the last call (the first call and a jump of the
    // car take the heading at once).
    Pose Update(const Vec3f& position, const Vec3f& forward, double dt);
    void Reset() { started_ = false; }

  private:
    bool started_ = false;
    float heading_ = 0;  // radians about the vertical, 0 along +z
    Vec3f last_{};
};
