#pragma once

// A prepared VehicleModel behind the server's state interface, with known
// values: scalars 1..19 hold index / 10, vectors 1001..1008 hold
// (index, index + 0.5, -1) in their first column.

#include <array>
#include <memory>

#include "model_states.h"
#include "vehicle_model.h"

namespace plugin::test {

struct PreparedVehicle {
    PreparedVehicle() {
        model->UseBuiltInParameters();
        model->PrepareModel();
        for (int i = 1; i <= 19; ++i) model->WriteScalarState(i, static_cast<float>(i) / 10.0f);
        for (int i = 1001; i <= 1008; ++i) {
            const float v[3] = {static_cast<float>(i), static_cast<float>(i) + 0.5f, -1.0f};
            model->WriteVectorState(i, v);
        }
    }
    std::unique_ptr<VehicleModel> model = std::make_unique<VehicleModel>();
};

class ModelStates : private PreparedVehicle, public ModelStateTable {
  public:
    ModelStates() : ModelStateTable(model->stateTable()) {}

    VehicleModel& vehicle() { return *model; }
    // The model's own field (not what the slot points at).
    float& Own(int index) { return *model->stateTable().Lookup(index).ownScalar; }
    std::array<float, 3> OwnVector(int index) {
        const Vec& v = *model->stateTable().Lookup(index).ownVector;
        return {v(0, 0), v(1, 0), v(2, 0)};
    }
    // The value the model uses, through the slot.
    float Value(int index) const {
        float v[3];
        Read(index, v);
        return v[0];
    }
    bool AllSlotsAtModel() const {
        for (int i : ListedStateIndices()) {
            const StateRef r = model->stateTable().Lookup(i);
            if (r.kind == ::StateKind::Scalar && *r.scalarSlot != r.ownScalar) return false;
            if (r.kind == ::StateKind::Vector && *r.vectorSlot != r.ownVector) return false;
        }
        return true;
    }
};

}  // namespace plugin::test
