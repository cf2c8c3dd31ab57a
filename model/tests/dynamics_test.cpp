// Behaviour of the vehicle on simple grounds: settling, driving, braking,
// turning, leaving the world, the attitude limit, and the inputs through slots.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "dynamics_stages.h"
#include "state_index.h"
#include "test_support.h"
#include "vehicle_model.h"

using namespace state_index;

namespace {

constexpr float kDt = 0.004f;

// A horizontal square of half-size halfSize at height h, as two upward triangles.
void AddSquare(GroundStore& g, float halfSize, float h, float centreX = 0, float centreY = 0) {
    const int32_t base = static_cast<int32_t>(g.vertices.size());
    // Stored as (u, w, height) = (model Y, model X, Z), counter-clockwise in (u, w).
    const float u0 = centreY - halfSize, u1 = centreY + halfSize;
    const float w0 = centreX - halfSize, w1 = centreX + halfSize;
    g.vertices.push_back({u0, w0, h});
    g.vertices.push_back({u1, w0, h});
    g.vertices.push_back({u1, w1, h});
    g.vertices.push_back({u0, w1, h});
    g.triangles.push_back({base, base + 1, base + 2});
    g.triangles.push_back({base, base + 2, base + 3});
    g.BuildIndex();
}

struct Vehicle {
    std::unique_ptr<VehicleModel> model = std::make_unique<VehicleModel>();
    int reverse = 0;

    explicit Vehicle(float groundHalfSize = 5000, float groundHeight = 0, StartPose pose = {}) {
        model->UseBuiltInParameters();
        model->PrepareModel();
        if (groundHalfSize > 0) AddSquare(model->ground(), groundHalfSize, groundHeight);
        model->PlaceVehicle(pose);
    }
    VehicleState& s() { return model->state(); }
    void Run(float seconds, float steering, float pedal) {
        const int steps = static_cast<int>(std::lround(seconds / kDt));
        for (int i = 0; i < steps; ++i) model->StepDynamics(kDt, steering, pedal, &reverse);
    }
    float Speed() { return math::norm(s().velocity); }
    bool AllFinite() {
        const VehicleState& c = s();
        for (const Vec* v : {&c.position, &c.velocity, &c.angles, &c.angularVelocity})
            for (unsigned k = 0; k < 3; ++k)
                if (!std::isfinite((*v)(k, 0))) return false;
        for (const WheelState& w : c.wheels)
            if (!std::isfinite(w.spinRate) || !std::isfinite(w.suspensionDeflection)) return false;
        return true;
    }
};

}  // namespace

TEST(Dynamics, AtRestOnFlatGroundSettlesOnItsSuspension) {
    Vehicle v;
    EXPECT_NEAR(v.s().position(2, 0), 0.15f, 1e-6);
    for (const WheelState& w : v.s().wheels) EXPECT_NEAR(w.suspensionDeflection, 0.0f, 1e-6);

    v.Run(60, 0, 0);
    const VehicleParameters& p = v.model->parameters();
    const float quarterWeight = p.M * p.GRAVITY / 4;
    for (const WheelState& w : v.s().wheels) {
        EXPECT_NEAR(w.suspensionForce(2, 0), quarterWeight, 0.02f * quarterWeight);
        EXPECT_GT(w.tireDeflection, 0.0f);
    }
    EXPECT_NEAR(v.s().angles(0, 0), 0.0f, 1e-3);
    EXPECT_NEAR(v.s().angles(1, 0), 0.0f, 1e-3);
    EXPECT_NEAR(v.s().position(0, 0), 0.0f, 0.01f);
    EXPECT_NEAR(v.s().position(1, 0), 0.0f, 0.01f);
    EXPECT_LT(v.Speed(), 0.01f);
    EXPECT_EQ(v.s().gearNumber, 0);
}

