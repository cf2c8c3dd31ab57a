// Body equations: sprung and horizontal accelerations, moments about the
// centre of gravity, and the trapezoidal integration of the body states.
#include <cmath>

#include "dynamics_stages.h"

using namespace state_index;

namespace {

// q += dt (old + new) / 2 for each element of 3-vectors.
void AdvanceTrapezoid(Vec& q, float dt, const Vec& oldRate, const Vec& newRate) {
    q += (oldRate + newRate) * dt / 2.0f;
}

}  // namespace

void SumSuspensionForces(StageModel m, StepContext& step) {
    const StateSlots& slots = m.slots;
    step.oldAcceleration = m.state.acceleration;
    m.state.acceleration = Vec(3, 1);
    Vec sum(3, 1);
    for (int i = 0; i < kWheelCount; ++i) sum += slots.WheelVector(i, kWheelSuspensionForce);
    const Vec world = step.rotation * (sum / slots.Scalar(kMass));
    step.sprung = math::vector3(0.0f, 0.0f, world(2, 0));
    step.horizontal = Vec(3, 1);
}

void ApplyTireForces(StageModel m, StepContext& step) {
    const StateSlots& slots = m.slots;
    const VehicleParameters& p = m.params;
    float totalMass = slots.Scalar(kMass);
    for (int i = 0; i < kWheelCount; ++i) totalMass += slots.WheelScalar(i, kWheelUnsprungMass);
    for (int i = 0; i < kWheelCount; ++i) {
        const Vec force = TireForce(m, i, step.dt);
        UpdateWheelTorques(m, i);
        UpdateWheelSpin(m, i, force, step.dt);
        step.horizontal += m.state.wheels[i].headingTireForce / totalMass;
    }
    // Slope along the vehicle from the ground under the front and rear wheels.
    const std::array<float, kWheelCount>& h = step.groundHeight;
    const double rise = static_cast<double>((h[2] + h[3]) - (h[0] + h[1])) * 0.5 /
                        static_cast<double>(p.ALENGTH - p.BLENGTH);
    step.horizontal(0, 0) += static_cast<float>(static_cast<double>(p.GRAVITY) * std::sin(rise));
}

void IntegrateBody(StageModel m, StepContext& step) {
    VehicleState& s = m.state;
    const VehicleParameters& p = m.params;
    const StateSlots& slots = m.slots;
    const float dt = step.dt;

    s.acceleration = step.rotation * step.horizontal + step.sprung;

    // Moments about the centre of gravity from the struts and the tires.
    Vec moment(3, 1);
    for (int i = 0; i < kWheelCount; ++i) {
        const WheelState& w = s.wheels[i];
        const Vec& r = slots.WheelVector(i, kWheelAnchorFromCg);
        const Vec& strutForce = slots.WheelVector(i, kWheelSuspensionForce);
        const float strut = strutForce(2, 0);
        const Vec& f = slots.WheelVector(i, kWheelHeadingTireForce);
        const float depth = p.CG_Z - w.tireDeflection - w.suspensionDeflection;
        moment(0, 0) += r(1, 0) * strut + depth * f(1, 0);
        moment(1, 0) += -r(0, 0) * strut - depth * f(0, 0);
        moment(2, 0) += f(1, 0) * r(0, 0) - f(0, 0) * r(1, 0);
    }
    s.moment = moment;

    // Euler's equations with the principal inertias.
    const Vec& inertia = slots.Vector(kInertia);
    const Vec& omega = s.angularVelocity;
    const Vec spin = math::vector3(inertia(0, 0) * omega(0, 0), inertia(1, 0) * omega(1, 0),
                                   inertia(2, 0) * omega(2, 0));
    const Vec net = moment - math::cross(omega, spin);
    const Vec oldAngularAcceleration = s.angularAcceleration;
    s.angularAcceleration = math::vector3(net(0, 0) / inertia(0, 0), net(1, 0) / inertia(1, 0),
                                          net(2, 0) / inertia(2, 0));
    AdvanceTrapezoid(s.angularVelocity, dt, oldAngularAcceleration, s.angularAcceleration);

    // Angle rates from the body rates, with the angles from before this step.
    const float roll = s.angles(0, 0), pitch = s.angles(1, 0);
    const float sr = std::sin(roll), cr = std::cos(roll);
    const float tp = std::tan(pitch), cp = std::cos(pitch);
    Vec e(3, 3);
    e(0, 0) = 1;
    e(0, 1) = sr * tp;
    e(0, 2) = cr * tp;
    e(1, 1) = cr;
    e(1, 2) = -sr;
    e(2, 1) = sr / cp;
    e(2, 2) = cr / cp;
    const Vec oldAngleRates = s.angleRates;
    s.angleRates = e * s.angularVelocity;
    AdvanceTrapezoid(s.angles, dt, oldAngleRates, s.angleRates);

    s.acceleration(2, 0) -= p.GRAVITY;
    const Vec oldVelocity = s.velocity;
    AdvanceTrapezoid(s.velocity, dt, step.oldAcceleration, s.acceleration);
    AdvanceTrapezoid(s.position, dt, oldVelocity, s.velocity);

    for (unsigned axis = 0; axis < 2; ++axis) {
        float& angle = s.angles(axis, 0);
        if (angle > 0.75f) angle = 0.75f;
        if (angle < -0.75f) angle = -0.75f;
    }
}
