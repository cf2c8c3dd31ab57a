// Textbook manoeuvres driven on small generated worlds, for the validation
// tests and the validation figures. Each runner only drives the model and
// records what it did; what the figures should be is for the caller to say.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vehicle_model.h"

namespace manoeuvre {

// A vehicle from a definition file (empty: the built-in one) on a plane
// z = gradeX X + gradeY Y of half-size halfSize around the origin.
struct Ground {
    float halfSize = 5000;
    float gradeX = 0;
    float gradeY = 0;
    float height = 0;
    // A square start platform of this half-size and height over the plane (0: none).
    float platformHalfSize = 0;
    float platformHeight = 0;
};

class Car {
  public:
    explicit Car(const std::string& definition = "", Ground ground = {}, float yaw = 0);
    VehicleModel& model() { return *model_; }
    VehicleState& s() { return model_->state(); }
    const VehicleParameters& p() const { return model_->parameters(); }
    double time() const { return time_; }

    void Step(float dt, float steering, float pedal);
    void Run(float seconds, float dt, float steering, float pedal);
    // Rolling straight ahead at speed, wheels turning with it.
    void Launch(float speed);
    // Pedal of a speed holder towards target (m/s), throttle or brake.
    float HoldSpeed(float target) const;
    float Speed() const;
    float ForwardSpeed() const;
    // Kinetic, potential (from z = 0) and stored spring energy, J.
    double Energy() const;
    bool Finite() const;

    int reverse = 0;

  private:
    std::unique_ptr<VehicleModel> model_;
    double time_ = 0;
};

// Steady circle: held at speed with a fixed steering angle.
struct SteadyCircle {
    float speed = 0, steer = 0;
    float yawRate = 0, lateralAcceleration = 0, reportedLateral = 0;
    float forwardSpeed = 0;  // as held, over the last two seconds
};
SteadyCircle RunSteadyCircle(const std::string& definition, float speed, float steer);

// Step steer at speed: yaw rate over time after the step at t = 0.
struct StepSteer {
    std::vector<float> time, yawRate;
    float steadyYawRate = 0, peakYawRate = 0;
    float speed = 0;  // forward speed over the last second
};
StepSteer RunStepSteer(const std::string& definition, float speed, float steer);

// Full brake from speed on flat ground: distance to the stop.
struct Braking {
    std::vector<float> distance, speed;
    float stoppingDistance = 0;
};
Braking RunBraking(const std::string& definition, float speed, float mu0);

// Dropped from height: z, speed, energy and the worst contact figures.
struct Drop {
    std::vector<float> time, z, energy;
    double energyBefore = 0, energyPeakAfter = 0;
    float minNormalForce = 0, maxTireDeflection = 0, maxSpin = 0, drift = 0;
    float fallAcceleration = 0;  // mean over the second half-second of the fall
};
Drop RunDrop(const std::string& definition, float height, float seconds);

// Rolled off a start platform at 5 m/s with no input: the landing.
struct PlatformDrop {
    double energyBefore = 0, energyPeakAfter = 0;
    float lowestBelowRest = 0, minNormalForce = 0, maxTireDeflection = 0, maxSpin = 0;
    float sideways = 0;
};
PlatformDrop RunPlatformDrop(const std::string& definition, float height);

// Full throttle from standstill facing up a grade: climb after the time, and
// how far it rolled back first.
struct HillStart {
    float climbed = 0, rolledBack = 0, speed = 0;
};
HillStart RunHillStart(const std::string& definition, float grade, float seconds);

// Parked with the brake full, facing up a grade: travel over the time.
struct SlopeHold {
    std::vector<float> time, travel;
    float finalTravel = 0;
};
SlopeHold RunSlopeHold(const std::string& definition, float grade, float seconds, float mu0 = 0);

// Standing across a grade (left side uphill) on low friction: sideways slide.
struct AcrossSlope {
    std::vector<float> time, slide;
    float acceleration = 0;  // mean acceleration down the slope, after settling
};
AcrossSlope RunAcrossSlope(const std::string& definition, float grade, float mu0, float seconds,
                           float pedal = 0);

// Straight run and weave at a step size: distance covered.
struct StepSizeRun {
    float dt = 0, straight = 0, weave = 0, maxHeight = 0;
    bool finite = true;
};
StepSizeRun RunStepSize(const std::string& definition, float dt, float seconds);

}  // namespace manoeuvre