TEST(Dynamics, FullThrottleThenBrakeToAStop) {
    Vehicle v;
    v.Run(1, 0, 0);
    v.Run(0.1f, 0, -1);
    EXPECT_EQ(v.s().gearNumber, 1);
    EXPECT_EQ(v.s().gear, 1.0f);
    EXPECT_EQ(v.s().throttle, 1.0f);

    v.Run(10, 0, -1);
    const float speed = v.Speed();
    EXPECT_GT(v.s().velocity(0, 0), 5.0f);  // forward
    EXPECT_NEAR(v.s().velocity(1, 0), 0.0f, 0.05f * speed);
    EXPECT_GT(v.s().position(0, 0), 10.0f);
    EXPECT_TRUE(v.AllFinite());

    // Above 3 m/s in gear 1 the drive is constant power: F v = 75 MAX_SPEED T.
    const VehicleParameters& p = v.model->parameters();
    const float stepSpeed = v.s().engineSpeed / 100;
    ASSERT_GT(stepSpeed, 3.0f);
    const float drive = v.s().driveTorqueCommand + stepSpeed * p.ROLLING_RESISTANCE +
                        stepSpeed * stepSpeed * p.AERODYNAMIC_DRAG;
    EXPECT_NEAR(drive * stepSpeed, 75 * p.MAX_SPEED, 1e-3f * 75 * p.MAX_SPEED);

    v.Run(15, 0, 1);
    EXPECT_LT(v.Speed(), 0.2f);
    EXPECT_EQ(v.s().gearNumber, 0);
    EXPECT_EQ(v.s().brake, 1.0f);
    EXPECT_TRUE(v.AllFinite());
}

TEST(Dynamics, SteadySteeringGivesATurnOfThatSignWithASettledYawRate) {
    for (float steer : {0.2f, -0.2f}) {
        Vehicle v;
        v.Run(1, 0, 0);
        v.Run(6, steer, -0.3f);
        std::vector<float> rates;
        for (int i = 0; i < 250; ++i) {
            v.Run(kDt, steer, -0.3f);
            rates.push_back(v.s().angleRates(2, 0));
        }
        const float mean = std::accumulate(rates.begin(), rates.end(), 0.0f) / rates.size();
        float spread = 0;
        for (float r : rates) spread = std::fmax(spread, std::fabs(r - mean));
        EXPECT_GT(mean * steer, 0.0f) << steer;
        EXPECT_GT(std::fabs(mean), 0.05f) << steer;
        EXPECT_LT(spread, 0.05f * std::fabs(mean)) << steer;
        EXPECT_TRUE(v.AllFinite());
    }
}

TEST(Dynamics, DrivingOffTheWorldContinuesAtHeightZero) {
    Vehicle onPlane;
    onPlane.Run(5, 0, 0);
    const float restHeight = onPlane.s().position(2, 0);

    Vehicle v(20);  // ground only from -20 to 20
    v.Run(2, 0, 0);
    for (int i = 0; i < 100 && v.s().position(0, 0) < 60; ++i) v.Run(0.5f, 0, -0.5f);
    ASSERT_GT(v.s().position(0, 0), 60.0f);
    v.Run(5, 0, 1);  // brake and settle beyond the edge
    EXPECT_NEAR(v.s().position(2, 0), restHeight, 0.02f);
    EXPECT_NEAR(v.s().angles(1, 0), 0.0f, 0.01f);
    for (const WheelState& w : v.s().wheels) EXPECT_EQ(w.groundHeight, 0.0f);
}

TEST(Dynamics, RollAndPitchAreHeldAtThreeQuartersOfARadian) {
    Vehicle v;
    v.s().angles(0, 0) = 1.2f;
    v.s().angles(1, 0) = -0.9f;
    v.model->StepDynamics(kDt, 0, 0, nullptr);
    EXPECT_EQ(v.s().angles(0, 0), 0.75f);
    EXPECT_EQ(v.s().angles(1, 0), -0.75f);

    v.s().angles(0, 0) = 0.0f;
    v.s().angularVelocity(1, 0) = 1000.0f;
    v.model->StepDynamics(kDt, 0, 0, nullptr);
    EXPECT_EQ(v.s().angles(1, 0), 0.75f);
}

