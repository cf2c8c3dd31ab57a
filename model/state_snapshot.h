// Every value of a VehicleState as a flat list of floats, and back: what a host
// saves to roll a run back or to fork it (the FMU's state).
#pragma once

#include <vector>

#include "vehicle_state.h"

std::vector<float> SaveStateValues(const VehicleState& state);
// False (and the state unchanged) when values is not a list that SaveStateValues
// wrote for a state of the same shape.
bool RestoreStateValues(VehicleState& state, const std::vector<float>& values);
