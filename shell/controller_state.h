#pragma once

// Driver inputs of one tick, refreshed by the controller read and handed to the
// dynamics step by the simulation loop.
struct ControllerState {
    double steerInput = 0.0;        // +1 with the X axis at its minimum, -1 at its maximum
    double throttleBrake = 0.0;     // combined drive demand
    int buttons[4] = {0, 0, 0, 0};  // buttons 1..4: [0] reverse switch, [2] reset
    int deviceNumber = -1;          // joystick in use, 0..9; -1 when none
    bool wheelFlag = false;         // the device in use is the steering wheel

    static constexpr int kReverseButton = 0;
    static constexpr int kResetButton = 2;
};