TEST(Dynamics, ThrottleSlotPointedOutsideDrivesTheVehicle) {
    Vehicle v;
    v.Run(1, 0, 0);
    const StateRef ref = StateIndexTable::Process().Lookup(kThrottle);
    ASSERT_EQ(ref.kind, StateKind::Scalar);
    float plugin = 1.0f;
    *ref.scalarSlot = &plugin;
    v.Run(3, 0, 0);  // no pedal: the model's own throttle is 0
    EXPECT_EQ(v.s().throttle, 0.0f);
    EXPECT_EQ(plugin, 1.0f);
    EXPECT_EQ(v.s().gearNumber, 1);
    EXPECT_GT(v.s().velocity(0, 0), 2.0f);
    *ref.scalarSlot = ref.ownScalar;

    // An extra suspension force from outside lifts that corner.
    Vehicle w;
    w.Run(3, 0, 0);
    const float before = w.s().wheels[0].suspensionDeflection;
    const StateRef extra = w.model->stateTable().Lookup(WheelVector(0, kWheelExtraSuspensionForce));
    Vec push = math::vector3(0.0f, 0.0f, 2000.0f);
    *extra.vectorSlot = &push;
    w.Run(3, 0, 0);
    EXPECT_LT(w.s().wheels[0].suspensionDeflection, before - 0.02f);
    EXPECT_LT(w.s().angles(0, 0), 0.0f);  // the right side (wheel 0) rises
    *extra.vectorSlot = extra.ownVector;
}

TEST(Dynamics, StepOfNoLengthChangesNothing) {
    Vehicle v;
    v.Run(1, 0, 0);
    const std::string before = v.model->LogRowText();
    for (float dt : {0.0f, -0.004f, std::nanf("")}) v.model->StepDynamics(dt, 0.5f, -1, nullptr);
    EXPECT_EQ(v.model->LogRowText(), before);
    EXPECT_TRUE(v.AllFinite());
}

TEST(DriveInputs, SteeringIsRateLimitedClampedAndSplit) {
    Vehicle v;
    for (int i = 0; i < 50; ++i) v.model->StepDynamics(0.01f, 0.5f, 0, nullptr);
    EXPECT_NEAR(v.s().steeringAngle, 0.5f, 1e-5);
    v.model->StepDynamics(0.01f, 0.5f, 0, nullptr);
    EXPECT_EQ(v.s().steeringAngle, 0.5f);
    EXPECT_GT(v.s().wheels[1].steerAngle, v.s().wheels[0].steerAngle);
    EXPECT_GT(v.s().wheels[0].steerAngle, 0.0f);
    EXPECT_EQ(v.s().wheels[2].steerAngle, 0.0f);
    for (int i = 0; i < 100; ++i) v.model->StepDynamics(0.01f, 1.0f, 0, nullptr);
    EXPECT_EQ(v.s().steeringAngle, 0.6545f);

    Vehicle straight;
    straight.model->StepDynamics(0.01f, 0, 0, nullptr);
    const float toe = straight.model->parameters().TOE_IN;
    EXPECT_FLOAT_EQ(straight.s().wheels[0].steerAngle, toe);
    EXPECT_FLOAT_EQ(straight.s().wheels[1].steerAngle, -toe);
}

TEST(DriveInputs, PedalGearAndDriveTorque) {
    struct Case {
        const char* what;
        float pedal;
        int reverse;
        float speed;
        int gearBefore;
        float throttle, brake;
        int gear;
    } cases[] = {
        {"light throttle keeps neutral", -0.05f, 0, 0, 0, 0.05f, 0, 0},
        {"throttle selects gear 1", -0.2f, 0, 0, 0, 0.2f, 0, 1},
        {"brake above 1 m/s keeps the gear", 0.5f, 0, 2, 1, 0, 0.5f, 1},
        {"brake below 1 m/s selects neutral", 0.5f, 0, 0.5f, 1, 0, 0.5f, 0},
        {"reverse", 0.3f, 1, 0, 0, 0.06f, 0, -1},
        {"reverse with throttle above 0.1 is forward", 0.6f, 1, 0, 0, 0.12f, 0, 1},
        {"full throttle above 3 m/s: constant power", -1, 0, 12, 1, 1, 0, 1},
        {"rolling backward in neutral: resistances oppose the travel", 0, 0, -2, 0, 0, 0, 0},
        {"reversing: resistances oppose the travel", 0.3f, 1, -5, -1, 0.06f, 0, -1},
    };
    for (const Case& c : cases) {
        Vehicle v;
        v.s().gearNumber = c.gearBefore;
        v.s().gear = float(c.gearBefore);
        v.s().velocity(0, 0) = c.speed;
        v.reverse = c.reverse;
        v.model->StepDynamics(kDt, 0, c.pedal, &v.reverse);
        EXPECT_FLOAT_EQ(v.s().throttle, c.throttle) << c.what;
        EXPECT_FLOAT_EQ(v.s().brake, c.brake) << c.what;
        EXPECT_EQ(v.s().gearNumber, c.gear) << c.what;
        EXPECT_EQ(v.s().gear, float(c.gear)) << c.what;
        const VehicleParameters& p = v.model->parameters();
        const float speed = std::fabs(c.speed);
        float f = c.gear != 0 ? p.MAX_SPEED * c.throttle * (25.0f / c.gear) : 0;
        if (speed > 3 * std::fabs(c.gear)) f = f / (speed / (3 * std::fabs(c.gear)));
        const float resistance = speed * p.ROLLING_RESISTANCE + speed * speed * p.AERODYNAMIC_DRAG;
        f += c.speed < 0 ? resistance : -resistance;
        EXPECT_NEAR(v.s().driveTorqueCommand, f, 1e-3f * (1 + std::fabs(f))) << c.what;
        EXPECT_FLOAT_EQ(v.s().engineSpeed, speed * 100) << c.what;
        EXPECT_EQ(v.s().wheels[2].driveTorque, 0.0f) << c.what;
    }
}

