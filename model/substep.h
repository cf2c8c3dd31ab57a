// One physics substep as the simulator runs it: the dynamics step, the
// placement at the start pose when the vehicle has turned over, the clocks and
// the model's time copy, the log row, and every `subplug` substeps the road
// measures. Every host runs its substeps through this (the simulation loop
// through shell/model_substep.h, the FMU on the model directly), so their runs
// agree row for row.
#pragma once

#include <cmath>

// The clocks a run of substeps keeps.
struct SubstepClock {
    double simTime = 0;     // simulated seconds since the last placement
    double runTime = 0;     // simulated seconds since the start; a placement does not reset it
    int pluginCounter = 0;  // substeps since the road measures were last updated
};

// What a substep did besides stepping.
struct SubstepOutcome {
    bool placed = false;        // overturned, fell off the world (or a state became NaN): placed
    bool diverged = false;      // placed because its motion was no longer finite
    bool roadMeasured = false;  // the road measures were updated: the plug-ins' turn
};

// Model needs placeVehicle(), stepDynamics(dt, steer, pedal, reverse),
// ownRollPitch(roll, pitch), setTimeCopy(time), writeLogRow() and
// updateRoadMeasures(); motionFinite(), when it has one, is asked after the step
// and a vehicle whose motion is not finite is placed too; fellOffWorld(), when it has
// one, places it too.
template <class Model>
void PlaceAtStartOn(Model& model, SubstepClock& clock) {
    model.placeVehicle();
    clock.simTime = 0;
}

template <class Model>
SubstepOutcome RunSubstepOn(Model& model, SubstepClock& clock, double dt, int subplug, float steer,
                            float pedal, int* reverse, bool logging) {
    SubstepOutcome outcome;
    model.stepDynamics(static_cast<float>(dt), steer, pedal, reverse);
    float roll = 0, pitch = 0;
    model.ownRollPitch(roll, pitch);
    // A state that has become NaN would never pass the thresholds: place it too.
    bool fellOff = false;
    if constexpr (requires { model.fellOffWorld(); }) fellOff = model.fellOffWorld();
    if constexpr (requires { model.motionFinite(); }) outcome.diverged = !model.motionFinite();
    if (roll > 1.5f || roll < -1.5f || pitch > 1.5f || pitch < -1.5f || std::isnan(roll) ||
        std::isnan(pitch) || outcome.diverged || fellOff) {
        PlaceAtStartOn(model, clock);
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
