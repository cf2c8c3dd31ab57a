/*
 * Checks SceneBindingView against a real NameIndexViewer and VehicleModel loaded from a small VRML
 * world. The Bound fixture writes the world to a temporary file and pumps the viewer until loading
 * ends. BindScene must run before the view reports a car. The tests follow model values into the
 * chosen Car node's fields and the car's Scale back into the model.
 */
#include "shell/scene_binding_view.h"

#include <gtest/gtest.h>

#include "model/vehicle_model.h"
#include "shell/tests/temp_dir.h"
#include "view/name_index_viewer.h"

namespace {

// The Car PROTO declares the fields the view writes; CAR0 and CAR1 carry different Scale values,
// so a test can tell which car was read.
const char kWorld[] =
    "#VRML V2.0 utf8\n"
    "PROTO Car [ exposedField SFVec3f carPos 0 0 0 exposedField SFRotation carRot 0 1 0 0\n"
    "  exposedField SFVec3f RFPos 0 0 0 exposedField SFRotation RFRot 0 0 1 0\n"
    "  exposedField SFVec3f LFPos 0 0 0 exposedField SFRotation LFRot 0 0 1 0\n"
    "  exposedField SFVec3f RRPos 0 0 0 exposedField SFRotation RRRot 0 0 1 0\n"
    "  exposedField SFVec3f LRPos 0 0 0 exposedField SFRotation LRRot 0 0 1 0\n"
    "  exposedField SFBool DriverView FALSE exposedField SFFloat Scale 1 ] { Group { } }\n"
    "DEF Vehicles Group { children [ DEF Vehicle Switch { whichChoice 0 choice [\n"
    "  DEF CAR0 Car { Scale 0.5 } DEF CAR1 Car { Scale 2 } ] } ] }\n";

struct Bound {
    TempDir dir;
    NameIndexViewer viewer;
    VehicleModel model;
    SceneBinding binding{viewer, model, SceneBinding::Role::MainView};
    SceneBindingView view{binding};

    explicit Bound(const std::string& text) {
        model.PrepareModel();
        WriteFileBytes(dir.file("w.wrl"), text);
        viewer.LoadWorld(dir.file("w.wrl"));
        // Drains the viewer's pending work so the world is fully loaded before any test binds it.
        while (viewer.Pump()) {
        }
    }
};

}  // namespace

TEST(SceneBindingView, DrivesTheChosenCarOfTheBinding) {
    Bound b(kWorld);
    EXPECT_FALSE(b.view.hasCar0());
    b.binding.BindScene(1);
    EXPECT_TRUE(b.view.hasCar0());
    EXPECT_EQ(b.model.parameters().GEO_SCALING, 2.0f);
    // Zeroing the scale first shows that readScale(0) writes CAR0's 0.5 rather than keeping the
    // bound car's 2.
    b.model.parameters().GEO_SCALING = 0;
    b.view.readScale(0);
    EXPECT_EQ(b.model.parameters().GEO_SCALING, 0.5f);

    const float values[3] = {1, 2, 3};
    b.model.WriteVectorState(1001, values);
    b.view.updateVehiclePose(1);
    // Model (X, Y, Z) is VRML (Y, Z, X).
    EXPECT_EQ(b.viewer.FieldValues("CAR1", "carPos"), (std::vector<double>{2, 3, 1}));
    const float s[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    b.view.updateWheels(s, 1);
    auto lf = b.viewer.FieldValues("CAR1", "LFPos");
    ASSERT_TRUE(lf.has_value());
    EXPECT_NEAR((*lf)[1], 0.2, 1e-6);  // wheel 1 is the left front
}

TEST(SceneBindingView, WorldWithoutCar0NeverBinds) {
    Bound b("#VRML V2.0 utf8\nDEF CAR1 Transform { }\n");
    b.binding.BindScene(0);
    EXPECT_FALSE(b.view.hasCar0());
}
