#include "state_slots.h"

#include <algorithm>

namespace {

using namespace state_index;

// Calls scalar(index, float&) and vector(index, Vec&) for every quantity that
// has a state index.
template <class ScalarFn, class VectorFn>
void ForEachIndexedQuantity(VehicleState& s, ScalarFn&& scalar, VectorFn&& vector) {
    float* const bodyFloats[] = {
        &s.throttle,     &s.brake,       &s.steeringAngle,      &s.simulationTime,
        &s.roadLateral,  &s.roadHeading, &s.driveTorqueCommand, &s.lateralAcceleration,
        &s.forwardSpeed, &s.mass,        &s.constant11,         &s.constant12,
        &s.gear,         &s.reserved14,  &s.engineSpeed,        &s.reserved16,
        &s.reserved17,   &s.reserved18,  &s.reserved19};
    for (int i = 0; i < 19; ++i) scalar(i + 1, *bodyFloats[i]);

    for (int w = 0; w < kWheelCount; ++w) {
        WheelState& h = s.wheels[w];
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
        for (int k = 1; k <= 20; ++k) scalar(Wheel(w, k), *wheelFloats[k - 1]);
    }
    for (int i = 0; i < kFreeValueCount; ++i) scalar(kFreeValueFirst + i, s.freeValues[i]);

    Vec* const bodyVectors[] = {
        &s.position,   &s.velocity,        &s.acceleration,        &s.angles,
        &s.angleRates, &s.angularVelocity, &s.angularAcceleration, &s.inertia};
    for (int i = 0; i < 8; ++i) vector(kPosition + i, *bodyVectors[i]);

    for (int w = 0; w < kWheelCount; ++w) {
        WheelState& h = s.wheels[w];
        Vec* const wheelVectors[] = {&h.spareVector,          &h.anchor,          &h.anchorFromCg,
                                     &h.extraSuspensionForce, &h.suspensionForce, &h.tireForce,
                                     &h.headingTireForce};
        for (int k = 4; k <= 10; ++k) vector(WheelVector(w, k), *wheelVectors[k - 4]);
    }
    for (int j = 0; j < kTrafficCount; ++j) {
        vector(TrafficPosition(j), s.trafficPosition[j]);
        vector(TrafficOrientation(j), s.trafficOrientation[j]);
        vector(ConePosition(j), s.conePosition[j]);
        vector(ConeOrientation(j), s.coneOrientation[j]);
    }
}

// The process-wide table is one object for the life of the process, so a
// reference to it taken before PrepareModel sees the entries filled later.
StateIndexTable& ProcessTable() {
    static StateIndexTable table;
    return table;
}
const StateIndexTable* g_publishedBy = nullptr;

}  // namespace

void StateSlots::PointAtOwnStorage(VehicleState& state) {
    scalar.fill(nullptr);
    vector.fill(nullptr);
    ForEachIndexedQuantity(
        state, [&](int index, float& value) { scalar[index] = &value; },
        [&](int index, Vec& value) { vector[index - kVectorBase] = &value; });
}

void StateIndexTable::Fill(StateSlots& slots, VehicleState& state) {
    Clear();
    ForEachIndexedQuantity(
        state,
        [&](int index, float& value) {
            StateRef& e = entries_[index];
            e.kind = StateKind::Scalar;
            e.scalarSlot = &slots.scalar[index];
            e.ownScalar = &value;
        },
        [&](int index, Vec& value) {
            StateRef& e = entries_[index];
            e.kind = StateKind::Vector;
            e.vectorSlot = &slots.vector[index - kVectorBase];
            e.ownVector = &value;
        });
}

StateRef StateIndexTable::Lookup(int index) const {
    if (index <= 0 || index >= kIndexLimit) return {};
    return entries_[index];
}

const StateIndexTable& StateIndexTable::Process() {
    return ProcessTable();
}

void StateIndexTable::Publish(const StateIndexTable* table) {
    if (table == &ProcessTable()) return;
    ProcessTable() = *table;
    g_publishedBy = table;
}

void StateIndexTable::Withdraw(const StateIndexTable* table) {
    if (g_publishedBy != table) return;
    ProcessTable().Clear();
    g_publishedBy = nullptr;
}

std::vector<int> ListedStateIndices() {
    VehicleState scratch;
    std::vector<int> indices;
    ForEachIndexedQuantity(
        scratch, [&](int index, float&) { indices.push_back(index); },
        [&](int index, Vec&) { indices.push_back(index); });
    std::sort(indices.begin(), indices.end());
    return indices;
}
