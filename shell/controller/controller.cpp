/*
 * Turns device samples or held keys into a ControllerState on each tick. Read enumerates devices
 * through the JoystickSource whenever deviceNumber is -1. When no device is found it falls back to
 * the ramped keyboard steering; otherwise it maps one sample through MapPosition. Enumerate and
 * Choose keep entries_, selected_ and the state's deviceNumber and wheelFlag in step. A failed
 * read drops the device, so the next Read scans again.
 */
#include "shell/controller/controller.h"

#include <algorithm>

#include "shell/dialog_text.h"

#include <cstdio>

void MapPosition(const JoystickPosition& pos, bool wheel, ControllerState& state) {
    // x = 0 gives +1 and x = 65535 gives -1; the centre, 32768, gives about -0.00002.
    state.steerInput = 1.0 - static_cast<float>(2.0f * pos.x / 65535.0f);
    for (int i = 0; i < 4; ++i) state.buttons[i] = (pos.buttons >> i) & 1u;
    // Y and R map the same way without the inversion: 0 gives -1 and 65535 gives +1.
    const double y = static_cast<float>(2.0f * pos.y / 65535.0f) - 1.0;
    const double r = static_cast<float>(2.0f * pos.r / 65535.0f) - 1.0;
    if (wheel) {
        // The wheel's pedals subtract: R pressed fully (r = +1) with Y released (y = -1) gives +1,
        // the reverse gives -1, and both released gives 0.
        state.throttleBrake = (r + 1.0) * 0.5 - (y + 1.0) * 0.5;
    } else if (y > 0.2) {
        // A joystick's Y has a dead band of ±0.2 around the centre and reaches ±0.4 at its ends; y
        // = 0.6 gives 0.2.
        state.throttleBrake = (y - 0.2) * 0.5;
    } else if (y < -0.2) {
        state.throttleBrake = (y + 0.2) * 0.5;
    } else {
        state.throttleBrake = 0.0;
    }
}

Controller::Controller(JoystickSource& source, SavedName savedName, Message message)
    : source_(source), savedName_(std::move(savedName)), message_(std::move(message)) {}

std::string Controller::SelectedText() const {
    // With no selection (-1) or an index past the list, the text is empty.
    if (selected_ < 0 || selected_ >= static_cast<int>(entries_.size())) return {};
    return entries_[selected_].name;
}

void Controller::Enumerate(ControllerState& state) {
    entries_.clear();
    // The selection stays cleared unless a name matches below.
    selected_ = -1;
    for (int n = 0; n < kMaxControllers; ++n) {
        JoystickCaps caps;
        // Numbers are taken without gaps: the scan stops at the first number the source cannot
        // describe, so there are at most kMaxControllers entries.
        if (!source_.Capabilities(n, caps)) break;
        std::string name = caps.name.substr(0, 100);
        entries_.push_back({name, caps.productId});
        // Only the first device found is taken, and only when none was in use; a deviceNumber
        // already set is kept.
        if (state.deviceNumber == -1) {
            state.deviceNumber = n;
            state.wheelFlag = caps.productId == kWheelProductId;
            for (size_t k = 0; k < entries_.size(); ++k) {
                if (StartsWithNoCase(entries_[k].name, name)) {
                    selected_ = static_cast<int>(k);
                    break;
                }
            }
        }
    }
    // The saved name wins over the device taken during the scan. The search
    // starts at the second entry and wraps around, as a list search does.
    const std::string saved = savedName_ ? savedName_() : std::string();
    const int count = static_cast<int>(entries_.size());
    if (!saved.empty() && count > 0) {
        for (int i = 0; i < count; ++i) {
            // With three entries the order tried is 1, 2, 0.
            const int k = (i + 1) % count;
            if (StartsWithNoCase(entries_[k].name, saved)) {
                state.deviceNumber = k;
                state.wheelFlag = entries_[k].productId == kWheelProductId;
                selected_ = k;
                break;
            }
        }
    }
    if (listChanged_) listChanged_();
}

void Controller::Choose(ControllerState& state, int index) {
    // An index outside the list leaves the state and the selection unchanged.
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    selected_ = index;
    state.deviceNumber = index;
    state.wheelFlag = entries_[index].productId == kWheelProductId;
}

double Controller::RampKeyboardSteer() {
    const double target = (keyboard_.left ? 1.0 : 0.0) - (keyboard_.right ? 1.0 : 0.0);
    // After a long gap between reads the steering moves by at most 0.25 s worth, which is 0.125
    // outward. Clearing the time keeps a second call without SetKeyboard from moving it again.
    const double dt = std::clamp(keyboardElapsed_, 0.0, 0.25);
    keyboardElapsed_ = 0;
    // Away from the centre slowly; towards it (release, or the other key) quickly.
    const bool outward =
        target != 0 && (keyboardSteer_ == 0 || (target > 0) == (keyboardSteer_ > 0));
    const double step = (outward ? kKeySteerRate : kKeyCentreRate) * dt;
    // With the opposite key pressed, the steering first returns to 0 at the centre rate and only
    // then moves outward. Holding left for 0.1 s from 0 gives 0.05.
    const double goal = outward ? target : 0.0;
    if (keyboardSteer_ < goal)
        keyboardSteer_ = std::min(goal, keyboardSteer_ + step);
    else
        keyboardSteer_ = std::max(goal, keyboardSteer_ - step);
    return keyboardSteer_;
}

void Controller::Read(ControllerState& state) {
    state.steerInput = 0.0;
    state.throttleBrake = 0.0;
    // The outputs are cleared on every read, so a lost device leaves zero inputs for that tick.
    usingKeyboard_ = false;
    if (state.deviceNumber == -1) Enumerate(state);
    // A deviceNumber still at -1 after Enumerate means no device was found.
    if (state.deviceNumber < 0) {
        // No device: the keyboard drives, with the reach of a full joystick.
        usingKeyboard_ = true;
        state.steerInput = RampKeyboardSteer();
        // Up gives -0.4 and down +0.4, the values a joystick's Y reaches at its ends.
        state.throttleBrake = (keyboard_.down ? 0.4 : 0.0) - (keyboard_.up ? 0.4 : 0.0);
        state.buttons[ControllerState::kReverseButton] = keyboard_.reverse ? 1 : 0;
        state.buttons[ControllerState::kResetButton] = keyboard_.reset ? 1 : 0;
        return;
    }
    JoystickPosition pos;
    if (!source_.ReadPosition(state.deviceNumber, pos)) {
        const int device = state.deviceNumber;
        const bool wheel = state.wheelFlag;
        // Dropping the device makes the next Read enumerate again.
        state.deviceNumber = -1;
        // The message appears once per Controller, however many times a device is lost.
        if (!lostShown_) {
            lostShown_ = true;
            char text[64];
            std::snprintf(text, sizeof text, "JoyID = %i  Wheel=%i", device, wheel ? 1 : 0);
            if (message_) message_(text, "Joystick");
        }
        return;
    }
    MapPosition(pos, state.wheelFlag, state);
}
