#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/controller_state.h"

// What the controller needs to know about one numbered device.
struct JoystickCaps {
    std::string name;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
};

// One sample: axes scaled to 0..65535 and the button mask.
struct JoystickPosition {
    uint32_t x = 32768, y = 32768, r = 32768;
    uint32_t buttons = 0;
};

// A source of numbered devices (the SDL one in practice).
class JoystickSource {
  public:
    virtual ~JoystickSource() = default;
    virtual bool Capabilities(int device, JoystickCaps& caps) = 0;
    virtual bool ReadPosition(int device, JoystickPosition& pos) = 0;
};

// Keys held on the keyboard; they drive the car when no controller is in use.
struct KeyboardDrive {
    bool left = false, right = false, up = false, down = false;
    bool reverse = false, reset = false;
};

struct ControllerEntry {
    std::string name;
    uint16_t productId = 0;
};

// Product id of the steering wheel with pedals.
constexpr uint16_t kWheelProductId = 46677;
constexpr int kMaxControllers = 10;

// The controller read of every tick: enumerates when no device is in use,
// prefers the saved "Controller" name, maps the axes into ControllerState.
class Controller {
  public:
    using SavedName = std::function<std::string()>;
    using Message = std::function<void(const std::string& text, const std::string& caption)>;

    Controller(JoystickSource& source, SavedName savedName, Message message);

    // Refreshes the state; enumerates first when no device is in use.
    void Read(ControllerState& state);
    // Fills the list and picks a device; the start-up and Read use it.
    void Enumerate(ControllerState& state);
    // The user picked list entry `index`.
    void Choose(ControllerState& state, int index);

    // The keys held now and the wall time since the previous read: the keyboard's
    // steering moves towards the held side at kKeySteerRate per second (full lock
    // after 2 s) and back towards the centre at kKeyCentreRate.
    void SetKeyboard(const KeyboardDrive& keys, double elapsedSeconds) {
        keyboard_ = keys;
        keyboardElapsed_ = elapsedSeconds;
    }
    static constexpr double kKeySteerRate = 0.5, kKeyCentreRate = 2.5;
    // True when the last read took its inputs from the keyboard.
    bool UsingKeyboard() const { return usingKeyboard_; }

    const std::vector<ControllerEntry>& Entries() const { return entries_; }
    int Selected() const { return selected_; }
    // Text of the selected entry, empty when none ("Controller" setting).
    std::string SelectedText() const;
    // Called whenever the list was filled again.
    void OnListChanged(std::function<void()> cb) { listChanged_ = std::move(cb); }

  private:
    double RampKeyboardSteer();

    JoystickSource& source_;
    SavedName savedName_;
    Message message_;
    std::vector<ControllerEntry> entries_;
    int selected_ = -1;
    bool lostShown_ = false;
    KeyboardDrive keyboard_;
    double keyboardElapsed_ = 0;
    double keyboardSteer_ = 0;
    bool usingKeyboard_ = false;
    std::function<void()> listChanged_;
};

// The pure axis mapping of one sample.
void MapPosition(const JoystickPosition& pos, bool wheel, ControllerState& state);
