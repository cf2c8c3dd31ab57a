// Every quantity of a VehicleState that has a state index, for the table and
// slots and for snapshots of the state.
#pragma once

#include "state_index.h"
#include "vehicle_state.h"

namespace state_index {

// Calls scalar(index, float&) and vector(index, Vec&) for every quantity that
// has a state index.
template <class ScalarFn, class VectorFn>
void ForEachIndexedQuantity(VehicleState& s, ScalarFn&& scalar, VectorFn&& vector) {
    // Position i in this array gets state index i + 1, e.g. &s.gear at position 12 gets 13, which
    // is kGear; the order here must follow the constants in state_index.h. The order of all calls
    // below is also the layout of a snapshot, so reordering renumbers states and breaks saved
    // snapshots.
    float* const bodyFloats[] = {
        &s.throttle,     &s.brake,       &s.steeringAngle,      &s.simulationTime,
        &s.roadLateral,  &s.roadHeading, &s.driveTorqueCommand, &s.lateralAcceleration,
        &s.forwardSpeed, &s.mass,        &s.constant11,         &s.constant12,
        &s.gear,         &s.reserved14,  &s.engineSpeed,        &s.reserved16,
        &s.reserved17,   &s.reserved18,  &s.reserved19};
    // The bound 19 has to equal the array's length.
    for (int i = 0; i < 19; ++i) scalar(i + 1, *bodyFloats[i]);

    // For wheel w the floats take Wheel(w, 1) to Wheel(w, 20), e.g. 301 to 320 for wheel 2.
    for (int w = 0; w < kWheelCount; ++w) {
        WheelState& h = s.wheels[w];
        // Position k - 1 holds the field of constant k, e.g. position 6 is tireDeflection and
        // kWheelTireDeflection is 7.
        float* const wheelFloats[] = {&h.angularAcceleration,
                                      &h.spinRate,
                                      &h.rotationAngle,
                                      &h.steerAngle,
                                      &h.spare5,
                                      &h.tireDeflectionRate,
                                      &h.tireDeflection,
                                      &h.tireSpringConstant,
                                      &h.tireDampingCoefficient,
                                      &h.unsprungAcceleration,
                                      &h.suspensionDeflectionRate,
                                      &h.suspensionDeflection,
                                      &h.suspensionSpringConstant,
                                      &h.suspensionDampingCoefficient,
                                      &h.unsprungMass,
                                      &h.spinInertia,
                                      &h.frictionCoefficient,
                                      &h.brakeTorque,
                                      &h.driveTorque,
                                      &h.spare20};
        // k starts at 1 because the per-wheel float constants start at 1.
        for (int k = 1; k <= 20; ++k) scalar(Wheel(w, k), *wheelFloats[k - 1]);
    }
    // Free value i is index 700 + i.
    for (int i = 0; i < kFreeValueCount; ++i) scalar(kFreeValueFirst + i, s.freeValues[i]);

    // Position i gets kPosition + i, so these eight fill 1001 to 1008 in the order of kPosition to
    // kInertia.
    Vec* const bodyVectors[] = {
        &s.position,   &s.velocity,        &s.acceleration,        &s.angles,
        &s.angleRates, &s.angularVelocity, &s.angularAcceleration, &s.inertia};
    for (int i = 0; i < 8; ++i) vector(kPosition + i, *bodyVectors[i]);

    for (int w = 0; w < kWheelCount; ++w) {
        WheelState& h = s.wheels[w];
        Vec* const wheelVectors[] = {&h.spareVector,          &h.anchor,          &h.anchorFromCg,
                                     &h.extraSuspensionForce, &h.suspensionForce, &h.tireForce,
                                     &h.headingTireForce};
        // k starts at 4 because 1 to 3 are not assigned; e.g. wheel 0's anchor is WheelVector(0,
        // 5) = 1105.
        for (int k = 4; k <= 10; ++k) vector(WheelVector(w, k), *wheelVectors[k - 4]);
    }
    // Traffic pairs sit at 1600 + 2j and 1601 + 2j, cone pairs at 1650 + 2j and 1651 + 2j; the
    // traffic pairs stay below 1650 only while kTrafficCount is at most 25.
    for (int j = 0; j < kTrafficCount; ++j) {
        vector(TrafficPosition(j), s.trafficPosition[j]);
        vector(TrafficOrientation(j), s.trafficOrientation[j]);
        vector(ConePosition(j), s.conePosition[j]);
        vector(ConeOrientation(j), s.coneOrientation[j]);
    }
}

}  // namespace state_index
