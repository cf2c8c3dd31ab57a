// One dynamics step, stage by stage.
#include <cmath>

#include "dynamics_stages.h"
#include "rotation.h"
#include "vector_unit.h"
#include "vehicle_model.h"

using namespace state_index;

float VehicleModel::StableStep() const {
    // The wheel's hop on its tire and strut is the fastest motion: the step
    // must stay well inside its damping time and its period.
    float step = kLongestStep;
    for (int i = 0; i < kWheelCount; ++i) {
        const float mass = slots_.WheelScalar(i, kWheelUnsprungMass);
        const float damping = slots_.WheelScalar(i, kWheelTireDampingCoefficient) +
                              slots_.WheelScalar(i, kWheelSuspensionDampingCoefficient);
        const float stiffness = slots_.WheelScalar(i, kWheelTireSpringConstant) +
                                slots_.WheelScalar(i, kWheelSuspensionSpringConstant);
        if (damping > 0) step = std::fmin(step, 0.6f * mass / damping);
        if (stiffness > 0) step = std::fmin(step, 0.4f * std::sqrt(mass / stiffness));
    }
    // Unusable parameters (no mass, NaN) give the longest step; they are
    // refused elsewhere, and a step of no length would never end.
    return step > 1e-5f ? step : kLongestStep;
}

void VehicleModel::StepDynamics(float dt, float steering, float pedal, const int* reverse) {
    // Rates are divided by dt; a step of no length (or NaN) would poison every state.
    if (!(dt > 0) || !std::isfinite(dt)) return;
    // A step longer than the model is stable for is taken in equal parts.
    const float stable = StableStep();
    if (dt <= stable) {
        StepOnce(dt, steering, pedal, reverse);
        return;
    }
    const int parts = static_cast<int>(std::ceil(dt / stable));
    const float part = dt / static_cast<float>(parts);
    for (int i = 0; i < parts; ++i) StepOnce(part, steering, pedal, reverse);
}

void VehicleModel::StepOnce(float dt, float steering, float pedal, const int* reverse) {
    CleanUpperVectorState();
    const StageModel m{params_, state_, slots_};
    StepContext step;
    step.dt = dt;

    // 1. Speed.
    step.speed = math::norm(state_.velocity);
    state_.speed = step.speed;
    // 2. Anchors relative to the centre of gravity.
    for (int i = 0; i < kWheelCount; ++i)
        Set3(state_.wheels[i].anchorFromCg,
             Get3(slots_.WheelVector(i, kWheelAnchor)) - Get3(state_.centreOfGravity));
    // 3. Steering, pedal, gear and drive torque.
    UpdateDriveInputs(m, step, steering, pedal, reverse);
    // 4. Attitude.
    step.trig = TrigOfAngles(state_.angles);
    step.rotation = Rotation33FromTrig(step.trig);
    // 5, 6. Anchors in the world, ground heights, tire deflections.
    UpdateGroundContact(m, step, ground_);
    // 7. Vertical wheel dynamics.
    UpdateVerticalWheelDynamics(m, step);
    // 8. Anti-roll.
    ApplyAntiRoll(m);
    // 9, 10. Sprung acceleration from the struts.
    SumSuspensionForces(m, step);
    // 11, 12. Tire forces, wheel spin and the slope.
    ApplyTireForces(m, step);
    // 13 to 19. Body equations, integration and the attitude limit.
    IntegrateBody(m, step);

    if (!fellOffWorld_ && state_.position(2, 0) < lowestGround_ - kFallDepth) {
        fellOffWorld_ = true;
        notifier_->ShowMessage(
            "The vehicle fell off the world (no ground below it) and is put back at the start.",
            "Vehicle reset", MessageIcon::Information);
    }
}
