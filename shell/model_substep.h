// One physics substep as the simulation loop runs it, for the loop and for
// hosts that step the model themselves (the Python module).
#pragma once

#include "shell/loop_model.h"

// The clocks a run of substeps keeps.
struct SubstepClock {
    double simTime = 0;     // simulated seconds since the last placement
    double runTime = 0;     // simulated seconds since the start; a placement does not reset it
    int pluginCounter = 0;  // substeps since the road measures were last updated
};

// What a substep did besides stepping.
struct SubstepOutcome {
    bool placed = false;        // the vehicle overturned (or a state became NaN) and was placed
    bool roadMeasured = false;  // the road measures were updated: the plug-ins' turn
};

// Steps the dynamics by dt with the driver inputs (steering in radians, pedal
// negative for throttle and positive for brake, reverse may be null), places the
// vehicle at the start pose when it has overturned, advances the clocks and the
// model's time copy, writes the log row when logging, and every subplug
// substeps updates the road measures.
SubstepOutcome RunSubstep(LoopModel& model, SubstepClock& clock, double dt, int subplug,
                          float steer, float pedal, int* reverse, bool logging);

// The model at its start pose with the simulation time back at 0.
void PlaceAtStart(LoopModel& model, SubstepClock& clock);
