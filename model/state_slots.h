// State slots and the StateIndexTable.
//
// Every quantity with a state index has a slot: a pointer that normally points
// at the model's own storage. The model reads its inputs through the slots, so
// pointing a slot at outside storage (what a writing plug-in does) makes that
// storage the model's value until the slot is pointed back.
#pragma once

#include <array>
#include <vector>

#include "state_index.h"
#include "vehicle_state.h"

struct StateSlots {
    // By state index; null where the index has no slot.
    std::array<float*, state_index::kVectorBase> scalar{};
    // By state index minus 1000.
    std::array<Vec*, state_index::kIndexLimit - state_index::kVectorBase> vector{};

    // Points every slot at its quantity in state.
    void PointAtOwnStorage(VehicleState& state);

    // The value a slot points at (the slot must exist).
    float& Scalar(int index) const { return *scalar[index]; }
    float& WheelScalar(int wheel, int k) const { return *scalar[state_index::Wheel(wheel, k)]; }
    Vec& Vector(int index) const { return *vector[index - state_index::kVectorBase]; }
    Vec& WheelVector(int wheel, int k) const {
        return *vector[state_index::WheelVector(wheel, k) - state_index::kVectorBase];
    }
};

enum class StateKind { None, Scalar, Vector };

// What the table knows about one index.
struct StateRef {
    StateKind kind = StateKind::None;
    float** scalarSlot = nullptr;  // the slot; *scalarSlot is the value the model uses
    float* ownScalar = nullptr;    // the model's own float
    Vec** vectorSlot = nullptr;
    Vec* ownVector = nullptr;

    explicit operator bool() const { return kind != StateKind::None; }
};

class StateIndexTable {
  public:
    // The entry of a state index; kind None for 0, negative numbers and every
    // index the table does not list.
    StateRef Lookup(int index) const;

    // Fills the table from the slots and the storage they were pointed at.
    void Fill(StateSlots& slots, VehicleState& state);
    void Clear() { entries_ = {}; }

    // The process-wide table: a copy of the table of the last PrepareModel, as
    // long as that model exists; empty otherwise. Always the same object.
    static const StateIndexTable& Process();
    static void Publish(const StateIndexTable* table);
    static void Withdraw(const StateIndexTable* table);

  private:
    std::array<StateRef, state_index::kIndexLimit> entries_{};
};

// Every index that names a quantity, ascending.
std::vector<int> ListedStateIndices();
