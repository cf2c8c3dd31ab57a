// Where the wheels meet the ground: anchor positions in the world, the ground
// height under each anchor and the tire deflections.
#include <array>
#include <cmath>

#include "dynamics_stages.h"
#include "ground/ground_height.h"

using namespace state_index;

void UpdateGroundContact(StageModel m, const StepContext& step, const GroundStore& ground) {
    VehicleState& s = m.state;
    const VehicleParameters& p = m.params;
    const M33& r = step.rotation;
    const V3 position = Get3(s.position);
    const float upZ = r.m[2][2];  // Z of R (0, 0, 1)
    std::array<GroundPoint, kWheelCount> under;
    std::array<float, kWheelCount> anchorZ;
    for (int i = 0; i < kWheelCount; ++i) {
        WheelState& w = s.wheels[i];
        const V3 anchor = r * Get3(m.slots.WheelVector(i, kWheelAnchor)) + position;
        Set3(w.anchorWorld, anchor);
        // The old deflection, for the deflection rate of the vertical dynamics.
        w.tireDeflectionRate = -w.tireDeflection;
        anchorZ[i] = anchor.z;
        under[i] = {anchor.x, anchor.y, anchor.z - 2, anchor.z + 2};
    }
    GroundHeightsFound(ground, under.data(), kWheelCount);
    for (int i = 0; i < kWheelCount; ++i) {
        WheelState& w = s.wheels[i];
        const GroundPoint& g = under[i];
        w.groundHeight = g.height;
        // Over no ground triangle the plane at height 0 holds the wheel only
        // where it is near; a wheel far above or below it has no ground at all.
        if (!g.found && !(g.lower < 0 && 0 < g.upper)) {
            w.tireDeflection = -1;
            continue;
        }
        // Signed: an anchor pushed under the surface (a hard landing) gives a
        // larger deflection, not the mirrored distance that would let it sink.
        const float distance = (anchorZ[i] - w.groundHeight) / upZ;
        w.tireDeflection = p.SPRING_LENGTH - w.suspensionDeflection + p.RMAX - distance;
    }
}
