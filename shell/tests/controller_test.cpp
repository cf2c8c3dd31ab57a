// Drives the real controller code path through SDL's virtual joysticks.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/controller/controller.h"
#include "shell/controller/sdl_joystick_source.h"
#include "shell/tests/virtual_joystick.h"

namespace {

// Each test gets a new SDL joystick source and a Controller built on it; the first lambda hands
// the controller the remembered device name in `saved`, and the second collects every message as
// "caption: text". Tests set `saved` before a Read and inspect `messages` after it.
class ControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The dummy video driver is set before the source is created, so SDL can start without a
        // display; if it cannot, the assertion prints SDL's own error.
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        source = std::make_unique<SdlJoystickSource>();
        ASSERT_TRUE(source->Available()) << SDL_GetError();
        controller = std::make_unique<Controller>(
            *source, [this] { return saved; },
            [this](const std::string& text, const std::string& caption) {
                messages.push_back(caption + ": " + text);
            });
    }
    // The controller is built on `*source`, so it is destroyed first and never outlives the
    // source.
    void TearDown() override {
        controller.reset();
        source.reset();
    }

    std::unique_ptr<SdlJoystickSource> source;
    std::unique_ptr<Controller> controller;
    std::string saved;
    std::vector<std::string> messages;
    // The same state is passed to every Read in a test, so fields a read does not set keep their
    // earlier values.
    ControllerState state;
};

TEST_F(ControllerTest, JoystickAxesMapToSteeringAndDemand) {
    VirtualStick stick("Test Pad", 0x045E, 0x028E);
    struct Case {
        uint32_t x, y;
        double steer, demand;
    } cases[] = {
        {0, 32768, 1.0, 0.0},       {65535, 32768, -1.0, 0.0}, {32767, 32768, 0.0000153, 0.0},
        {32768, 16384, 0.0, -0.15}, {32768, 26300, 0.0, 0.0},  {32768, 39300, 0.0, 0.0},
        {32768, 0, 0.0, -0.4},      {32768, 65535, 0.0, 0.4},
    };
    // Axes run from 0 to 65535 with 32768 as the centre. X is inverted: 0 gives full steer +1 and
    // 65535 gives -1. Y at 26300 and 39300 still gives zero demand, while 16384 gives -0.15 and
    // the two ends give -0.4 and +0.4. The third axis stays centred.
    for (const Case& c : cases) {
        stick.Set(c.x, c.y, 32768);
        controller->Read(state);
        ASSERT_EQ(state.deviceNumber, stick.index);
        EXPECT_FALSE(state.wheelFlag);
        EXPECT_NEAR(state.steerInput, c.steer, 1e-4) << c.x;
        EXPECT_NEAR(state.throttleBrake, c.demand, 1e-3) << c.y;
    }
    // The last argument is a button mask: 0b0101 presses buttons 0 and 2.
    stick.Set(32768, 32768, 32768, 0b0101);
    controller->Read(state);
    EXPECT_EQ(state.buttons[0], 1);
    EXPECT_EQ(state.buttons[1], 0);
    EXPECT_EQ(state.buttons[2], 1);
    EXPECT_EQ(state.buttons[3], 0);
    EXPECT_FALSE(controller->UsingKeyboard());
}

TEST_F(ControllerTest, WheelIsRecognisedByProductIdAndMapsPedals) {
    VirtualStick wheel("Racing Wheel", 0x06F8, kWheelProductId);
    struct Case {
        uint32_t y, r;
        double demand;
    } cases[] = {{65535, 65535, 0.0}, {0, 65535, 1.0}, {65535, 0, -1.0}};
    // With the wheel, both pedals at 65535 give zero demand. Y at 0 gives +1, and R at 0 gives -1.
    for (const Case& c : cases) {
        wheel.Set(32768, c.y, c.r);
        controller->Read(state);
        ASSERT_TRUE(state.wheelFlag);
        EXPECT_NEAR(state.throttleBrake, c.demand, 1e-4);
    }
}

