/*
 * Checks that SceneBinding carries a VehicleModel's state into a loaded VRML world through a
 * NameIndexViewer, finding nodes by DEF name. Each test writes world text into its own mkdtemp
 * folder, loads it, binds a SceneBinding in the main or extra role, writes model state, calls the
 * binding's update or command methods and reads the fields back by node name. Model coordinates
 * arrive reordered: model (x, y, z) becomes carPos (y, z, x). The main role also copies the bound
 * car's Scale into GEO_SCALING, which the extra role leaves alone.
 */
#include "view/scene_binding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "model/rotation.h"
#include "model/state_index.h"
#include "model/vehicle_model.h"
#include "view/name_index_viewer.h"

namespace fs = std::filesystem;
using namespace state_index;

namespace {

// Car has every field the binding writes: the body pose, four wheel poses, DriverView and Scale;
// TrafficCone has only the body pose.
const char* kCarProto =
    "PROTO Car [ exposedField SFVec3f carPos 0 0 0 exposedField SFRotation carRot 0 1 0 0\n"
    "  exposedField SFVec3f RFPos 0 0 0 exposedField SFRotation RFRot 0 0 1 0\n"
    "  exposedField SFVec3f LFPos 0 0 0 exposedField SFRotation LFRot 0 0 1 0\n"
    "  exposedField SFVec3f RRPos 0 0 0 exposedField SFRotation RRRot 0 0 1 0\n"
    "  exposedField SFVec3f LRPos 0 0 0 exposedField SFRotation LRRot 0 0 1 0\n"
    "  exposedField SFBool DriverView FALSE exposedField SFFloat Scale 1 ] { Group {} }\n"
    "PROTO TrafficCone [ exposedField SFVec3f carPos 0 0 0 exposedField SFRotation carRot 0 1 0 0 ]"
    " { Group {} }\n";

// The names a generated world has: seven cars, the switch, suns, fog, traffic and cones.
std::string FullWorld() {
    std::string w = std::string("#VRML V2.0 utf8\n") + kCarProto +
                    "DEF ZAVOFog Fog { visibilityRange 0 }\n"
                    "DEF Sun1 PointLight { intensity 0.5 }\nDEF Sun2 PointLight { intensity 0.5 }\n"
                    "DEF Vehicles Group { children [ DEF Vehicle Switch { whichChoice 0 choice [\n";
    for (int i = 0; i < 7; ++i) {
        // Car i gets Scale i + 1, so the GEO_SCALING read back tells which car was bound.
        w += "DEF CAR" + std::to_string(i) + " Car { Scale " + std::to_string(i + 1) + " }\n";
    }
    // Traffic and cone switches start on the empty Group in choice 0; choice 1 holds the car or
    // cone the binding moves.
    w += "] }\n"
         "DEF Traffic0 Switch { whichChoice 0 choice [ Group {} DEF Traffic0CAR Car {} ] }\n"
         "DEF Traffic1 Switch { whichChoice 0 choice [ Group {} DEF Traffic1CAR Car {} ] }\n"
         "DEF Cone0 Switch { whichChoice 0 choice [ Group {} DEF TrafficCone0 TrafficCone {} ] }\n"
         "] }\n"
         "DEF Chase_View Viewpoint { position 10 2 0 }\n";
    return w;
}

class SceneBindingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zavo_binding_XXXXXX").string();
        // A fresh folder per test keeps tests in parallel processes apart; failure aborts, since
        // no world could be loaded.
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
        model_.UseBuiltInParameters();
        model_.PrepareModel();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Every Load writes over the same w.wrl, so a test can load a second world into the same
    // viewer.
    void Load(const std::string& text) {
        const std::string path = (dir_ / "w.wrl").string();
        std::ofstream(path, std::ios::binary) << text;
        viewer_.LoadWorld(path);
        viewer_.Pump();
    }
    std::vector<double> Values(const char* node, const char* field) {
        // A missing node or field gives an empty vector, which fails the comparisons.
        return viewer_.FieldValues(node, field).value_or(std::vector<double>{});
    }
    // Builds the expected rotation field from three angles with the same AxisAngleFromAngles
    // conversion, returning its four numbers.
    static std::vector<double> Rotation(float a0, float a1, float a2) {
        Vec v(3, 1);
        v(0, 0) = a0, v(1, 0) = a1, v(2, 0) = a2;
        const auto r = AxisAngleFromAngles(v);
        return {r[0], r[1], r[2], r[3]};
    }

