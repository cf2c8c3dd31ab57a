/*
 * Keeps scalar and vector states in ordered maps, each entry holding its own storage and a slot
 * pointer that Read follows, so a reader sees whatever the slot currently points at. Lend wraps
 * one entry in a TestLentScalar or TestLentVector. That object copies the current value, can point
 * the entry's slot at the copy, can store the copy back into the entry's own storage, and can
 * point the slot home again. AllSlotsAtModel and Value let a test check afterwards that the slots
 * were returned and what each state holds.
 */
#pragma once

// A small stand-in for the model's states behind the PluginStateTable
// interface: scalars 1..99 and 700..799, vectors 1001..1008; each with its
// own storage and a slot that normally points at it.

#include <array>
#include <map>
#include <memory>

#include "plugin_states.h"

namespace plugin::test {

class TestStates : public PluginStateTable {
  public:
    struct Scalar {
        float own = 0;
        float* slot = &own;
    };
    struct Vector {
        std::array<float, 3> own{};
        std::array<float, 3>* slot = &own;
    };

    TestStates() {
        for (int i = 1; i < 100; ++i) scalars[i].own = static_cast<float>(i) / 10.0f;
        // Creates the entries at 0 with their slots on their own storage; std::map never moves its
        // nodes, so these slot pointers stay valid as more entries are added.
        for (int i = 700; i < 800; ++i) scalars[i];
        for (int i = 1001; i <= 1008; ++i)
            vectors[i].own = {static_cast<float>(i), static_cast<float>(i) + 0.5f, -1.0f};
    }

    StateKind KindOf(int index) const override {
        if (scalars.count(index)) return StateKind::Scalar;
        if (vectors.count(index)) return StateKind::Vector;
        return StateKind::None;
    }
    void Read(int index, float* out) const override {
        if (auto s = scalars.find(index); s != scalars.end()) {
            // Follows the slot rather than own, so while a lent state has redirected the slot, the
            // lent value is what gets read.
            out[0] = *s->second.slot;
        } else {
            // An index found in neither map makes at() throw std::out_of_range.
            const auto& v = *vectors.at(index).slot;
            for (int i = 0; i < 3; ++i) out[i] = v[static_cast<std::size_t>(i)];
        }
    }
    std::unique_ptr<LentState> Lend(int index) override;

    // Every slot points at its own storage.
    bool AllSlotsAtModel() const {
        for (const auto& [i, s] : scalars)
            if (s.slot != &s.own) return false;
        for (const auto& [i, v] : vectors)
            if (v.slot != &v.own) return false;
        return true;
    }
    // Returns only the first float, which for a vector is its x component: 1001.0 for state 1001
    // as constructed.
    float Value(int index) const {
        float v[3];
        Read(index, v);
        return v[0];
    }

    std::map<int, Scalar> scalars;
    std::map<int, Vector> vectors;
};

class TestLentScalar : public LentState {
  public:
    // Starts from the value the slot shows now, not from own.
    explicit TestLentScalar(TestStates::Scalar& s) : s_(s), value_(*s.slot) {}
    void Write(const float* v) override { value_ = v[0]; }
    void Value(float* out) const override { out[0] = value_; }
    // While the slot points here this object must stay alive, so PointSlotAtModel has to run
    // before it is destroyed.
    void PointSlotHere() override { s_.slot = &value_; }
    bool SlotPointsHere() const override { return s_.slot == &value_; }
    void StoreIntoModel() override { s_.own = value_; }
    void PointSlotAtModel() override { s_.slot = &s_.own; }

  private:
    TestStates::Scalar& s_;
    float value_;
};

class TestLentVector : public LentState {
  public:
    explicit TestLentVector(TestStates::Vector& v) : v_(v), value_(*v.slot) {}
    void Write(const float* v) override { value_ = {v[0], v[1], v[2]}; }
    void Value(float* out) const override {
        for (int i = 0; i < 3; ++i) out[i] = value_[static_cast<std::size_t>(i)];
    }
    void PointSlotHere() override { v_.slot = &value_; }
    bool SlotPointsHere() const override { return v_.slot == &value_; }
    void StoreIntoModel() override { v_.own = value_; }
    void PointSlotAtModel() override { v_.slot = &v_.own; }

  private:
    TestStates::Vector& v_;
    std::array<float, 3> value_;
};

inline std::unique_ptr<LentState> TestStates::Lend(int index) {
    if (auto s = scalars.find(index); s != scalars.end())
        return std::make_unique<TestLentScalar>(s->second);
    return std::make_unique<TestLentVector>(vectors.at(index));
}

}  // namespace plugin::test