TEST(TireForces, SpinningWheelAtRestAndSidewaysSlideStayFinite) {
    Vehicle spin;
    spin.Run(2, 0, 0);
    spin.s().wheels[0].spinRate = 100;  // V = 1 at rest
    spin.Run(0.5f, 0, 0);
    EXPECT_TRUE(spin.AllFinite());

    Vehicle slide;
    slide.Run(2, 0, 0);
    slide.s().velocity(1, 0) = 7.0f;  // u = 0 with no roll: H = 0
    slide.Run(0.5f, 0, 0);
    EXPECT_TRUE(slide.AllFinite());
    EXPECT_LT(std::fabs(slide.s().velocity(1, 0)), 7.0f);
}

TEST(TireForces, FastWheelUnderDriveLosesOnePercent) {
    Vehicle v;
    StageModel m{v.model->parameters(), v.s(), v.model->slots()};
    WheelState& w = v.s().wheels[0];
    w.spinInertia = 1;
    w.driveTorque = 1000;
    w.brakeTorque = 0;
    w.spinRate = 800;
    UpdateWheelSpin(m, 0, V3{}, kDt);
    EXPECT_FLOAT_EQ(w.spinRate, 800 * 0.99f);
    w.driveTorque = -1000;  // braking follows the normal integration
    w.angularAcceleration = 0;
    UpdateWheelSpin(m, 0, V3{}, kDt);
    EXPECT_FLOAT_EQ(w.spinRate, 792 + kDt * (0 - 1000) / 2);
}

TEST(Placement, PutsTheVehicleAtRestAtTheStartPose) {
    Vehicle v(5000, 3.0f);
    v.Run(1, 0.3f, -1);
    v.s().angles(0, 0) = 0.4f;
    v.s().simulationTime = 12;
    const StartPose pose{10, -4, 1.2f};
    v.model->PlaceVehicle(pose);
    const VehicleState& s = v.s();
    EXPECT_EQ(s.position(0, 0), 10.0f);
    EXPECT_EQ(s.position(1, 0), -4.0f);
    EXPECT_FLOAT_EQ(s.position(2, 0), 3.15f);
    EXPECT_EQ(s.angles(0, 0), 0.0f);
    EXPECT_EQ(s.angles(1, 0), 0.0f);
    EXPECT_EQ(s.angles(2, 0), 1.2f);
    EXPECT_EQ(math::norm(s.velocity), 0.0f);
    EXPECT_EQ(math::norm(s.angularVelocity), 0.0f);
    EXPECT_EQ(s.gearNumber, 0);
    EXPECT_EQ(s.simulationTime, 0.0f);
    for (const WheelState& w : s.wheels) {
        EXPECT_EQ(w.spinRate, 0.0f);
        EXPECT_EQ(w.rotationAngle, 0.0f);
        EXPECT_NEAR(w.suspensionDeflection, 0.0f, 1e-6);
        EXPECT_EQ(w.lowSpeedLongitudinal, 0.0f);
    }
    EXPECT_EQ(s.throttle, 1.0f);  // inputs are left as they are

    Vehicle empty(0);
    EXPECT_FLOAT_EQ(empty.s().position(2, 0), 0.15f);
}

