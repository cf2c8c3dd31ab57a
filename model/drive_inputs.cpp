// Driver inputs and the drive model: steering, pedal and gear, drive torque,
// and the torques on each wheel.
#include <cmath>

#include "dynamics_stages.h"

using namespace state_index;

namespace {

constexpr float kMaxSteeringAngle = 0.6545f;

void SetGear(VehicleState& s, int gear) {
    s.gearNumber = gear;
    s.gear = static_cast<float>(gear);
}

// At most 1 rad/s towards the command, then limited; the Ackermann split reads
// the steering angle through its slot.
void UpdateSteering(StageModel m, float dt, float command) {
    float& steer = m.state.steeringAngle;
    if (command > steer + dt) {
        steer = steer + dt;
    } else if (steer - dt > command) {
        steer = steer - dt;
    } else {
        steer = command;
    }
    if (steer > kMaxSteeringAngle) steer = kMaxSteeringAngle;
    if (steer < -kMaxSteeringAngle) steer = -kMaxSteeringAngle;

    const VehicleParameters& p = m.params;
    const float delta = m.slots.Scalar(kSteeringAngle);
    const float k = (p.TF / 2) / (p.ALENGTH - p.BLENGTH);
    const float sd = std::sin(delta), cd = std::cos(delta);
    m.state.wheels[0].steerAngle = std::atan2(sd, cd + k * sd) + p.TOE_IN;
    m.state.wheels[1].steerAngle = std::atan2(sd, cd - k * sd) - p.TOE_IN;
}

void UpdatePedalAndGear(StageModel m, float speed, float pedal, bool reverse) {
    VehicleState& s = m.state;
    if (pedal <= 0) {
        s.throttle = -pedal;
        s.brake = 0;
        if (static_cast<double>(-pedal) > 0.1 && s.gearNumber < 1) SetGear(s, 1);
    } else if (reverse) {
        s.throttle = 0.2f * pedal;
        s.brake = 0;
        SetGear(s, -1);
    } else {
        s.throttle = 0;
        s.brake = pedal;
        if (speed < 1.0f) SetGear(s, 0);
    }
    if (static_cast<double>(m.slots.Scalar(kThrottle)) > 0.1 && s.gearNumber < 1) SetGear(s, 1);
}

// Proportional to throttle, constant power above 3 m/s per gear, less rolling
// and aerodynamic resistance.
void UpdateDriveTorqueCommand(StageModel m, StepContext& step, float speed) {
    const VehicleParameters& p = m.params;
    const float gear = m.slots.Scalar(kGear);
    const float throttle = m.slots.Scalar(kThrottle);
    float f = gear != 0 ? p.MAX_SPEED * throttle * (25 / gear) : 0.0f;
    const float cornerSpeed = 3 * std::fabs(gear);
    if (speed > cornerSpeed) f = f / (speed / cornerSpeed);
    // The resistances oppose the travel: taken off the drive torque going
    // forward, added to it going backward. (Taken off in both directions, they
    // would push a vehicle that rolls backward further back, so a parked vehicle
    // would creep away and a reversing one would not stop accelerating.)
    const float resistance = speed * p.ROLLING_RESISTANCE + speed * speed * p.AERODYNAMIC_DRAG;
    const VehicleState& s = m.state;
    step.resistanceTorque = ForwardSpeed(s) >= 0 ? -resistance : resistance;
    f = ForwardSpeed(s) >= 0 ? f - resistance : f + resistance;
    m.state.driveTorqueCommand = f;
    m.state.engineSpeed = speed * 100;
}

}  // namespace

void UpdateDriveInputs(StageModel m, StepContext& step, float steering, float pedal,
                       const int* reverse) {
    UpdateSteering(m, step.dt, steering);
    UpdatePedalAndGear(m, step.speed, pedal, reverse != nullptr && *reverse != 0);
    UpdateDriveTorqueCommand(m, step, step.speed);
}

void UpdateWheelTorques(StageModel m, const StepContext& step, int wheel, V3 tireForce) {
    WheelState& w = m.state.wheels[wheel];
    float drive = wheel < 2 ? m.slots.Scalar(kDriveTorqueCommand) : 0.0f;
    // The resistances are the vehicle's, passed on through the tires; a wheel in
    // the air does not feel them (they would spin it backwards).
    if (wheel < 2 && !(w.tireForce(2, 0) > 0)) drive -= step.resistanceTorque;
    w.driveTorque = drive;

    // A viscous brake, which gives no torque on a wheel at rest; so a wheel
    // turning slower than the brake can stop within this step is held still
    // instead (static friction in the brake, up to kBrakeHoldTorque at full pedal).
    const float brake = m.slots.Scalar(kBrake);
    w.brakeTorque = brake * -200 * w.spinRate;
    w.brakeHeld = false;
    if (!(brake > 0)) return;
    const VehicleParameters& p = m.params;
    const float others =
        m.slots.WheelScalar(wheel, kWheelDriveTorque) - (p.RMAX - w.tireDeflection) * tireForce.x;
    const float hold =
        -others - m.slots.WheelScalar(wheel, kWheelSpinInertia) * w.spinRate / step.dt;
    if (std::fabs(hold) <= brake * kBrakeHoldTorque) {
        w.brakeTorque = hold;
        w.brakeHeld = true;
    }
}
