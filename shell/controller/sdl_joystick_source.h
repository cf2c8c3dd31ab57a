#pragma once

#include <map>

#include "shell/controller/controller.h"

struct _SDL_Joystick;

// Numbered devices from SDL's joystick layer. Device number = SDL joystick
// index; axes 0, 1 and 2 are X, Y and R, rescaled from -32768..32767 to 0..65535.
class SdlJoystickSource : public JoystickSource {
  public:
    SdlJoystickSource();
    ~SdlJoystickSource() override;
    SdlJoystickSource(const SdlJoystickSource&) = delete;
    SdlJoystickSource& operator=(const SdlJoystickSource&) = delete;

    bool Available() const { return initialised_; }
    bool Capabilities(int device, JoystickCaps& caps) override;
    bool ReadPosition(int device, JoystickPosition& pos) override;

  private:
    void CloseAll();
    bool initialised_ = false;
    std::map<int, _SDL_Joystick*> open_;
};