TEST(RunLog, RowHasTwentyThreeValuesInOrder) {
    Vehicle v;
    v.s().simulationTime = 1.23456f;
    v.s().position = math::vector3(1.0f, -2.0f, 0.0005f);
    v.s().wheels[3].suspensionForce(2, 0) = 1962.1234f;
    v.s().wheels[1].steerAngle = -0.0004f;
    const std::string row = v.model->LogRowText();
    EXPECT_EQ(row.substr(0, 36), " 1.235, 1.000, -2.000, 0.001, 0.000,");
    EXPECT_EQ(row.substr(row.size() - 12), " 1962.123,\r\n");
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), 23);
    EXPECT_NE(row.find(" -0.000,"), std::string::npos);  // steer of wheel 1, as printf

    TempDir dir;
    const std::string path = dir.File("log.csv");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    v.model->WriteLogRow();  // no file: nothing
    v.model->SetRunLog(f);
    v.model->WriteLogRow();
    v.model->WriteLogRow();
    v.model->SetRunLog(nullptr);
    std::fclose(f);
    EXPECT_EQ(ReadBytes(path), row + row);
}

TEST(RoadMeasures, ForwardSpeedLateralAccelerationAndRoad) {
    Vehicle v;
    v.s().velocity = math::vector3(3.0f, 4.0f, 0.0f);
    v.s().angles(2, 0) = float(M_PI / 2);
    v.s().wheels[0].headingTireForce = math::vector3(0.0f, 800.0f, 0.0f);
    v.s().wheels[3].headingTireForce = math::vector3(0.0f, 800.0f, 0.0f);
    v.s().roadLateral = 9;
    v.model->UpdateRoadMeasures();
    EXPECT_NEAR(v.s().forwardSpeed, 4.0f, 1e-5);
    // The tires accelerate the body and the four unsprung masses.
    EXPECT_FLOAT_EQ(v.s().lateralAcceleration, 1600.0f / (800.0f + 4 * 40.0f));
    EXPECT_EQ(v.s().roadLateral, 9.0f);  // no road: unchanged
}

TEST(RoadCourse, NewStartPoseIsReportedToTheListener) {
    TempDir dir;
    const std::string world =
        "#VRML V2.0 utf8\n# Start: 1.5 -2 90\n"
        "Transform { children [ DEF ROAD_A Shape { geometry IndexedFaceSet { coord "
        "Coordinate { point [\n0 0 0,\n1 0 0,\n0 0 2,\n1 0 2\n] } } } ] }\n";
    const std::string path = dir.Write("road.wrl", world);
    Vehicle v;
    StartPose pose{7, 7, 7};
    int calls = 0;
    v.model->SetStartPoseListener([&](const StartPose& p) {
        ++calls;
        EXPECT_EQ(&p, &pose);
    });
    v.model->ReadRoadCourse(path, pose);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pose.x, 1.5f);
    EXPECT_EQ(pose.y, -2.0f);
    EXPECT_FLOAT_EQ(pose.yaw, 1.5707964f);
    EXPECT_EQ(v.model->road().Count(), 4u);

    const std::string noRoad = dir.Write("plain.wrl", "#VRML V2.0 utf8\n# Start: 3 3 0\n");
    v.model->ReadRoadCourse(noRoad, pose);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pose.x, 1.5f);
}

TEST(Dynamics, LiftedWheelsCarryNoForceAndTheBumpStopHolds) {
    Vehicle v;
    v.Run(3, 0, 0);
    v.s().position(2, 0) += 2.0f;  // every tire off the ground
    v.model->StepDynamics(kDt, 0, 0, nullptr);
    v.model->StepDynamics(kDt, 0, 0, nullptr);
    for (const WheelState& w : v.s().wheels) {
        EXPECT_EQ(w.tireDeflection, 0.0f);
        EXPECT_EQ(w.tireForce(2, 0), 0.0f);
        EXPECT_EQ(w.headingTireForce(0, 0), 0.0f);
        EXPECT_EQ(w.headingTireForce(1, 0), 0.0f);
    }

    // A strut at its limit and still moving up stops there and passes the tire load.
    Vehicle bump;
    WheelState& w = bump.s().wheels[2];
    const float maxDeflection = bump.model->parameters().MAX_SUSPENSION_DEFL;
    w.suspensionDeflection = maxDeflection + 0.01f;
    w.suspensionDeflectionRate = 1.0f;
    w.unsprungAcceleration = 50.0f;
    w.tireDeflection = 0.1f;
    w.tireDeflectionRate = -0.1f;  // minus the previous deflection: no rate
    w.suspensionForce = Vec(3, 1);
    StepContext step;
    step.dt = kDt;
    UpdateVerticalWheelDynamics({bump.model->parameters(), bump.s(), bump.model->slots()}, step);
    EXPECT_EQ(w.suspensionDeflection, maxDeflection);
    EXPECT_EQ(w.suspensionDeflectionRate, 0.0f);
    EXPECT_FLOAT_EQ(w.tireForce(2, 0), w.tireSpringConstant * 0.1f);
    EXPECT_FLOAT_EQ(w.suspensionForce(2, 0),
                    w.suspensionSpringConstant * maxDeflection + w.tireForce(2, 0));
}

