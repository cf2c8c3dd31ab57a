#include "shell/model_substep.h"

#include <cmath>

void PlaceAtStart(LoopModel& model, SubstepClock& clock) {
    model.placeVehicle();
    clock.simTime = 0;
}

SubstepOutcome RunSubstep(LoopModel& model, SubstepClock& clock, double dt, int subplug,
                          float steer, float pedal, int* reverse, bool logging) {
    SubstepOutcome outcome;
    model.stepDynamics(static_cast<float>(dt), steer, pedal, reverse);
    float roll = 0, pitch = 0;
    model.ownRollPitch(roll, pitch);
    // A state that has become NaN would never pass the thresholds: place it too.
    if (roll > 1.5f || roll < -1.5f || pitch > 1.5f || pitch < -1.5f || std::isnan(roll) ||
        std::isnan(pitch)) {
        PlaceAtStart(model, clock);
        outcome.placed = true;
    }
    clock.simTime += dt;
    clock.runTime += dt;
    model.setTimeCopy(static_cast<float>(clock.simTime));
    if (logging) model.writeLogRow();
    if (++clock.pluginCounter >= subplug) {
        model.updateRoadMeasures();
        clock.pluginCounter = 0;
        outcome.roadMeasured = true;
    }
    return outcome;
}
