// Body equations: sprung and horizontal accelerations, moments about the
// centre of gravity, and the trapezoidal integration of the body states.
#include <cmath>

#include "dynamics_stages.h"

using namespace state_index;

namespace {

// q += dt (old + new) / 2 for each element of 3-vectors, in matrixT's order:
// ((old + new) * dt) times the reciprocal of 2.
V3 Trapezoid3(V3 q, float dt, V3 oldRate, V3 newRate) {
    return q + (oldRate + newRate) * dt / 2.0f;
}

void AdvanceTrapezoid(Vec& q, float dt, V3 oldRate, V3 newRate) {
    Set3(q, Trapezoid3(Get3(q), dt, oldRate, newRate));
}

// p x q as math::cross computes it for two 3-vectors: each sum starts at 0.
V3 Cross(V3 p, V3 q) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    x += p.y * q.z - p.z * q.y;
    y += p.z * q.x - p.x * q.z;
    z += p.x * q.y - p.y * q.x;
    return {x, y, z};
}

// Lifts the body by up to `lift`, stopping its fall: the energy of the lift
// comes from the stopped fall first, then from the horizontal speed.
void LiftOffRims(VehicleState& s, const VehicleParameters& p, float lift) {
    const double fall = std::fmin(0.0f, s.velocity(2, 0));
    s.velocity(2, 0) = std::fmax(0.0f, s.velocity(2, 0));
    const double vx = s.velocity(0, 0), vy = s.velocity(1, 0);
    const double horizontal = vx * vx + vy * vy;
    const double available = 0.5 * (fall * fall + horizontal);  // per kilogram
    const double g = p.GRAVITY;
    const double height = std::fmin(static_cast<double>(lift), g > 0 ? available / g : 0.0);
    const double fromHorizontal = g * height - 0.5 * fall * fall;
    if (fromHorizontal > 0 && horizontal > 0) {
        const double scale = std::sqrt(std::fmax(0.0, 1 - 2 * fromHorizontal / horizontal));
        s.velocity(0, 0) = static_cast<float>(vx * scale);
        s.velocity(1, 0) = static_cast<float>(vy * scale);
    }
    s.precisePosition[2] += height;
    s.position(2, 0) = static_cast<float>(s.precisePosition[2]);
}

}  // namespace

void SumSuspensionForces(StageModel m, StepContext& step) {
    const StateSlots& slots = m.slots;
    step.oldAcceleration = Get3(m.state.acceleration);
    V3 sum;
    for (int i = 0; i < kWheelCount; ++i)
        sum = sum + Get3(slots.WheelVector(i, kWheelSuspensionForce));
    const V3 world = step.rotation * (sum / slots.Scalar(kMass));
    step.sprung = {0.0f, 0.0f, world.z};
}

void ApplyTireForces(StageModel m, StepContext& step) {
    const StateSlots& slots = m.slots;
    const VehicleParameters& p = m.params;
    float totalMass = slots.Scalar(kMass);
    for (int i = 0; i < kWheelCount; ++i) totalMass += slots.WheelScalar(i, kWheelUnsprungMass);
    const V3 headingVelocity = TurnAboutZ(-m.state.angles(2, 0), Get3(m.state.velocity));
    for (int i = 0; i < kWheelCount; ++i) {
        const V3 force = TireForce(m, i, headingVelocity, step.dt);
        UpdateWheelTorques(m, step, i, force);
        UpdateWheelSpin(m, i, force, step.dt);
        step.horizontal = step.horizontal + Get3(m.state.wheels[i].headingTireForce) / totalMass;
    }
    // Slope along the vehicle from the ground under the front and rear wheels:
    // the ground pushes along its slope only where it holds the vehicle, so a
    // vehicle in the air, or with one axle over an edge, feels none.
    const std::array<WheelState, kWheelCount>& w = m.state.wheels;
    auto touches = [&w](int a, int b) {
        return w[a].tireForce(2, 0) > 0 || w[b].tireForce(2, 0) > 0;
    };
    if (touches(0, 1) && touches(2, 3)) {
        const double rise = static_cast<double>((w[2].groundHeight + w[3].groundHeight) -
                                                (w[0].groundHeight + w[1].groundHeight)) *
                            0.5 / static_cast<double>(p.ALENGTH - p.BLENGTH);
        step.horizontal.x += static_cast<float>(static_cast<double>(p.GRAVITY) * std::sin(rise));
    }
    // And across it, from the ground under the right and left wheels (the sine
    // of the slope whose tangent that is).
    if (touches(0, 2) && touches(1, 3)) {
        const double fall = static_cast<double>((w[0].groundHeight + w[2].groundHeight) -
                                                (w[1].groundHeight + w[3].groundHeight)) *
                            0.5 / (0.5 * (static_cast<double>(p.TF) + p.TR));
        step.horizontal.y +=
            static_cast<float>(static_cast<double>(p.GRAVITY) * fall / std::sqrt(1 + fall * fall));
    }
}

