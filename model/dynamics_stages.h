// The stages of one dynamics step, in the order StepDynamics calls them.
// Integrated states are advanced in the model's own storage; inputs, parameters
// held per wheel and the forces of the body equations are read through the
// slots, so a plug-in that re-points a slot supplies that value.
#pragma once

#include <array>

#include "rotation.h"
#include "state_slots.h"
#include "vec3.h"
#include "vehicle_parameters.h"
#include "vehicle_state.h"

struct GroundStore;

// The parts of the model the stages work on.
struct StageModel {
    const VehicleParameters& params;
    VehicleState& state;
    const StateSlots& slots;
};

// Values one step passes from stage to stage.
struct StepContext {
    float dt = 0;
    float speed = 0;  // |velocity| at the start of the step
    AngleTrig trig;   // of the angles at the start of the step
    M33 rotation;     // body to world, R
    V3 oldAcceleration;
    V3 sprung;      // S: suspension forces over mass, world Z only
    V3 horizontal;  // H: tire forces over total mass, plus the slope
    // The part of the drive torque command that stands for the rolling and
    // aerodynamic resistance; a wheel off the ground does not feel it.
    float resistanceTorque = 0;
};

// drive_inputs.cpp: steering with rate limit and Ackermann split, pedal and
// gear, drive torque command; and the wheel torques inside the wheel loop.
void UpdateDriveInputs(StageModel m, StepContext& step, float steering, float pedal,
                       const int* reverse);
void UpdateWheelTorques(StageModel m, const StepContext& step, int wheel, V3 tireForce);

// ground_contact.cpp: anchors in the world, ground heights and tire deflections.
void UpdateGroundContact(StageModel m, const StepContext& step, const GroundStore& ground);

// suspension.cpp: vertical wheel dynamics and the anti-roll coupling.
void UpdateVerticalWheelDynamics(StageModel m, const StepContext& step);
void ApplyAntiRoll(StageModel m);

// tire_force.cpp: horizontal tire force of one wheel in the wheel frame, and
// the wheel-spin dynamics. TireForce also advances the low-speed states;
// headingVelocity is the body's velocity turned by minus the yaw, the same for
// every wheel.
V3 TireForce(StageModel m, int wheel, V3 headingVelocity, float dt);
void UpdateWheelSpin(StageModel m, int wheel, V3 tireForce, float dt);

// body_dynamics.cpp: the sprung and horizontal accelerations, the moments and
// the trapezoidal integration of the body.
void SumSuspensionForces(StageModel m, StepContext& step);
void ApplyTireForces(StageModel m, StepContext& step);
void IntegrateBody(StageModel m, StepContext& step);

// Brake torque (N m per wheel at full pedal) that holds a wheel still.
inline constexpr float kBrakeHoldTorque = 1500;

// Tire deflection at which the tire is flat on its rim: half the radius.
inline float RimStopDeflection(const VehicleParameters& p) {
    return 0.5f * p.RMAX;
}

// Trapezoidal rule: q + dt (old + new) / 2.
inline float Trapezoid(float q, float dt, float oldRate, float newRate) {
    return q + dt * (oldRate + newRate) / 2;
}
