/*
 * Builds the simulation object and gives access to its states by index. The constructor points the
 * slots at the model's own state. PrepareModel then derives the per-wheel values from the
 * parameters, fills the table from the slots and publishes it; the destructor withdraws the table.
 * The four read and write methods look an index up in the table, refuse an index of the wrong
 * kind, and reach the stored value through the slot's pointer.
 */
#include "vehicle_model.h"

#include <cstdio>

using namespace state_index;

VehicleModel::VehicleModel() {
    slots_.PointAtOwnStorage(state_);
}

VehicleModel::~VehicleModel() {
    // Withdraws this model's table, which PrepareModel may have published as the process-wide one.
    StateIndexTable::Withdraw(&table_);
}

void VehicleModel::PrepareModel() {
    const VehicleParameters& p = params_;
    VehicleState& s = state_;
    s.centreOfGravity = math::vector3(p.CG_X, p.CG_Y, p.CG_Z);
    s.constant11 = 5.0f;
    s.constant12 = -1.5707964f;
    s.mass = p.M;
    const float anchorX[kWheelCount] = {p.ALENGTH, p.ALENGTH, p.BLENGTH, p.BLENGTH};
    const float anchorY[kWheelCount] = {-p.TF / 2, p.TF / 2, -p.TR / 2, p.TR / 2};
    // Wheels 0 and 1 are the front pair: they sit at ALENGTH and take the _F spring and damper,
    // while wheels 2 and 3 sit at BLENGTH. Even-numbered wheels are at minus half the track in y.
    for (int w = 0; w < kWheelCount; ++w) {
        WheelState& h = s.wheels[w];
        const bool front = w < 2;
        h.anchor = math::vector3(anchorX[w], anchorY[w], p.ANCHOR_HEIGHT);
        h.tireSpringConstant = p.TIRE_SC;
        h.tireDampingCoefficient = p.TIRE_DC;
        h.unsprungMass = p.MT;
        h.frictionCoefficient = p.MU0;
        h.suspensionSpringConstant = front ? p.SUSP_SC_F : p.SUSP_SC_R;
        h.suspensionDampingCoefficient = front ? p.SUSP_DC_F : p.SUSP_DC_R;
        h.extraSuspensionForce = Vec(3, 1);
    }
    // The slots are re-pointed before Fill so the table lists this model's storage. Publish comes
    // last, once the table is complete.
    slots_.PointAtOwnStorage(state_);
    table_.Fill(slots_, state_);
    StateIndexTable::Publish(&table_);
}

bool VehicleModel::ReadScalarState(int index, float& value) const {
    const StateRef ref = table_.Lookup(index);
    if (ref.kind != StateKind::Scalar) return false;
    // The double dereference reads whatever storage the slot currently points at.
    value = **ref.scalarSlot;
    return true;
}

bool VehicleModel::WriteScalarState(int index, float value) {
    const StateRef ref = table_.Lookup(index);
    if (ref.kind != StateKind::Scalar) return false;
    **ref.scalarSlot = value;
    return true;
}

bool VehicleModel::ReadVectorState(int index, float values[3]) const {
    const StateRef ref = table_.Lookup(index);
    if (ref.kind != StateKind::Vector) return false;
    const Vec& v = **ref.vectorSlot;
    for (unsigned r = 0; r < 3; ++r) values[r] = v(r, 0);
    return true;
}

bool VehicleModel::WriteVectorState(int index, const float values[3]) {
    const StateRef ref = table_.Lookup(index);
    if (ref.kind != StateKind::Vector) return false;
    Vec& v = **ref.vectorSlot;
    for (unsigned r = 0; r < 3; ++r) v(r, 0) = values[r];
    return true;
}