TEST(Dynamics, ABodySunkBelowTheGroundIsPushedBackUp) {
    // After a hard landing the anchors can end up under the surface; the tires
    // then push harder, they do not let go (the distance to the ground is signed).
    for (const float sink : {0.5f, 1.0f, 1.5f}) {
        Vehicle v;
        v.Run(2, 0, 0);
        const float rest = v.s().position(2, 0);
        v.s().position(2, 0) -= sink;
        v.Run(10, 0, 0);
        ASSERT_TRUE(v.AllFinite()) << sink;
        EXPECT_NEAR(v.s().position(2, 0), rest, 0.05f) << sink;
    }
}

TEST(Dynamics, OnASlopeItRollsDownhillUnlessBraked) {
    Vehicle v(0);
    GroundStore& g = v.model->ground();
    // z = 0.05 X over a large square.
    const float l = 500;
    g.vertices = {{-l, -l, -0.05f * l}, {l, -l, -0.05f * l}, {l, l, 0.05f * l}, {-l, l, 0.05f * l}};
    g.triangles = {{0, 1, 2}, {0, 2, 3}};
    g.BuildIndex();
    v.model->PlaceVehicle({});
    v.Run(10, 0, 1);
    const float x = v.s().position(0, 0);
    EXPECT_LT(v.Speed(), 0.3f);                                  // the viscous brake lets it creep
    EXPECT_NEAR(v.s().angles(1, 0), -std::atan(0.05f), 0.005f);  // nose up (pitch is nose-down)
    v.Run(10, 0, 0);  // released in neutral: it rolls down (towards -X)
    EXPECT_LT(v.s().velocity(0, 0), -1.0f);
    EXPECT_LT(v.s().position(0, 0), x - 5.0f);
    EXPECT_TRUE(v.AllFinite());
}

TEST(Dynamics, FixtureWorldFileGroundAndStartPose) {
    // A 100 m plateau at height 2 with both windings, a road and a start line.
    TempDir dir;
    const std::string world =
        "#VRML V2.0 utf8\n# Start: 5 -3 90\n"
        "Transform { translation 0 2 0 children [\n"
        "Shape { geometry IndexedFaceSet { coord Coordinate { point [\n"
        "-50 0 -50,\n-50 0 50,\n50 0 50,\n50 0 -50\n]\n}\ncoordIndex [\n"
        "0, 1, 2, -1,\n0, 2, 3, -1,\n0, 2, 1, -1,\n0, 3, 2, -1\n] } }\n] }\n"
        "Transform { children [ DEF ROAD_A Shape { geometry IndexedFaceSet { coord "
        "Coordinate { point [\n-3 2 -40,\n3 2 -40,\n-3 2 0,\n3 2 0,\n-3 2 40,\n3 2 40,\n"
        "-3 2 45,\n3 2 45\n] } coordIndex [\n0, 1, 2, -1\n] } } ] }\n";
    const std::string path = dir.Write("plateau.wrl", world);
    Vehicle v(0);
    v.model->ReadSceneryGround(path);
    ASSERT_GT(v.model->ground().triangles.size(), 0u);
    StartPose pose;
    v.model->ReadRoadCourse(path, pose);
    EXPECT_EQ(pose.x, 5.0f);
    EXPECT_FLOAT_EQ(pose.yaw, 1.5707964f);
    v.model->PlaceVehicle(pose);
    EXPECT_FLOAT_EQ(v.s().position(2, 0), 2.15f);
    v.Run(5, 0, 0);
    EXPECT_NEAR(v.s().angles(0, 0), 0.0f, 1e-3);
    for (const WheelState& w : v.s().wheels) EXPECT_NEAR(w.groundHeight, 2.0f, 1e-5);
    v.model->UpdateRoadMeasures();
    EXPECT_TRUE(std::isfinite(v.s().roadLateral));
    EXPECT_TRUE(std::isfinite(v.s().roadHeading));
}