    fs::path dir_;
    VehicleModel model_;
    NameIndexViewer viewer_;
};

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5) << i;
}

}  // namespace

TEST_F(SceneBindingTest, VehicleSixIsTheSeventhCarAndFollowsTheModel) {
    Load(FullWorld());
    SceneBinding main(viewer_, model_, SceneBinding::Role::MainView);
    // Zeroed first, so a 7 afterwards can only come from CAR6's Scale.
    model_.parameters().GEO_SCALING = 0;
    main.BindScene(6);
    EXPECT_TRUE(main.HasCar0());
    EXPECT_EQ(Values("Vehicle", "whichChoice"), std::vector<double>{6});
    EXPECT_EQ(Values("CAR6", "DriverView"), std::vector<double>{1});
    EXPECT_EQ(Values("CAR0", "DriverView"), std::vector<double>{0});
    EXPECT_FLOAT_EQ(model_.parameters().GEO_SCALING, 7.0f) << "Scale of CAR6";

    const float p[3] = {1, 2, 3}, o[3] = {0.1f, 0.2f, 0.3f};
    ASSERT_TRUE(model_.WriteVectorState(kPosition, p));
    ASSERT_TRUE(model_.WriteVectorState(kAngles, o));
    main.UpdateVehiclePose(6);
    // Position (1, 2, 3) lands as (2, 3, 1); CAR0 keeps its prototype default.
    ExpectNear(Values("CAR6", "carPos"), {2, 3, 1});
    // Pitch and roll swapped.
    ExpectNear(Values("CAR6", "carRot"), Rotation(0.2f, 0.1f, 0.3f));
    ExpectNear(Values("CAR0", "carPos"), {0, 0, 0});

    model_.parameters().GEO_SCALING = 2;
    ASSERT_TRUE(model_.WriteScalarState(Wheel(0, kWheelSuspensionDeflection), 0.1f));
    ASSERT_TRUE(model_.WriteScalarState(Wheel(3, kWheelSuspensionDeflection), -0.2f));
    ASSERT_TRUE(model_.WriteScalarState(Wheel(1, kWheelRotationAngle), 1.5f));
    ASSERT_TRUE(model_.WriteScalarState(Wheel(1, kWheelSteerAngle), 0.25f));
    // With GEO_SCALING 2, wheel 0's deflection 0.1 becomes RFPos height 0.05 and wheel 3's -0.2
    // becomes LRPos height -0.1.
    const auto h = SceneBinding::ScaledSuspension(model_);
    main.UpdateWheels(6, h);
    ExpectNear(Values("CAR6", "RFPos"), {0, 0.05, 0});
    ExpectNear(Values("CAR6", "LRPos"), {0, -0.1, 0});
    // Wheel 1 drives LFRot: its rotation angle and steer angle are the second and third of the
    // three angles.
    ExpectNear(Values("CAR6", "LFRot"), Rotation(0, 1.5f, 0.25f));

    // Selecting changes the shown car and the driver view and, in the main role, reloads
    // GEO_SCALING from CAR2's Scale, 3.
    main.SelectVehicle(2);
    EXPECT_EQ(Values("Vehicle", "whichChoice"), std::vector<double>{2});
    EXPECT_EQ(Values("CAR2", "DriverView"), std::vector<double>{1});
    EXPECT_FLOAT_EQ(model_.parameters().GEO_SCALING, 3.0f);

    main.ChaseCommand();
    EXPECT_EQ(viewer_.BoundViewpoint(), "Chase_View");
}

TEST_F(SceneBindingTest, ExtraViewIsReadyAfterBindingAndLeavesTheScale) {
    Load(FullWorld());
    SceneBinding extra(viewer_, model_, SceneBinding::Role::ExtraView);
    model_.parameters().GEO_SCALING = 0.5f;
    // Not ready until BindScene has run.
    EXPECT_FALSE(extra.Ready());
    extra.BindScene(1);
    EXPECT_TRUE(extra.Ready());
    // In the extra role neither binding nor selecting touches the scale, so 0.5 survives both
    // calls.
    EXPECT_FLOAT_EQ(model_.parameters().GEO_SCALING, 0.5f);
    extra.SelectVehicle(3);
    EXPECT_FLOAT_EQ(model_.parameters().GEO_SCALING, 0.5f);
    EXPECT_EQ(Values("Vehicle", "whichChoice"), std::vector<double>{3});
}