TEST_F(ControllerTest, SavedNamePicksTheSecondDevice) {
    VirtualStick first("Alpha Stick", 0x1111, 0x0001);
    VirtualStick second("Racing Wheel", 0x06F8, kWheelProductId);
    // Lower-case "racing" still selects "Racing Wheel", the second device enumerated.
    saved = "racing";
    controller->Read(state);
    EXPECT_EQ(state.deviceNumber, second.index);
    EXPECT_TRUE(state.wheelFlag);
    ASSERT_EQ(controller->Entries().size(), 2u);
    EXPECT_EQ(controller->Entries()[0].name, "Alpha Stick");
    EXPECT_EQ(controller->SelectedText(), "Racing Wheel");

    // A name that matches nothing keeps the first device of the scan.
    state = ControllerState{};
    saved = "Nothing Like It";
    controller->Read(state);
    EXPECT_EQ(state.deviceNumber, first.index);
    EXPECT_EQ(controller->SelectedText(), "Alpha Stick");

    // The user's choice in the list.
    controller->Choose(state, 1);
    EXPECT_EQ(state.deviceNumber, 1);
    EXPECT_TRUE(state.wheelFlag);
}

TEST_F(ControllerTest, LostDeviceIsReportedOnceAndTakenUpAgain) {
    auto stick = std::make_unique<VirtualStick>("Test Pad", 0x045E, 0x028E);
    stick->Set(32768, 32768, 32768, 0b0001);
    controller->Read(state);
    ASSERT_EQ(state.deviceNumber, 0);
    stick.reset();

    // When the device is gone, the read reports it once through the message callback and sets
    // deviceNumber to -1.
    controller->Read(state);  // the read fails: message, no device
    EXPECT_EQ(state.deviceNumber, -1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Joystick: JoyID = 0  Wheel=0");
    EXPECT_EQ(state.buttons[0], 1) << "buttons keep the last good read";

    // The read after a failure enumerates again; with no device left, the controller falls back to
    // the keyboard.
    controller->Read(state);  // enumerates, nothing there: keyboard
    EXPECT_TRUE(controller->UsingKeyboard());
    EXPECT_TRUE(controller->Entries().empty());

    stick = std::make_unique<VirtualStick>("Test Pad", 0x045E, 0x028E);
    stick->Set(0, 32768, 32768);
    controller->Read(state);
    EXPECT_EQ(state.deviceNumber, 0);
    EXPECT_NEAR(state.steerInput, 1.0, 1e-6);
    stick.reset();
    controller->Read(state);
    controller->Read(state);
    EXPECT_EQ(messages.size(), 1u) << "the message shows once per run";
}

// Steering under the keys moves 0.5 per second towards the held side and 2.5 per second back to
// the centre. Up gives a demand of -0.4, and down with reverse gives +0.4 and sets button 0.
TEST_F(ControllerTest, KeyboardDrivesWithoutController) {
    KeyboardDrive keys;
    keys.left = true;
    keys.up = true;
    // Steering ramps towards the held side, 25 reads a second.
    auto hold = [&](const KeyboardDrive& k, double seconds) {
        // Rounds seconds × 25 to a whole number of 0.04 s reads, for example 0.96 s → 24 reads.
        for (int i = 0; i < static_cast<int>(seconds * 25 + 0.5); ++i) {
            controller->SetKeyboard(k, 0.04);
            controller->Read(state);
        }
    };
    hold(keys, 0.04);
    EXPECT_EQ(state.deviceNumber, -1);
    EXPECT_TRUE(controller->UsingKeyboard());
    EXPECT_NEAR(state.steerInput, 0.02, 1e-12);
    EXPECT_DOUBLE_EQ(state.throttleBrake, -0.4);
    hold(keys, 0.96);
    EXPECT_NEAR(state.steerInput, 0.5, 1e-9) << "half lock after a second";
    hold(keys, 2);
    EXPECT_DOUBLE_EQ(state.steerInput, 1.0) << "full lock, no further";
    // Released: back to the centre within 0.4 s, not past it.
    hold({}, 0.2);
    EXPECT_NEAR(state.steerInput, 0.5, 1e-9);
    hold({}, 0.4);
    EXPECT_DOUBLE_EQ(state.steerInput, 0.0);
    // A long gap between reads (a stall) moves it by at most a quarter second's worth.
    controller->SetKeyboard(keys, 10.0);
    controller->Read(state);
    EXPECT_NEAR(state.steerInput, 0.125, 1e-9);
    keys = {};
    keys.right = true;
    keys.down = true;
    keys.reverse = true;
    hold(keys, 0.04);
    // From 0.125, one 0.04 s read at the 2.5 per second return rate moves 0.1, giving 0.025.
    EXPECT_NEAR(state.steerInput, 0.025, 1e-9) << "through the centre at the return rate";
    hold(keys, 4);
    EXPECT_DOUBLE_EQ(state.steerInput, -1.0);
    EXPECT_DOUBLE_EQ(state.throttleBrake, 0.4);
    EXPECT_EQ(state.buttons[0], 1);
    EXPECT_TRUE(messages.empty());
}

}  // namespace