namespace {

// A plane rising along X with the given grade (height = grade * X), the vehicle
// placed on it at the origin, facing +X (uphill for a positive grade).
Vehicle OnGrade(float grade, float settleOnBrake) {
    Vehicle v(0);
    GroundStore& g = v.model->ground();
    const float l = 500;
    g.vertices = {{-l, -l, -grade * l}, {l, -l, -grade * l}, {l, l, grade * l}, {-l, l, grade * l}};
    g.triangles = {{0, 1, 2}, {0, 2, 3}};
    g.BuildIndex();
    v.model->PlaceVehicle({});
    v.Run(settleOnBrake, 0, 1);
    return v;
}

}  // namespace

TEST(Dynamics, ADrivenWheelPushesTheWayItTurnsOnASlope) {
    // Full throttle from standstill on a 25 % grade: the front wheels spin up
    // while the car first rolls back, and must still pull it up the hill.
    for (const float settle : {0.0f, 2.0f}) {
        Vehicle v = OnGrade(0.25f, settle);
        const float x0 = v.s().position(0, 0);
        float lowest = x0;
        for (int i = 0; i < 60; ++i) {
            v.Run(0.1f, 0, -1);
            lowest = std::fmin(lowest, v.s().position(0, 0));
            ASSERT_TRUE(v.AllFinite()) << i;
        }
        EXPECT_GT(v.s().velocity(0, 0), 2.0f) << "climbing, " << settle;
        EXPECT_GT(v.s().position(0, 0), x0 + 5.0f) << settle;
        EXPECT_GT(lowest, x0 - 1.0f) << "it rolls back at most a little, " << settle;
    }

    // Reversing down a 15 % grade, then the forward throttle or the brake: both
    // slow the descent (a forward-spinning wheel on a car rolling backwards).
    struct Case {
        const char* what;
        int reverse;
        float pedal;
    } cases[] = {{"forward throttle", 0, -1.0f}, {"brake", 0, 1.0f}};
    for (const Case& c : cases) {
        Vehicle v = OnGrade(0.15f, 2);
        v.reverse = 1;
        v.Run(3, 0, 0.4f);  // reverse gear, throttle 0.08
        v.reverse = 0;
        v.Run(1.5f, 0, 0);  // coast down
        const float backwards = -v.s().velocity(0, 0);
        ASSERT_GT(backwards, 2.0f) << c.what;
        v.reverse = c.reverse;
        float fastest = backwards;
        for (int i = 0; i < 30; ++i) {
            v.Run(0.1f, 0, c.pedal);
            fastest = std::fmax(fastest, -v.s().velocity(0, 0));
            ASSERT_TRUE(v.AllFinite()) << c.what;
        }
        EXPECT_LT(fastest, backwards + 1.0f) << c.what;
        EXPECT_LT(-v.s().velocity(0, 0), 0.5f) << c.what << ": stopped or climbing";
    }

    // Facing down a 15 % grade, a standing start in reverse: the wheels turn
    // backwards while the car would roll forwards, and they hold it and back it
    // up the hill.
    Vehicle down = OnGrade(-0.15f, 2);
    down.reverse = 1;
    float forwardMost = 0;
    for (int i = 0; i < 50; ++i) {
        down.Run(0.1f, 0, 0.4f);
        forwardMost = std::fmax(forwardMost, down.s().velocity(0, 0));
        ASSERT_TRUE(down.AllFinite()) << i;
    }
    EXPECT_LT(forwardMost, 1.0f);
    EXPECT_LT(down.s().velocity(0, 0), -1.0f) << "backing up the hill";
    EXPECT_LT(down.s().position(0, 0), -2.0f);
}

