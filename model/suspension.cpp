// Vertical wheel dynamics: tire normal force, unsprung mass, strut with its
// bump limit, and the anti-roll coupling across each axle.
#include <cmath>

#include "dynamics_stages.h"

using namespace state_index;

void UpdateVerticalWheelDynamics(StageModel m, const StepContext& step) {
    VehicleState& s = m.state;
    const VehicleParameters& p = m.params;
    const StateSlots& slots = m.slots;
    const float dt = step.dt;
    const float gravityAlongBody = p.GRAVITY * step.trig.cx * step.trig.cy;
    // The strut deflects with the wheel's motion relative to the body, so the
    // body's own acceleration along its up axis (last step's, gravity included)
    // comes off the wheel's. Without it the wheels would hang on a falling body
    // and drag it down faster than gravity.
    const M33& r = step.rotation;
    const V3 bodyAcceleration = Get3(s.acceleration);
    const float bodyAlongUp = r.m[0][2] * bodyAcceleration.x + r.m[1][2] * bodyAcceleration.y +
                              r.m[2][2] * bodyAcceleration.z;
    const float rimStop = RimStopDeflection(p);
    for (int i = 0; i < kWheelCount; ++i) {
        WheelState& w = s.wheels[i];
        // Off the ground the tire does not stretch.
        if (w.tireDeflection < 0) w.tireDeflection = 0;
        // Pressed down to its rim the tire goes no further: the wheel is pushed
        // up against the strut, and what the strut's travel cannot take is left
        // for the body (IntegrateBody lifts it off the ground by that much).
        w.rimPenetration = 0;
        if (w.tireDeflection > rimStop) {
            const float excess = w.tireDeflection - rimStop;
            const float travel =
                std::fmax(0.0f, std::fmin(excess, p.MAX_SUSPENSION_DEFL - w.suspensionDeflection));
            w.suspensionDeflection += travel;
            w.rimPenetration = excess - travel;
            w.tireDeflection = rimStop;
        }
        // The rate holds minus the previous deflection.
        w.tireDeflectionRate = (w.tireDeflection + w.tireDeflectionRate) / dt;
        // The ground pushes, it never pulls.
        const float normal = std::fmax(
            0.0f, slots.WheelScalar(i, kWheelTireSpringConstant) * w.tireDeflection +
                      slots.WheelScalar(i, kWheelTireDampingCoefficient) * w.tireDeflectionRate);
        w.tireForce(2, 0) = normal;

        const float oldAcceleration = w.unsprungAcceleration;
        const float newAcceleration =
            (normal - w.suspensionForce(2, 0)) / slots.WheelScalar(i, kWheelUnsprungMass) -
            gravityAlongBody - bodyAlongUp;
        w.unsprungAcceleration = newAcceleration;
        const float oldRate = w.suspensionDeflectionRate;
        const float newRate = Trapezoid(oldRate, dt, oldAcceleration, newAcceleration);
        const float springConstant = slots.WheelScalar(i, kWheelSuspensionSpringConstant);

        if (w.suspensionDeflection >= p.MAX_SUSPENSION_DEFL && newRate > 0) {
            // Bump stop: the strut passes the whole tire load to the body.
            w.suspensionDeflectionRate = 0;
            w.suspensionDeflection = p.MAX_SUSPENSION_DEFL;
            Set3(w.suspensionForce, {0.0f, 0.0f, springConstant * w.suspensionDeflection + normal});
        } else {
            w.suspensionDeflectionRate = newRate;
            w.suspensionDeflection = Trapezoid(w.suspensionDeflection, dt, oldRate, newRate);
            const V3 strut{0.0f, 0.0f,
                           springConstant * w.suspensionDeflection +
                               slots.WheelScalar(i, kWheelSuspensionDampingCoefficient) * newRate};
            Set3(w.suspensionForce, strut + Get3(slots.WheelVector(i, kWheelExtraSuspensionForce)));
        }
    }
}

void ApplyAntiRoll(StageModel m) {
    VehicleState& s = m.state;
    const VehicleParameters& p = m.params;
    const float x0 = s.wheels[0].suspensionDeflection, x1 = s.wheels[1].suspensionDeflection;
    const float x2 = s.wheels[2].suspensionDeflection, x3 = s.wheels[3].suspensionDeflection;
    const float front = p.ANTIROLL / (p.TF * p.TF);
    const float rear = p.ANTIROLL / (p.TR * p.TR);
    s.wheels[0].suspensionForce(2, 0) += (x0 - x1) * front;
    s.wheels[1].suspensionForce(2, 0) += (x1 - x0) * front;
    s.wheels[2].suspensionForce(2, 0) += (x2 - x3) * rear;
    s.wheels[3].suspensionForce(2, 0) += (x3 - x2) * rear;
}
