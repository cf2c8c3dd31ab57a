// One physics substep (model/substep.h) on the loop's model, for the loop and
// for hosts that step the model themselves (the Python module).
#pragma once

#include "model/substep.h"
#include "shell/loop_model.h"

// Steps the dynamics by dt with the driver inputs (steering in radians, pedal
// negative for throttle and positive for brake, reverse may be null), places the
// vehicle at the start pose when it has overturned, advances the clocks and the
// model's time copy, writes the log row when logging, and every subplug
// substeps updates the road measures.
SubstepOutcome RunSubstep(LoopModel& model, SubstepClock& clock, double dt, int subplug,
                          float steer, float pedal, int* reverse, bool logging);

// The model at its start pose with the simulation time back at 0.
void PlaceAtStart(LoopModel& model, SubstepClock& clock);
