/*
 * Adapts SDL's joystick layer to JoystickSource. Capabilities reads names and ids by index without
 * opening devices. ReadPosition opens a handle on first use and keeps it in open_ until the device
 * detaches, a new scan begins at device 0, or the object is destroyed. Every call fails when the
 * subsystem did not start.
 */
#include "shell/controller/sdl_joystick_source.h"

#include <SDL.h>

SdlJoystickSource::SdlJoystickSource() {
    // No SDL window exists, so joystick events must not wait for focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // initialised_ gates every later call, and the destructor's shutdown too.
    initialised_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
}

SdlJoystickSource::~SdlJoystickSource() {
    CloseAll();
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void SdlJoystickSource::CloseAll() {
    for (auto& [device, joystick] : open_) SDL_JoystickClose(joystick);
    open_.clear();
}

bool SdlJoystickSource::Capabilities(int device, JoystickCaps& caps) {
    if (!initialised_) return false;
    if (device == 0) {
        // A new scan: forget handles of devices that may have changed places.
        CloseAll();
        // Refreshes SDL's joystick state before the count and names are read.
        SDL_JoystickUpdate();
    }
    if (device < 0 || device >= SDL_NumJoysticks()) return false;
    const char* name = SDL_JoystickNameForIndex(device);
    caps.name = name ? name : "";
    caps.vendorId = SDL_JoystickGetDeviceVendor(device);
    caps.productId = SDL_JoystickGetDeviceProduct(device);
    return true;
}

bool SdlJoystickSource::ReadPosition(int device, JoystickPosition& pos) {
    if (!initialised_) return false;
    // Updating first makes the axes and buttons read below current.
    SDL_JoystickUpdate();
    auto it = open_.find(device);
    if (it == open_.end()) {
        if (device < 0 || device >= SDL_NumJoysticks()) return false;
        SDL_Joystick* joystick = SDL_JoystickOpen(device);
        if (!joystick) return false;
        it = open_.emplace(device, joystick).first;
    }
    SDL_Joystick* joystick = it->second;
    // A detached device is closed and forgotten, and false makes the Controller drop it and scan
    // again.
    if (!SDL_JoystickGetAttached(joystick)) {
        SDL_JoystickClose(joystick);
        open_.erase(it);
        return false;
    }
    auto axis = [joystick](int i) -> uint32_t {
        // A missing axis reads as the centre.
        if (i >= SDL_JoystickNumAxes(joystick)) return 32768;
        // -32768 becomes 0, 0 becomes 32768 and 32767 becomes 65535.
        return static_cast<uint32_t>(SDL_JoystickGetAxis(joystick, i) + 32768);
    };
    pos.x = axis(0);
    pos.y = axis(1);
    pos.r = axis(2);
    pos.buttons = 0;
    const int buttons = SDL_JoystickNumButtons(joystick);
    // The mask holds at most 32 buttons.
    for (int i = 0; i < buttons && i < 32; ++i) {
        if (SDL_JoystickGetButton(joystick, i)) pos.buttons |= 1u << i;
    }
    return true;
}
