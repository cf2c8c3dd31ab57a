/*
 * Tests the vehicle model's state index table, which maps integer indices to scalar or 3-vector
 * fields of VehicleState through a slot pointer for each field. It also covers the process-wide
 * copy of that table, the wheel values PrepareModel derives from the parameters, and the rotation
 * helpers. Index reads and writes go through the slot, so redirecting the slot changes what they
 * touch without moving the model's own field. The rotation tests compare against matrices built
 * here from elementary rotations and the axis-angle formula.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "rotation.h"
#include "state_index.h"
#include "vehicle_model.h"

using namespace state_index;

namespace {

// Builds a model on the built-in parameters, overrides the track widths, rear suspension and
// centre of gravity, then prepares it. The PrepareModel expectations depend on these numbers, and
// the process-wide table is filled only while such a prepared model is alive.
std::unique_ptr<VehicleModel> PreparedModel() {
    auto model = std::make_unique<VehicleModel>();
    model->UseBuiltInParameters();
    VehicleParameters& p = model->parameters();
    // Half of each track width becomes the wheels' lateral anchor: 1.6 gives plus or minus 0.8 at
    // the front, and 1.5 gives plus or minus 0.75 at the rear.
    p.TF = 1.6f;
    p.TR = 1.5f;
    p.SUSP_SC_R = 17000;
    p.SUSP_DC_R = 1900;
    p.CG_X = 0.1f;
    p.CG_Z = 0.45f;
    model->PrepareModel();
    return model;
}

}  // namespace

TEST(StateIndexTable, NamesTheListedQuantities) {
    auto model = PreparedModel();
    VehicleState& s = model->state();
    const StateIndexTable& table = model->stateTable();

    // The indices sample each range: 1 to 19 are body scalars, 100 (w + 1) + k is scalar k of
    // wheel w for k from 1 to 20, and 700 to 799 are the free values.
    struct ScalarCase {
        int index;
        float* own;
    } scalars[] = {
        {1, &s.throttle},
        {3, &s.steeringAngle},
        {13, &s.gear},
        {15, &s.engineSpeed},
        {19, &s.reserved19},
        {104, &s.wheels[0].steerAngle},
        {212, &s.wheels[1].suspensionDeflection},
        {316, &s.wheels[2].spinInertia},
        {420, &s.wheels[3].spare20},
        {700, &s.freeValues[0]},
        {799, &s.freeValues[99]},
    };
    for (const ScalarCase& c : scalars) {
        // Lookup yields the field's own address and a slot, which is a pointer to the pointer used
        // for reads and writes; on a fresh model the slot still points at the field.
        const StateRef ref = table.Lookup(c.index);
        ASSERT_EQ(ref.kind, StateKind::Scalar) << c.index;
        EXPECT_EQ(ref.ownScalar, c.own) << c.index;
        EXPECT_EQ(*ref.scalarSlot, c.own) << c.index;  // slot points at own storage
    }

    // Vector indices: 1001 to 1008 are body vectors, 1104 + 100 w to 1110 + 100 w belong to wheel
    // w, traffic starts at 1600, and cone k has its position at 1650 + 2k and its orientation at
    // 1651 + 2k.
    struct VectorCase {
        int index;
        Vec* own;
    } vectors[] = {
        {1001, &s.position},
        {1008, &s.inertia},
        {1104, &s.wheels[0].spareVector},
        {1209, &s.wheels[1].tireForce},
        {1410, &s.wheels[3].headingTireForce},
        {1600, &s.trafficPosition[0]},
        {1619, &s.trafficOrientation[9]},
        {1650, &s.conePosition[0]},
        {1651, &s.coneOrientation[0]},
        {1669, &s.coneOrientation[9]},
    };
    for (const VectorCase& c : vectors) {
        const StateRef ref = table.Lookup(c.index);
        ASSERT_EQ(ref.kind, StateKind::Vector) << c.index;
        EXPECT_EQ(ref.ownVector, c.own) << c.index;
        EXPECT_EQ(*ref.vectorSlot, c.own) << c.index;
    }

    // The unlisted set covers zero, negatives, the gaps between ranges and values past the last
    // range; for each one, Lookup reports None and both typed reads return false.
    for (int unlisted :
         {0,    -1,   -104, 20,   99,   100,  121,  199,  500,  699,  800,  999,  1000,  1009,
          1100, 1101, 1102, 1103, 1111, 1411, 1599, 1620, 1649, 1670, 1999, 2000, 123456}) {
        EXPECT_EQ(table.Lookup(unlisted).kind, StateKind::None) << unlisted;
        float v = 0;
        float v3[3] = {};
        EXPECT_FALSE(model->ReadScalarState(unlisted, v)) << unlisted;
        EXPECT_FALSE(model->ReadVectorState(unlisted, v3)) << unlisted;
    }
    // 19 body floats, 4 x 20 wheel floats, 100 free values; 8 body vectors,
    // 4 x 7 wheel vectors, 40 traffic and cone vectors.
    EXPECT_EQ(ListedStateIndices().size(), 19u + 80u + 100u + 8u + 28u + 40u);
    // A StateRef converts to true for every listed index.
    for (int index : ListedStateIndices()) EXPECT_TRUE(table.Lookup(index)) << index;
}

TEST(StateIndexTable, ProcessTableFollowsThePreparedModelAndNeverDangles) {
    // The process-wide table exists before any model but holds entries only while a prepared model
    // is alive.
    const StateIndexTable& early = StateIndexTable::Process();  // taken before PrepareModel
    EXPECT_FALSE(early.Lookup(1));
    {
        auto model = PreparedModel();
        EXPECT_EQ(early.Lookup(1).ownScalar, &model->state().throttle);
        EXPECT_EQ(early.Lookup(1209).ownVector, &model->state().wheels[1].tireForce);
        // Creating and destroying a model that was never prepared must not clear the entries of
        // the live prepared one.
        auto unprepared = std::make_unique<VehicleModel>();
        unprepared.reset();  // a model that never published leaves the table alone
        EXPECT_TRUE(early.Lookup(1));
    }
    // Once the prepared model is destroyed its entries are cleared, so no lookup returns a pointer
    // into freed state.
    EXPECT_FALSE(early.Lookup(1));
    EXPECT_FALSE(early.Lookup(1651));
}

TEST(PrepareModel, DerivesWheelValuesFromTheParameters) {
    auto model = PreparedModel();
    const VehicleState& s = model->state();
    const VehicleParameters& p = model->parameters();
    EXPECT_EQ(s.mass, 800.0f);
    EXPECT_EQ(s.constant11, 5.0f);
    EXPECT_EQ(s.constant12, -1.5707964f);
    EXPECT_EQ(s.centreOfGravity(0, 0), 0.1f);
    EXPECT_EQ(s.centreOfGravity(2, 0), 0.45f);
    // Wheels 0 and 1 sit forward at x = 1.225 and wheels 2 and 3 aft at -1.225; on each axle the
    // first wheel takes the negative half track.
    const float ax[] = {1.225f, 1.225f, -1.225f, -1.225f};
    const float ay[] = {-0.8f, 0.8f, -0.75f, 0.75f};
    for (int w = 0; w < kWheelCount; ++w) {
        const WheelState& h = s.wheels[w];
        EXPECT_EQ(h.anchor(0, 0), ax[w]) << w;
        EXPECT_EQ(h.anchor(1, 0), ay[w]) << w;
        EXPECT_EQ(h.anchor(2, 0), p.ANCHOR_HEIGHT) << w;
        EXPECT_EQ(h.tireSpringConstant, p.TIRE_SC);
        EXPECT_EQ(h.tireDampingCoefficient, p.TIRE_DC);
        EXPECT_EQ(h.unsprungMass, p.MT);
        EXPECT_EQ(h.frictionCoefficient, p.MU0);
        // Front wheels take the front suspension parameters, while rear wheels take the 17000 and
        // 1900 set in PreparedModel.
        EXPECT_EQ(h.suspensionSpringConstant, w < 2 ? p.SUSP_SC_F : 17000.0f);
        EXPECT_EQ(h.suspensionDampingCoefficient, w < 2 ? p.SUSP_DC_F : 1900.0f);
        EXPECT_EQ(h.extraSuspensionForce(2, 0), 0.0f);
    }
}

TEST(StateSlots, RepointedSlotIsWhatIndexReadsAndWritesUse) {
    auto model = PreparedModel();
    VehicleState& s = model->state();
    s.throttle = 0.25f;

    // A plug-in takes over the throttle.
    const StateRef ref = StateIndexTable::Process().Lookup(kThrottle);
    // After the slot is redirected to a variable outside the model, index reads and writes see and
    // change that variable, while s.throttle keeps 0.25.
    float outside = 0.75f;
    float* saved = *ref.scalarSlot;
    *ref.scalarSlot = &outside;
    float v = 0;
    ASSERT_TRUE(model->ReadScalarState(kThrottle, v));
    EXPECT_EQ(v, 0.75f);
    ASSERT_TRUE(model->WriteScalarState(kThrottle, 0.5f));
    EXPECT_EQ(outside, 0.5f);
    EXPECT_EQ(s.throttle, 0.25f);
    // ...and gives it back with its last value.
    *ref.scalarSlot = saved;
    *ref.ownScalar = outside;
    // With the slot restored and the last value copied into the field, an index read gives 0.5
    // again.
    ASSERT_TRUE(model->ReadScalarState(kThrottle, v));
    EXPECT_EQ(v, 0.5f);

    // A vector slot pointed at a copy: the copy shares the body, writing
    // through the slot leaves the model's own vector alone.
    s.position = math::vector3(1.0f, 2.0f, 3.0f);
    const StateRef pos = model->stateTable().Lookup(kPosition);
    // The write through the redirected slot gives plugin its own body, so the model's position
    // keeps 1 while a read through the slot sees 9.
    Vec plugin = *pos.ownVector;
    *pos.vectorSlot = &plugin;
    const float target[3] = {7, 8, 9};
    ASSERT_TRUE(model->WriteVectorState(kPosition, target));
    EXPECT_EQ(s.position(0, 0), 1.0f);
    float read[3] = {};
    ASSERT_TRUE(model->ReadVectorState(kPosition, read));
    EXPECT_EQ(read[2], 9.0f);
    *pos.vectorSlot = pos.ownVector;

    // Kinds do not mix.
    EXPECT_FALSE(model->WriteScalarState(kPosition, 1.0f));
    EXPECT_FALSE(model->WriteVectorState(kThrottle, target));
}

namespace {

// Builds the rotation by a about one axis. i and j are the next two axes in cyclic order, so axis
// 2 gives i = 0 and j = 1, which is the right-handed turn with -sin at (0, 1).
Vec Elementary(int axis, float a) {
    const float c = std::cos(a), s = std::sin(a);
    Vec r(3, 3);
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    r(axis, axis) = 1;
    r(i, i) = c;
    r(j, j) = c;
    r(i, j) = -s;
    r(j, i) = s;
    return r;
}

// Rotation matrix of a VRML axis-angle value given in model axes.
Vec FromAxisAngle(float x, float y, float z, float angle) {
    // Rodrigues' formula, c I + s [axis]x + t axis axis^T, which assumes a unit-length axis.
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    Vec r(3, 3);
    r(0, 0) = t * x * x + c;
    r(0, 1) = t * x * y - s * z;
    r(0, 2) = t * x * z + s * y;
    r(1, 0) = t * x * y + s * z;
    r(1, 1) = t * y * y + c;
    r(1, 2) = t * y * z - s * x;
    r(2, 0) = t * x * z - s * y;
    r(2, 1) = t * y * z + s * x;
    r(2, 2) = t * z * z + c;
    return r;
}

}  // namespace

TEST(Rotation, RotationFromAnglesIsRzRyRx) {
    // A yaw of pi/2 alone must turn the x axis onto y.
    Vec r = RotationFromAngles(math::vector3(0.0f, 0.0f, float(M_PI / 2)));
    Vec x = r * math::vector3(1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(x(0, 0), 0.0f, 1e-7);
    EXPECT_NEAR(x(1, 0), 1.0f, 1e-7);
    EXPECT_NEAR(x(2, 0), 0.0f, 1e-7);

    const float angles[][3] = {{0.3f, -0.2f, 2.5f}, {-0.7f, 0.7f, -3.0f}, {1.2f, 0.1f, 0.0f}};
    for (const auto& a : angles) {
        // The expected rotation is Rz Ry Rx, so roll applies first. TurnAboutZ on a plain triple
        // must match the RotationAboutZ product exactly, and RotationAboutZ must match a yaw-only
        // RotationFromAngles exactly.
        const Vec expected = Elementary(2, a[2]) * Elementary(1, a[1]) * Elementary(0, a[0]);
        const Vec got = RotationFromAngles(math::vector3(a[0], a[1], a[2]));
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 3; ++j) EXPECT_NEAR(got(i, j), expected(i, j), 1e-6);
        const Vec v = math::vector3(a[0], a[1], 0.5f);
        const V3 turned = TurnAboutZ(a[2], Get3(v));
        const Vec product = RotationAboutZ(a[2]) * v;
        EXPECT_EQ(turned.x, product(0, 0));
        EXPECT_EQ(turned.y, product(1, 0));
        EXPECT_EQ(turned.z, product(2, 0));
        const Vec z = RotationAboutZ(a[2]);
        const Vec zRef = RotationFromAngles(math::vector3(0.0f, 0.0f, a[2]));
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 3; ++j) EXPECT_EQ(z(i, j), zRef(i, j));
    }
}

TEST(Rotation, AxisAngleFromAngles) {
    // Zero angles give a zero angle and a zero axis, not some unit axis.
    auto zero = AxisAngleFromAngles(math::vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(zero[3], 0.0f);
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_EQ(zero[1], 0.0f);
    EXPECT_EQ(zero[2], 0.0f);

    // A pure yaw is a turn about the VRML y axis, also close to pi.
    for (float c : {0.001f, 0.5f, 1.5f, 2.9f, 3.1f, 3.14f}) {
        auto r = AxisAngleFromAngles(math::vector3(0.0f, 0.0f, c));
        // Even near pi the axis comes out as (0, 1, 0), and the angle equals the yaw within 1e-3.
        EXPECT_NEAR(r[3], c, 1e-3) << c;
        EXPECT_NEAR(r[0], 0.0f, 1e-3) << c;
        EXPECT_NEAR(r[1], 1.0f, 1e-3) << c;
        EXPECT_NEAR(r[2], 0.0f, 1e-3) << c;
    }

    // In general the value, turned back to model axes, rebuilds Rx Ry Rz.
    const float angles[][3] = {{0.3f, -0.2f, 2.5f},
                               {-0.7f, 0.7f, -3.0f},
                               {3.1f, 0.02f, 0.01f},
                               {0.0f, 3.13f, 0.0f},
                               {1.0f, 1.0f, 1.0f}};
    for (const auto& a : angles) {
        const auto r = AxisAngleFromAngles(math::vector3(a[0], a[1], a[2]));
        // Here the expected order is Rx Ry Rz, the reverse of the order RotationFromAngles uses.
        const Vec expected = Elementary(0, a[0]) * Elementary(1, a[1]) * Elementary(2, a[2]);
        // Components 1 and 2 are swapped back because the VRML y axis is the model's z axis; r[3]
        // is the angle.
        const Vec got = FromAxisAngle(r[0], r[2], r[1], r[3]);
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 3; ++j)
                EXPECT_NEAR(got(i, j), expected(i, j), 2e-3) << a[0] << " " << a[1] << " " << a[2];
    }
}
