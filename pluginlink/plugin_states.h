#pragma once

// What the plug-in server needs of the model's state table. The adapter over
// the model's StateIndexTable implements it; the server holds no model types.

#include <memory>

namespace plugin {

enum class StateKind { None, Scalar, Vector };

// Storage that a writing block lends to the model for one state: the model's
// slot is pointed here while the block writes it.
class LentState {
  public:
    virtual ~LentState() = default;
    // Stores 1 (scalar) or 3 (vector) floats into the lent storage.
    virtual void Write(const float* values) = 0;
    // Points the model's slot at this storage.
    virtual void PointSlotHere() = 0;
    virtual bool SlotPointsHere() const = 0;
    // Stores this storage's value into the model's own field.
    virtual void StoreIntoModel() = 0;
    // Points the model's slot back at the model's own field.
    virtual void PointSlotAtModel() = 0;
};

class PluginStateTable {
  public:
    virtual ~PluginStateTable() = default;
    // What the index names; None for indices that the table does not list.
    virtual StateKind KindOf(int index) const = 0;
    // The value as the model uses it (through its slot): 1 or 3 floats.
    virtual void Read(int index, float* out) const = 0;
    // New lent storage for a listed index, holding the value read through the slot.
    virtual std::unique_ptr<LentState> Lend(int index) = 0;
};

}  // namespace plugin
