// Arbitrary bytes as the simulator's settings file: every value read at
// start-up comes back in its range, and the view rectangles decode or are
// refused.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "shell/settings.h"
#include "temp_folder.h"

namespace {

const std::string& Folder() {
    // Made on first use and shared by every run in the process; MakeTempFolder removes it at exit.
    static const std::string folder = MakeTempFolder("zavo-settings-fuzz");
    return folder;
}

bool Within(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = Folder() + "/zavo.ini";
    {
        // The stream closes at the end of this block, so the whole input is on disk before
        // SettingsProfile opens the file; trunc drops the previous run's bytes.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    SettingsProfile profile(path);
    const StartupSettings s = ReadStartupSettings(profile);
    if (!Within(s.brightness, 0, kBrightnessMax) || !Within(s.density, 0, kDensityMax)) abort();
    if (!std::isfinite(s.timing.dt) || s.timing.dt < DtFromSetting(kDtSettingMin) ||
        s.timing.dt > DtFromSetting(kDtSettingMax))
        abort();
    if (!Within(s.timing.subsample, kSubsampleMin, kSubsampleMax) ||
        !Within(s.timing.subplug, kSubplugMin, kSubplugMax))
        abort();
    // One tick's simulated time stays within the longest timer period.
    if (s.timing.subsample > 1 && s.timing.subsample * s.timing.dt > kMaxTickSeconds + 1e-9)
        abort();
    if (!Within(s.nViews, 0, 10)) abort();
    if (s.sceneryPath.empty() || s.vehicleDefPath.empty()) abort();
    // The window position is checked only when one was read.
    if (s.window && (!Within(s.window->left, 0, 65535) || !Within(s.window->bottom, 0, 65535)))
        abort();
    // A view rectangle that decodes must have its left edge in signed 16-bit range; one that does
    // not decode, or is not stored, passes.
    for (int k = 0; k < s.nViews; ++k)
        if (auto bytes = profile.readBinary("View" + std::to_string(k)))
            if (auto r = DecodeSignedRect(*bytes); r && !Within(r->left, -32768, 32767)) abort();
    // What was read is written back unchanged.
    ShutdownSettings back;
    back.window = s.window;
    back.brightness = s.brightness;
    back.density = s.density;
    back.sceneryPath = s.sceneryPath;
    back.vehicleDefPath = s.vehicleDefPath;
    back.timing = s.timing;
    back.controller = s.controller;
    WriteShutdownSettings(profile, back);
    // Synced before a second profile opens the same file, so that profile reads what
    // WriteShutdownSettings wrote.
    profile.sync();
    SettingsProfile again(path);
    const StartupSettings t = ReadStartupSettings(again);
    // Only brightness, density and the two substep counts are compared after the round trip; dt,
    // the paths and the window are written back but not compared.
    if (t.brightness != s.brightness || t.density != s.density ||
        t.timing.subsample != s.timing.subsample || t.timing.subplug != s.timing.subplug)
        abort();
    return 0;
}