TEST(Dynamics, AtTheAttitudeLimitTheRateIntoItStops) {
    // A body spun up against the roll and pitch limits is held there without
    // its rates growing on; the body rates follow the angle rates left.
    Vehicle v;
    v.Run(1, 0, 0);
    v.s().angles(0, 0) = 0.74f;
    v.s().angles(1, 0) = -0.74f;
    v.s().angularVelocity = math::vector3(20.0f, -20.0f, 0.5f);
    v.s().angleRates = math::vector3(0.0f, 0.0f, 0.0f);
    v.model->StepDynamics(kDt, 0, 0, nullptr);
    EXPECT_EQ(v.s().angles(0, 0), 0.75f);
    EXPECT_EQ(v.s().angles(1, 0), -0.75f);
    EXPECT_EQ(v.s().angleRates(0, 0), 0.0f);
    EXPECT_EQ(v.s().angleRates(1, 0), 0.0f);
    // E(roll, pitch) omega with the angles from before the step.
    const Vec& w = v.s().angularVelocity;
    const float sr = std::sin(0.74f), cr = std::cos(0.74f);
    const float tp = std::tan(-0.74f), cp = std::cos(-0.74f);
    EXPECT_NEAR(w(0, 0) + sr * tp * w(1, 0) + cr * tp * w(2, 0), 0.0f, 1e-3f);
    EXPECT_NEAR(cr * w(1, 0) - sr * w(2, 0), 0.0f, 1e-3f);
    EXPECT_NEAR(sr / cp * w(1, 0) + cr / cp * w(2, 0), v.s().angleRates(2, 0), 1e-3f);
    EXPECT_GT(std::fabs(v.s().angleRates(2, 0)), 1.0f) << "the yaw rate is kept";

    // Turning back from the limit is left alone.
    Vehicle back;
    back.Run(1, 0, 0);
    back.s().angles(0, 0) = 0.7501f;
    back.s().angularVelocity = math::vector3(-2.0f, 0.0f, 0.0f);
    back.s().angleRates = math::vector3(3.0f, 0.0f, 0.0f);
    back.model->StepDynamics(kDt, 0, 0, nullptr);
    EXPECT_EQ(back.s().angles(0, 0), 0.75f);
    EXPECT_LT(back.s().angleRates(0, 0), -1.5f);
    EXPECT_LT(back.s().angularVelocity(0, 0), -1.5f);

    // Held against the limit for a while by a large moment, the rates stay small.
    Vehicle held;
    held.Run(1, 0, 0);
    for (int i = 0; i < 500; ++i) {
        held.s().angularVelocity(0, 0) += 2.0f;  // a roll moment of about 170 kN m
        held.model->StepDynamics(kDt, 0, 0, nullptr);
    }
    EXPECT_EQ(held.s().angles(0, 0), 0.75f);
    EXPECT_LT(std::fabs(held.s().angularVelocity(0, 0)), 10.0f);
    EXPECT_TRUE(held.AllFinite());
}

TEST(Dynamics, OffTheWorldsEdgeNoGroundIsInvented) {
    // A world of ground at -5 m: past its edge there is no ground, and the car
    // falls instead of being thrown up by a plane at 0 above its wheels.
    RecordingNotifier told;
    Vehicle v(20, -5);
    v.model->SetNotifier(&told);
    v.model->PlaceVehicle({});
    v.Run(2, 0, 0);
    const float start = v.s().position(2, 0);
    float highest = start;
    for (int i = 0; i < 40 && v.s().position(0, 0) < 30; ++i) {
        v.Run(0.25f, 0, -0.5f);
        highest = std::fmax(highest, v.s().position(2, 0));
    }
    ASSERT_GT(v.s().position(0, 0), 30.0f);
    v.Run(2, 0, 0);
    EXPECT_LT(highest, start + 0.2f);
    EXPECT_LT(v.s().position(2, 0), start - 10.0f);
    EXPECT_FALSE(v.model->FellOffWorld());
    EXPECT_TRUE(told.messages.empty());

    // Falling on, 100 m below the lowest ground it has fallen off for good, once.
    v.Run(6, 0, 0);
    EXPECT_TRUE(v.model->FellOffWorld());
    ASSERT_EQ(told.messages.size(), 1u);
    EXPECT_NE(told.messages[0].text.find("fell off the world"), std::string::npos);
    v.model->PlaceVehicle({});
    EXPECT_FALSE(v.model->FellOffWorld());
    v.model->SetNotifier(nullptr);
}
