// Whether the vehicle's motion is still made of numbers. A definition whose
// values fit one by one can still make the integration diverge; the hosts then
// put the vehicle back at its start and say why.
#pragma once

#include <string>

#include "vehicle_state.h"

// True when the pose, the velocities and every wheel's spin and deflections are
// finite.
bool MotionIsFinite(const VehicleState& s);

// What the user reads when the motion was not finite and the vehicle was put
// back at its start.
std::string UnstableMotionMessage(const std::string& vehicleName);
