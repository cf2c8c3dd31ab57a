/*
 * Checks that when any part of the vehicle's motion stops being finite, the next substep puts the
 * vehicle back at its start pose and the user gets exactly one message. Each case builds a fresh
 * rig with built-in parameters on flat ground, runs healthy substeps, then breaks one state value
 * twice in a row.
 */
#include "shell/vehicle_loop_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "model/motion_check.h"
#include "shell/model_substep.h"

namespace {

// Records each message text so the test can count them and search them.
struct Collecting : Notifier {
    std::vector<std::string> texts;
    void ShowMessage(const std::string& text, const std::string&, MessageIcon) override {
        texts.push_back(text);
    }
};

// A ready model on a flat square of ground, with the notifier set before any step so every message
// is collected.
struct Rig {
    Collecting told;
    VehicleModel model;
    StartPose pose{};
    VehicleLoopModel loop{model, pose};
    SubstepClock clock;
    Rig() {
        model.SetNotifier(&told);
        model.UseBuiltInParameters();
        model.PrepareModel();
        // Half the side of the square: the two triangles cover -500..500 in x and y at height 0.
        const float h = 500;
        model.ground().vertices = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
        model.ground().triangles = {{0, 1, 2}, {0, 2, 3}};
        model.ground().BuildIndex();
        model.PlaceVehicle(pose);
    }
    SubstepOutcome Step() { return RunSubstep(loop, clock, 0.004, 25, 0, -0.3f, nullptr, false); }
};

}  // namespace

// Roll and pitch can stay numbers while the rest of the motion has run away:
// the vehicle is put back at the start all the same, and the user told once.
TEST(VehicleLoopModel, DivergedMotionIsPlacedAtTheStartAndSaidOnce) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(VehicleState&)> breakIt;
    };
    // Each case leaves roll and pitch intact and breaks a different quantity: position, velocity,
    // yaw rate or a wheel's spin.
    const Case cases[] = {
        {"position", [&](VehicleState& s) { s.position(0, 0) = inf; }},
        {"velocity", [&](VehicleState& s) { s.velocity(1, 0) = nan; }},
        {"yaw rate", [&](VehicleState& s) { s.angularVelocity(2, 0) = -inf; }},
        {"wheel spin", [&](VehicleState& s) { s.wheels[2].spinRate = nan; }},
    };
    // A new Rig per case, so the once-only message flag starts unset each time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        // Fifty normal substeps first prove the rig does not reset on its own.
        for (int i = 0; i < 50; ++i) ASSERT_FALSE(rig.Step().placed);
        ASSERT_TRUE(rig.told.texts.empty());
        // The second round breaks the state again: it must still be placed, but no second message
        // may appear.
        for (int round = 0; round < 2; ++round) {
            c.breakIt(rig.model.state());
            const SubstepOutcome out = rig.Step();
            EXPECT_TRUE(out.placed);
            EXPECT_TRUE(out.diverged);
            EXPECT_TRUE(MotionIsFinite(rig.model.state()));
            // Placing restarts the clock: only the one substep of 0.004 s counts, not the 0.204 s
            // of all 51.
            EXPECT_NEAR(rig.clock.simTime, 0.004, 1e-12);
            EXPECT_NEAR(rig.model.state().position(0, 0), rig.pose.x, 1e-3);
        }
        ASSERT_EQ(rig.told.texts.size(), 1u);
        EXPECT_NE(rig.told.texts[0].find("put back at the start"), std::string::npos);
        EXPECT_NE(rig.told.texts[0].find(rig.model.parameters().vehicleName), std::string::npos);
    }
}
