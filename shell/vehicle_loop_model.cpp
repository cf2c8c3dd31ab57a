/*
 * Adapts a `VehicleModel` to the loop's `LoopModel` interface, mostly by forwarding each call.
 * Placing uses the referenced start pose, so edits made to it by the host apply at the next reset.
 * `motionFinite` adds a once-per-object warning, and `readout` gathers one tick's display values,
 * some through the model's state slots.
 */
#include "shell/vehicle_loop_model.h"

#include <cmath>

#include "model/motion_check.h"
#include "model/state_index.h"

namespace {
// Vectors are column matrices: row i, column 0.
float Element(const Vec& v, unsigned row) {
    return v(row, 0);
}
}  // namespace

void VehicleLoopModel::stepDynamics(float dt, float steer, float pedal, int* reverse) {
    model_.StepDynamics(dt, steer, pedal, reverse);
}

void VehicleLoopModel::placeVehicle() {
    model_.PlaceVehicle(resetPose_);
}

void VehicleLoopModel::ownRollPitch(float& roll, float& pitch) const {
    // Rows 0 and 1 of `angles` are taken as roll and pitch; `readout` uses row 2 as yaw.
    const Vec& angles = model_.state().angles;
    roll = Element(angles, 0);
    pitch = Element(angles, 1);
}

// Returns false every time the motion is not finite, but warns only on the first; the flag is
// never cleared, so later divergences in the same object stay silent.
bool VehicleLoopModel::motionFinite() {
    if (MotionIsFinite(model_.state())) return true;
    if (!toldDiverged_) {
        toldDiverged_ = true;
        model_.notifier().ShowMessage(UnstableMotionMessage(model_.parameters().vehicleName),
                                      "Vehicle", MessageIcon::Exclamation);
    }
    return false;
}

void VehicleLoopModel::setTimeCopy(float simTime) {
    // Keeps the state's time equal to the loop's clock.
    model_.state().simulationTime = simTime;
}

void VehicleLoopModel::writeLogRow() {
    model_.WriteLogRow();
}

void VehicleLoopModel::updateRoadMeasures() {
    model_.UpdateRoadMeasures();
}

float VehicleLoopModel::geometryScale() const {
    return GeometryScale(model_);
}

TickReadout VehicleLoopModel::readout() const {
    TickReadout r;
    const VehicleState& s = model_.state();
    // The velocity through its slot: a plug-in may supply it.
    float velocity[3] = {0, 0, 0};
    model_.ReadVectorState(state_index::kVelocity, velocity);
    // Euclidean length: a velocity of (3, 4, 0) gives 5.
    r.velocityNorm = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] +
                               velocity[2] * velocity[2]);
    for (unsigned i = 0; i < 3; ++i) r.ownPosition[i] = Element(s.position, i);
    r.ownYaw = Element(s.angles, 2);
    // Suspension is read through its state slot per wheel, while position, yaw, gear and spin come
    // from the state directly.
    for (int w = 0; w < 4; ++w) {
        model_.ReadScalarState(state_index::Wheel(w, state_index::kWheelSuspensionDeflection),
                               r.suspension[w]);
    }
    r.gear = s.gear;
    r.engineSpeed = s.engineSpeed;
    // Only wheels 0 and 1 are reported.
    r.wheelSpin[0] = s.wheels[0].spinRate;
    r.wheelSpin[1] = s.wheels[1].spinRate;
    r.throttle = s.throttle;
    return r;
}

float GeometryScale(const VehicleModel& model) {
    // Passes the parameter on unchanged, with no unit conversion.
    return model.parameters().GEO_SCALING;
}

void AttachRunLog(VehicleModel& model, std::FILE* file) {
    model.SetRunLog(file);
}
