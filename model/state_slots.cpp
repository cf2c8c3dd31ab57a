/*
 * Points slots at a VehicleState's quantities and builds the index table, whose entry for each
 * index holds both the slot's address and the model's own storage. One process-wide table exists
 * for the life of the process; Publish copies a model's table into it and remembers the publisher,
 * and Withdraw clears it only when called with that same publisher, so an older model going away
 * cannot empty a newer model's copy.
 */
#include "state_slots.h"

#include <algorithm>

#include "state_fields.h"

namespace {

using namespace state_index;

// The process-wide table is one object for the life of the process, so a
// reference to it taken before PrepareModel sees the entries filled later.
StateIndexTable& ProcessTable() {
    static StateIndexTable table;
    return table;
}
const StateIndexTable* g_publishedBy = nullptr;

}  // namespace

void StateSlots::PointAtOwnStorage(VehicleState& state) {
    // Clearing first leaves null in every slot that no quantity fills.
    scalar.fill(nullptr);
    vector.fill(nullptr);
    ForEachIndexedQuantity(
        state, [&](int index, float& value) { scalar[index] = &value; },
        [&](int index, Vec& value) { vector[index - kVectorBase] = &value; });
}

void StateIndexTable::Fill(StateSlots& slots, VehicleState& state) {
    // Cleared first so entries from an earlier Fill do not survive for indices this state no
    // longer fills.
    Clear();
    ForEachIndexedQuantity(
        state,
        [&](int index, float& value) {
            StateRef& e = entries_[index];
            e.kind = StateKind::Scalar;
            // The entry keeps the slot's address, not its current target, so later repointing of
            // the slot is seen through the table.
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
    // Publishing the process table itself would copy it onto itself and make it its own publisher,
    // so that case does nothing.
    if (table == &ProcessTable()) return;
    // The copy holds the publisher's pointers, so its entries lead into that model's slots and
    // state.
    ProcessTable() = *table;
    g_publishedBy = table;
}

void StateIndexTable::Withdraw(const StateIndexTable* table) {
    if (g_publishedBy != table) return;
    ProcessTable().Clear();
    g_publishedBy = nullptr;
}

std::vector<int> ListedStateIndices() {
    // The scratch state only supplies addresses to the callbacks; its values are never read.
    VehicleState scratch;
    std::vector<int> indices;
    ForEachIndexedQuantity(
        scratch, [&](int index, float&) { indices.push_back(index); },
        [&](int index, Vec&) { indices.push_back(index); });
    // The callbacks run in field order, not index order: e.g. the wheel vectors (1105 and up) come
    // before the traffic and cone entries, which interleave at 1600 and 1650, so sorting is
    // needed.
    std::sort(indices.begin(), indices.end());
    return indices;
}
