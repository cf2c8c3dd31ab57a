/*
 * Wraps an SDL virtual joystick for tests: the constructor attaches a game-controller device with
 * three axes, four buttons and the given name and ids, then opens it. `Set` drives the axes and
 * buttons, and `Detach` (also run by the destructor) closes and removes the device. Failures are
 * reported with `EXPECT` rather than aborting the constructor.
 */
#pragma once

// A virtual joystick of SDL with chosen ids, driven by the tests.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

struct VirtualStick {
    int index = -1;
    SDL_Joystick* handle = nullptr;

    VirtualStick(const char* name, uint16_t vendor, uint16_t product) {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 3;
        desc.nbuttons = 4;
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = name;
        // Returns the new device index, or a negative value on failure.
        index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        handle = SDL_JoystickOpen(index);
        EXPECT_NE(handle, nullptr) << SDL_GetError();
    }
    ~VirtualStick() { Detach(); }
    void Detach() {
        if (!handle) return;
        // The instance id is read before closing, since the handle is no longer usable afterwards.
        const SDL_JoystickID id = SDL_JoystickInstanceID(handle);
        SDL_JoystickClose(handle);
        handle = nullptr;
        // Device indices can shift, so the device is found by instance id before it is detached.
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        }
        // Lets SDL process the detach before the next test looks at the devices.
        SDL_JoystickUpdate();
    }
    // Axis values in the controller's 0..65535 scale.
    void Set(uint32_t x, uint32_t y, uint32_t r, uint32_t buttons = 0) {
        // Subtracting 32768 maps 0..65535 onto -32768..32767: 0 becomes -32768, 32768 becomes 0,
        // and 65535 becomes 32767.
        SDL_JoystickSetVirtualAxis(handle, 0, static_cast<Sint16>(int(x) - 32768));
        SDL_JoystickSetVirtualAxis(handle, 1, static_cast<Sint16>(int(y) - 32768));
        SDL_JoystickSetVirtualAxis(handle, 2, static_cast<Sint16>(int(r) - 32768));
        // Bit i of `buttons` sets button i; bits above the fourth are ignored.
        for (int i = 0; i < 4; ++i) SDL_JoystickSetVirtualButton(handle, i, (buttons >> i) & 1);
    }
};