TEST_F(SceneBindingTest, WorldWithoutTheNamedNodesIsSkippedSilently) {
    Load("#VRML V2.0 utf8\nDEF Other Transform {}\n");
    SceneBinding main(viewer_, model_, SceneBinding::Role::MainView);
    model_.parameters().GEO_SCALING = 0;
    // With none of the named nodes, binding finds no car and leaves GEO_SCALING at 0.
    main.BindScene(0);
    EXPECT_FALSE(main.HasCar0());
    EXPECT_FLOAT_EQ(model_.parameters().GEO_SCALING, 0.0f);
    ASSERT_TRUE(model_.WriteScalarState(Wheel(0, kWheelSuspensionDeflection), 0.1f));
    const auto h = SceneBinding::ScaledSuspension(model_);
    // 0.1 over a scale of 0 is not finite; the calls below run with such heights and missing nodes
    // and change nothing.
    EXPECT_FALSE(std::isfinite(h[0])) << "scale 0 gives heights that are not finite";
    main.UpdateVehiclePose(0);
    main.UpdateWheels(0, h);
    main.UpdateTraffic();
    main.DriverCommand(0);
    main.ChaseCommand();
    main.SetSceneSettings(50, 10);
    // No Chase_View exists, so ChaseCommand binds no viewpoint.
    EXPECT_EQ(viewer_.BoundViewpoint(), "");

    // A car without Scale leaves GEO_SCALING alone.
    Load(std::string("#VRML V2.0 utf8\n") +
         "PROTO Bare [ exposedField SFVec3f carPos 0 0 0 ] { Group {} }\nDEF CAR0 Bare {}\n");
    main.BindScene(0);
    EXPECT_TRUE(main.HasCar0());
    EXPECT_FLOAT_EQ(model_.parameters().GEO_SCALING, 0.0f);
}

TEST_F(SceneBindingTest, TrafficAppearsOncePlacedAndSettingsReachSunsAndFog) {
    Load(FullWorld());
    SceneBinding main(viewer_, model_, SceneBinding::Role::MainView);
    // Settings given before BindScene are applied once it finds the suns and fog: 80 gives
    // intensity 0.8, and 100 becomes the fog's visibilityRange.
    main.SetSceneSettings(80, 100);
    main.BindScene(0);
    ExpectNear(Values("Sun1", "intensity"), {0.8});
    ExpectNear(Values("Sun2", "intensity"), {0.8});
    ExpectNear(Values("ZAVOFog", "visibilityRange"), {100});
    main.SetSceneSettings(20, 0);
    ExpectNear(Values("Sun1", "intensity"), {0.2});
    ExpectNear(Values("ZAVOFog", "visibilityRange"), {0});  // density 0: no fog

    main.UpdateTraffic();
    // Traffic whose state was never written stays on the empty choice.
    EXPECT_EQ(Values("Traffic0", "whichChoice"), std::vector<double>{0}) << "not placed yet";
    const float p[3] = {5, 6, 7}, o[3] = {0, 0, 1.0f};
    ASSERT_TRUE(model_.WriteVectorState(TrafficPosition(0), p));
    ASSERT_TRUE(model_.WriteVectorState(TrafficOrientation(0), o));
    ASSERT_TRUE(model_.WriteVectorState(ConePosition(0), p));
    // Traffic 0 now has a position and orientation, cone 0 a position only; both switch to choice
    // 1 and get the reordered position (6, 7, 5), while traffic 1 stays hidden.
    main.UpdateTraffic();
    EXPECT_EQ(Values("Traffic0", "whichChoice"), std::vector<double>{1});
    ExpectNear(Values("Traffic0CAR", "carPos"), {6, 7, 5});
    ExpectNear(Values("Traffic0CAR", "carRot"), Rotation(0, 0, 1.0f));
    EXPECT_EQ(Values("Traffic1", "whichChoice"), std::vector<double>{0});
    EXPECT_EQ(Values("Cone0", "whichChoice"), std::vector<double>{1});
    ExpectNear(Values("TrafficCone0", "carPos"), {6, 7, 5});
}
