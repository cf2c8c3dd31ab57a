/*
 * Forwards the loop's start placement and substep, unchanged, to PlaceAtStartOn and RunSubstepOn,
 * which do the work.
 */
#include "shell/model_substep.h"

void PlaceAtStart(LoopModel& model, SubstepClock& clock) {
    PlaceAtStartOn(model, clock);
}

SubstepOutcome RunSubstep(LoopModel& model, SubstepClock& clock, double dt, int subplug,
                          float steer, float pedal, int* reverse, bool logging) {
    return RunSubstepOn(model, clock, dt, subplug, steer, pedal, reverse, logging);
}
