/*
 * Checks every integrated quantity of the vehicle state for NaN or infinity, and builds the
 * message shown when one is found. The check only reads the state.
 */
#include "motion_check.h"

#include <cmath>

namespace {
// Reads rows 0 to 2 of column 0, the layout of the 3 by 1 vectors in the state.
bool Finite(const Vec& v) {
    for (unsigned k = 0; k < 3; ++k)
        if (!std::isfinite(v(k, 0))) return false;
    return true;
}
}  // namespace

bool MotionIsFinite(const VehicleState& s) {
    // One non-finite component in any of the five vectors gives false. The wheel loop below stops
    // at the first wheel with a non-finite spin rate or deflection.
    for (const Vec* v : {&s.position, &s.velocity, &s.angles, &s.angleRates, &s.angularVelocity})
        if (!Finite(*v)) return false;
    for (const WheelState& w : s.wheels)
        if (!std::isfinite(w.spinRate) || !std::isfinite(w.suspensionDeflection) ||
            !std::isfinite(w.suspensionDeflectionRate) || !std::isfinite(w.tireDeflection))
            return false;
    return true;
}

std::string UnstableMotionMessage(const std::string& vehicleName) {
    return "The motion of the vehicle \"" + vehicleName +
           "\" stopped being a number (the model diverged), so it was put back at the start. "
           "Its definition combines values the model cannot integrate stably: look for very "
           "heavy wheels on a light body, very stiff or strongly damped tires, large rolling "
           "resistance or drag, or a high centre of gravity on narrow tracks, or use a smaller "
           "time step (dt).";
}
