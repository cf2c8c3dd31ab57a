// Horizontal tire force and wheel spin.
//
// Below about 8 m/s the force is a spring-damper on the accumulated slip
// displacements (K longitudinal, L lateral); above it a slip model carries the
// force; the blend weight J moves between them. Each horizontal component is
// limited to the friction box mu0 * normal force.
#include <cmath>

#include "dynamics_stages.h"
#include "rotation.h"

using namespace state_index;

namespace {

// Slip-model force (fx, fy) before the (1 - J) weight. The slip terms divide by
// (1 - V) and by the friction force Y; where those vanish (a wheel spinning on a
// vehicle at rest has V = 1) the terms take their finite limit, the force at
// the friction limit, instead of 0/0.
void SlipModelForce(float u, float w, float g, float h, float mu0, float normal,
                    const VehicleParameters& p, float& fx, float& fy) {
    fx = 0;
    fy = 0;
    const float lateralSlip = std::fabs(u) > 1e-10f ? w / std::fabs(u) : 0.0f;
    // h is 0 only when the wheel neither rolls nor moves forward.
    float longitudinalSlip = h != 0 ? (g - u) / h : 0.0f;
    // A wheel turning forwards on a vehicle rolling backwards gives V > 1, where
    // (1 - V) changes sign and the law would push backwards; it takes the value
    // at V = 1 instead, the full friction force forwards.
    if (longitudinalSlip > 1) longitudinalSlip = 1;
    const float combined =
        std::sqrt(longitudinalSlip * longitudinalSlip + lateralSlip * lateralSlip);
    const float mu = mu0 * (1 - p.AS * combined * u);
    const float y = normal > 1 ? std::fabs(normal) * mu * (1 - longitudinalSlip) : 1e-10f;

    const float a = lateralSlip * p.CA;
    const float b = longitudinalSlip * p.CS;
    float d;
    if (y != 0 && longitudinalSlip != 1) {
        const float c = std::sqrt((a / y) * (a / y) + (b / y) * (b / y));
        d = c < 0.5f ? (1 - longitudinalSlip) : (1 - longitudinalSlip) * c / (1 - 1 / (4 * c));
    } else if (normal > 1 && mu != 0) {
        // (1 - V) c tends to sqrt(a^2 + b^2) / |normal mu| and 1 - 1/(4c) to 1.
        d = std::sqrt(a * a + b * b) / std::fabs(normal * mu);
    } else {
        return;
    }
    fx = b / d;
    fy = -a / d;
    if (!std::isfinite(fx) || !std::isfinite(fy)) {
        fx = 0;
        fy = 0;
    }
}

}  // namespace

V3 TireForce(StageModel m, int wheel, V3 headingVelocity, float dt) {
    VehicleState& s = m.state;
    const VehicleParameters& p = m.params;
    WheelState& tire = s.wheels[wheel];
    const Vec& r = m.slots.WheelVector(wheel, kWheelAnchorFromCg);
    const float yawRate = s.angleRates(2, 0);
    const float steer = m.slots.WheelScalar(wheel, kWheelSteerAngle);

    // Velocity of the wheel point in the wheel frame.
    V3 v = headingVelocity;
    v.x -= r(1, 0) * yawRate;
    v.y += r(0, 0) * yawRate;
    v.z = 0;
    v = TurnAboutZ(-steer, v);
    const float u = v.x;
    const float w = v.y;

    const float g = (p.RMAX - tire.tireDeflection) * tire.spinRate;
    float h;
    float blendSpeed;
    if (std::fabs(g) > std::fabs(u)) {
        h = std::fabs(g);
        blendSpeed = std::fabs(g);
    } else {
        h = std::fabs(u);
        blendSpeed = std::sqrt(u * u + w * w);
    }
    const float j =
        static_cast<float>(1.0 / (1.0 + std::exp(0.8 * (static_cast<double>(blendSpeed) - 8.0))));

    // The low-speed states fade with the blend weight; under a wheel held by
    // the brake they keep what they hold, else the parked car would creep.
    const float fade = tire.brakeHeld ? 1.0f : j;
    tire.lowSpeedLongitudinal = (tire.lowSpeedLongitudinal - (u - g) * dt) * fade;
    tire.lowSpeedLateral = (tire.lowSpeedLateral + w * dt) * fade;

    const float mu0 = m.slots.WheelScalar(wheel, kWheelFrictionCoefficient);
    const float damping = 0.02f * j;
    float fx = (0.03f * tire.lowSpeedLongitudinal - (u - g) * damping) * mu0 * p.CS;
    float fy = -(w * damping + 0.03f * tire.lowSpeedLateral) * mu0 * p.CA;

    if (j < 0.9f) {
        float slipX, slipY;
        SlipModelForce(u, w, g, h, mu0, tire.tireForce(2, 0), p, slipX, slipY);
        fx += (1 - j) * slipX;
        fy += (1 - j) * slipY;
    }

    // A box, not a friction circle; no horizontal force without a normal force.
    const float limit = std::fmax(0.0f, mu0 * tire.tireForce(2, 0));
    fx = std::fmin(limit, std::fmax(-limit, fx));
    fy = std::fmin(limit, std::fmax(-limit, fy));
    return {fx, fy, 0.0f};
}

void UpdateWheelSpin(StageModel m, int wheel, V3 tireForce, float dt) {
    const VehicleParameters& p = m.params;
    WheelState& w = m.state.wheels[wheel];
    if (w.brakeHeld) {
        // Held by the brake: it stops in this step and stays still.
        w.angularAcceleration = 0;
        w.rotationAngle = Trapezoid(w.rotationAngle, dt, w.spinRate, 0.0f);
        w.spinRate = 0;
        Set3(w.headingTireForce,
             TurnAboutZ(m.slots.WheelScalar(wheel, kWheelSteerAngle), tireForce));
        return;
    }
    const float alphaOld = w.angularAcceleration;
    const float alphaNew = (m.slots.WheelScalar(wheel, kWheelDriveTorque) +
                            m.slots.WheelScalar(wheel, kWheelBrakeTorque) -
                            (p.RMAX - w.tireDeflection) * tireForce.x) /
                           m.slots.WheelScalar(wheel, kWheelSpinInertia);
    w.angularAcceleration = alphaNew;

    const float spinOld = w.spinRate;
    const bool opposing = (alphaNew > 0 && spinOld < 0) || (alphaNew < 0 && spinOld > 0);
    if (opposing || std::fabs(spinOld) < 700) {
        w.spinRate = Trapezoid(spinOld, dt, alphaOld, alphaNew);
    } else {
        w.spinRate = spinOld * 0.99f;
    }
    w.rotationAngle = Trapezoid(w.rotationAngle, dt, spinOld, w.spinRate);

    Set3(w.headingTireForce, TurnAboutZ(m.slots.WheelScalar(wheel, kWheelSteerAngle), tireForce));
}
