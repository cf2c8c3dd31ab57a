// One dynamics step, stage by stage.
#include <cmath>

#include "dynamics_stages.h"
#include "rotation.h"
#include "vector_unit.h"
#include "vehicle_model.h"

using namespace state_index;

void VehicleModel::StepDynamics(float dt, float steering, float pedal, const int* reverse) {
    // Rates are divided by dt; a step of no length (or NaN) would poison every state.
    if (!(dt > 0) || !std::isfinite(dt)) return;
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
    step.rotation = Rotation33FromAngles(state_.angles);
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
