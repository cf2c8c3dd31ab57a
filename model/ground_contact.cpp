// Where the wheels meet the ground: anchor positions in the world, the ground
// height under each anchor and the tire deflections.
#include <cmath>

#include "dynamics_stages.h"
#include "ground/ground_height.h"

using namespace state_index;

void UpdateGroundContact(StageModel m, StepContext& step, const GroundStore& ground) {
    VehicleState& s = m.state;
    const VehicleParameters& p = m.params;
    const M33& r = step.rotation;
    const V3 position = Get3(s.position);
    for (int i = 0; i < kWheelCount; ++i) {
        WheelState& w = s.wheels[i];
        Set3(w.anchorWorld, r * Get3(m.slots.WheelVector(i, kWheelAnchor)) + position);
        // The old deflection, for the deflection rate of the vertical dynamics.
        w.tireDeflectionRate = -w.tireDeflection;
    }
    const float upZ = r.m[2][2];  // Z of R (0, 0, 1)
    for (int i = 0; i < kWheelCount; ++i) {
        WheelState& w = s.wheels[i];
        const Vec& anchor = w.anchorWorld;
        const float x = anchor(0, 0), y = anchor(1, 0), z = anchor(2, 0);
        const float h = GroundHeight(ground, x, y, z - 2, z + 2);
        step.groundHeight[i] = h;
        w.groundHeight = h;
        // Signed: an anchor pushed under the surface (a hard landing) gives a
        // larger deflection, not the mirrored distance that would let it sink.
        const float distance = (z - h) / upZ;
        w.tireDeflection = p.SPRING_LENGTH - w.suspensionDeflection + p.RMAX - distance;
    }
}