void IntegrateBody(StageModel m, StepContext& step) {
    VehicleState& s = m.state;
    const VehicleParameters& p = m.params;
    const StateSlots& slots = m.slots;
    const float dt = step.dt;

    V3 acceleration = step.rotation * step.horizontal + step.sprung;

    // Moments about the centre of gravity from the struts and the tires.
    V3 moment;
    for (int i = 0; i < kWheelCount; ++i) {
        const WheelState& w = s.wheels[i];
        const V3 r = Get3(slots.WheelVector(i, kWheelAnchorFromCg));
        const float strut = slots.WheelVector(i, kWheelSuspensionForce)(2, 0);
        const V3 f = Get3(slots.WheelVector(i, kWheelHeadingTireForce));
        const float depth = p.CG_Z - w.tireDeflection - w.suspensionDeflection;
        moment.x += r.y * strut + depth * f.y;
        moment.y += -r.x * strut - depth * f.x;
        moment.z += f.y * r.x - f.x * r.y;
    }
    Set3(s.moment, moment);

    // Euler's equations with the principal inertias.
    const Vec& inertiaSlot = slots.Vector(kInertia);
    const V3 inertia{inertiaSlot(0, 0), inertiaSlot(1, 0), inertiaSlot(2, 0)};
    const V3 omega = Get3(s.angularVelocity);
    const V3 spin{inertia.x * omega.x, inertia.y * omega.y, inertia.z * omega.z};
    const V3 net = moment - Cross(omega, spin);
    const V3 oldAngularAcceleration = Get3(s.angularAcceleration);
    const V3 angularAcceleration{net.x / inertia.x, net.y / inertia.y, net.z / inertia.z};
    Set3(s.angularAcceleration, angularAcceleration);
    const V3 angularVelocity = Trapezoid3(omega, dt, oldAngularAcceleration, angularAcceleration);
    Set3(s.angularVelocity, angularVelocity);

    // Angle rates from the body rates, with the angles from before this step.
    const float pitch = s.angles(1, 0);
    const float sr = step.trig.sx, cr = step.trig.cx;
    const float tp = std::tan(pitch), cp = step.trig.cy;
    M33 e;
    e.m[0][0] = 1;
    e.m[0][1] = sr * tp;
    e.m[0][2] = cr * tp;
    e.m[1][1] = cr;
    e.m[1][2] = -sr;
    e.m[2][1] = sr / cp;
    e.m[2][2] = cr / cp;
    const V3 oldAngleRates = Get3(s.angleRates);
    const V3 angleRates = e * angularVelocity;
    Set3(s.angleRates, angleRates);
    AdvanceTrapezoid(s.angles, dt, oldAngleRates, angleRates);

    acceleration.z -= p.GRAVITY;
    Set3(s.acceleration, acceleration);
    const V3 oldVelocity = Get3(s.velocity);
    const V3 velocity = Trapezoid3(oldVelocity, dt, step.oldAcceleration, acceleration);
    Set3(s.velocity, velocity);
    const float oldRate[3] = {oldVelocity.x, oldVelocity.y, oldVelocity.z};
    const float newRate[3] = {velocity.x, velocity.y, velocity.z};
    for (unsigned k = 0; k < 3; ++k) {
        double& precise = s.precisePosition[k];
        if (static_cast<float>(precise) != s.position(k, 0)) precise = s.position(k, 0);
        precise += (static_cast<double>(oldRate[k]) + newRate[k]) * dt / 2;
        s.position(k, 0) = static_cast<float>(precise);
    }

    // A body sunk below where the tires on their rims and the struts at their
    // bump limits hold it is lifted back, and its fall stops there: the rims
    // take the blow (inelastic, as a rim hitting the ground is).
    // The lift is paid for from the motion (a body driven into a step climbs it
    // only as far as its speed carries it), so it never adds energy.
    float sunk = 0;
    for (const WheelState& w : s.wheels) sunk = std::fmax(sunk, w.rimPenetration);
    if (sunk > 0) LiftOffRims(s, p, sunk * step.rotation.m[2][2]);

    // Roll and pitch are held at 0.75 rad. Where the limit bites, the angle rate
    // into it stops too, and the body rates follow (E^-1 of the angle rates, so
    // the other two angle rates stay as they are); otherwise the body would keep
    // spinning up against a limit it cannot pass.
    V3 limitedRates = angleRates;
    V3 limitedOmega = angularVelocity;
    bool limited = false;
    for (unsigned axis = 0; axis < 2; ++axis) {
        float& angle = s.angles(axis, 0);
        float bound = 0;
        if (angle > 0.75f) bound = 0.75f;
        if (angle < -0.75f) bound = -0.75f;
        if (bound == 0) continue;
        angle = bound;
        float& rate = axis == 0 ? limitedRates.x : limitedRates.y;
        if (rate * bound <= 0) continue;  // already turning back
        if (axis == 0) {
            limitedOmega.x -= rate;
        } else {
            limitedOmega.y -= cr * rate;
            limitedOmega.z += sr * rate;
        }
        rate = 0;
        limited = true;
    }
    if (limited) {
        Set3(s.angleRates, limitedRates);
        Set3(s.angularVelocity, limitedOmega);
    }
}
