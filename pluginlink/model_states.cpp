/*
 * Adapts the model's state index table to the plug-in interface. KindOf and Read look a state up
 * by index and copy out its current value: one float for a scalar, or elements (0,0) to (2,0) for
 * a vector. Lend returns an object holding its own copy of the value, which can redirect the
 * model's slot to that copy, report whether the slot still points there, store the copy into the
 * model's own value and point the slot back. While the slot points at a lent copy, that object
 * must outlive the redirection or the slot dangles.
 */
#include "model_states.h"

namespace plugin {

namespace {

class LentScalar : public LentState {
  public:
    // Starts from whatever the slot currently points at, so the slot pointer must be valid when
    // lending.
    explicit LentScalar(const StateRef& ref) : ref_(ref), value_(**ref.scalarSlot) {}
    void Write(const float* values) override { value_ = values[0]; }
    void PointSlotHere() override { *ref_.scalarSlot = &value_; }
    bool SlotPointsHere() const override { return *ref_.scalarSlot == &value_; }
    // Writes to the model's own storage, not through the slot, so it works whether or not the slot
    // is redirected.
    void StoreIntoModel() override { *ref_.ownScalar = value_; }
    void PointSlotAtModel() override { *ref_.scalarSlot = ref_.ownScalar; }

  private:
    StateRef ref_;
    float value_;
};

class LentVector : public LentState {
  public:
    // Shares the current value; the first write detaches it.
    explicit LentVector(const StateRef& ref) : ref_(ref), value_(**ref.vectorSlot) {}
    void Write(const float* values) override {
        // A new value each time: whoever shares the old one keeps it. Only the
        // elements (0,0) to (2,0) travel; the shape stays (the inertia is 3 by 10).
        Vec next = value_;
        for (unsigned i = 0; i < 3; ++i) next(i, 0) = values[i];
        value_ = next;
    }
    void PointSlotHere() override { *ref_.vectorSlot = &value_; }
    bool SlotPointsHere() const override { return *ref_.vectorSlot == &value_; }
    void StoreIntoModel() override { *ref_.ownVector = value_; }
    void PointSlotAtModel() override { *ref_.vectorSlot = ref_.ownVector; }

  private:
    StateRef ref_;
    Vec value_;
};

}  // namespace

// The table's state kinds are in the global namespace and are mapped one to one. The return after
// the switch also covers a value outside the listed ones.
StateKind ModelStateTable::KindOf(int index) const {
    switch (table_.Lookup(index).kind) {
        case ::StateKind::Scalar:
            return StateKind::Scalar;
        case ::StateKind::Vector:
            return StateKind::Vector;
        case ::StateKind::None:
            break;
    }
    return StateKind::None;
}

// out must have room for one float (scalar) or three (vector); a state of kind None leaves out
// untouched.
void ModelStateTable::Read(int index, float* out) const {
    const StateRef ref = table_.Lookup(index);
    if (ref.kind == ::StateKind::Scalar) {
        out[0] = **ref.scalarSlot;
    } else if (ref.kind == ::StateKind::Vector) {
        const Vec& v = **ref.vectorSlot;
        for (unsigned i = 0; i < 3; ++i) out[i] = v(i, 0);
    }
}

// A null result means the index names no state, so callers must check before use.
std::unique_ptr<LentState> ModelStateTable::Lend(int index) {
    const StateRef ref = table_.Lookup(index);
    if (ref.kind == ::StateKind::Scalar) return std::make_unique<LentScalar>(ref);
    if (ref.kind == ::StateKind::Vector) return std::make_unique<LentVector>(ref);
    return nullptr;
}

}  // namespace plugin
