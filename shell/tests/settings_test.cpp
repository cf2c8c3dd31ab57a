/*
 * Covers the settings layer as a whole. ReadStartupSettings fills a StartupSettings from a
 * SettingsProfile: it falls back to defaults, brings values into their ranges, and writes a few
 * start-up values back at once. WriteShutdownSettings stores the remaining values, and reading
 * them back must give them again after the documented conversions. Separate cases cover the dt and
 * rectangle converters, FitToScreens, the choice of profile path, and a profile pointed at a pipe.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "shell/tests/temp_dir.h"

TEST(Settings, CleanProfileGivesDefaultsAndWritesStartupValuesBack) {
    TempDir dir;
    const std::string ini = dir.file("zavo.ini");
    StartupSettings s;
    {
        SettingsProfile profile(ini);
        // The profile is closed before `again` opens the file, so the start-up write-backs must
        // reach disk without an explicit sync.
        s = ReadStartupSettings(profile);
    }
    EXPECT_EQ(s.welcome, 2);
    EXPECT_FALSE(s.window.has_value());
    EXPECT_EQ(s.brightness, 50);
    EXPECT_EQ(s.density, 0);
    EXPECT_FALSE(s.engineSound);
    EXPECT_DOUBLE_EQ(s.timing.dt, 0.004);
    EXPECT_EQ(s.timing.subsample, 10);
    EXPECT_EQ(s.timing.subplug, 10);
    EXPECT_EQ(s.nViews, 0);
    EXPECT_EQ(s.controller, "");
    EXPECT_NE(s.sceneryPath.find("/MyScenes/scene.wrl"), std::string::npos);
    EXPECT_NE(s.vehicleDefPath.find("/MyScenes/Vehicle.def"), std::string::npos);

    // The start-up write-backs are on disk at once.
    SettingsProfile again(ini);
    EXPECT_EQ(again.readInt("Welcome", 0), 1);
    EXPECT_EQ(again.readString("VRML Scene").value_or(""), s.sceneryPath);
    EXPECT_EQ(again.readString("VehicleDef").value_or(""), s.vehicleDefPath);
    // Everything else waits for shut-down.
    EXPECT_FALSE(again.readString("dt").has_value());
    // A second start sees the stored Welcome of 1 rather than the first-start value 2.
    EXPECT_EQ(ReadStartupSettings(again).welcome, 1);
}

TEST(Settings, ShutdownValuesRoundTrip) {
    TempDir dir;
    const std::string ini = dir.file("zavo.ini");
    ShutdownSettings out;
    out.window = WindowRect{10, 20, 810, 620};
    out.vehicleIndex = 2;
    out.vehicleDefPath = "/data/cars/a,b.def";  // a comma must survive the INI file
    out.brightness = 70;
    out.density = 300;
    out.sceneryPath = "/data/worlds/my scene.wrl";
    out.engineSoundConnected = true;
    out.timing = {0.0029, 12, 25};
    out.controller = "Wheel X";
    // The stored view keys count from 0, so View1 holds the second rectangle and View3 does not
    // exist.
    out.views = {{1, 2, 301, 202}, {-10, -5, 100, 100}, {0, 0, 640, 480}};
    {
        SettingsProfile profile(ini);
        WriteShutdownSettings(profile, out);
    }
    SettingsProfile profile(ini);
    const StartupSettings in = ReadStartupSettings(profile);
    ASSERT_TRUE(in.window.has_value());
    EXPECT_EQ(in.window->left, 10);
    EXPECT_EQ(in.window->bottom, 620);
    EXPECT_EQ(in.brightness, 70);
    EXPECT_EQ(in.density, 300);
    EXPECT_TRUE(in.engineSound);
    EXPECT_EQ(in.sceneryPath, out.sceneryPath);
    EXPECT_EQ(in.vehicleDefPath, out.vehicleDefPath);
    // 0.0029 s is stored as truncate(28.999...) = 28.
    EXPECT_EQ(profile.readInt("dt", 0), 28);
    // The stored 28 is read back as 0.0028 s.
    EXPECT_DOUBLE_EQ(in.timing.dt, 0.0028);
    EXPECT_EQ(in.timing.subsample, 12);
    EXPECT_EQ(in.timing.subplug, 25);
    EXPECT_EQ(in.controller, "Wheel X");
    EXPECT_EQ(in.nViews, 3);
    EXPECT_EQ(profile.readInt("Vehicle", -5), 2);
    // World reads -1 although this test never sets it.
    EXPECT_EQ(profile.readInt("World", 0), -1);
    // Views are stored as binary blocks. DecodeSignedRect keeps negative coordinates such as -10.
    auto v1 = DecodeSignedRect(profile.readBinary("View1").value_or(std::vector<uint8_t>{}));
    ASSERT_TRUE(v1.has_value());
    EXPECT_EQ(v1->left, -10);
    EXPECT_EQ(v1->top, -5);
    EXPECT_FALSE(profile.readBinary("View3").has_value());
}

// The stored integer is dt in units of 0.1 ms, so 40 means 0.004 s. Writing back truncates: 29
// becomes 0.0029, which is 28.999... in double, and so 28. A stored 1 survives as 1.
TEST(Settings, StoredValuesAreConverted) {
    struct Case {
        int stored;
        double dt;
        int writtenBack;
    };
    for (const Case& c : {Case{40, 0.004, 40}, Case{29, 0.0029, 28}, Case{1, 0.0001, 1}}) {
        EXPECT_DOUBLE_EQ(DtFromSetting(c.stored), c.dt) << c.stored;
        EXPECT_EQ(DtToSetting(DtFromSetting(c.stored)), c.writtenBack) << c.stored;
    }

    // A window 10 pixels off the left screen edge restarts at 0.
    const auto w = DecodeMainWindowRect(EncodeRect({-10, 65001 - 65536, 500, 400}));
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->left, 0);
    EXPECT_EQ(w->top, 0);
    EXPECT_EQ(w->right, 500);
    // A three-byte block is too short to hold a rectangle, so decoding gives nothing.
    EXPECT_FALSE(DecodeMainWindowRect({1, 2, 3}).has_value());
}

TEST(Settings, UnusableStoredValuesFallBackToDefaults) {
    TempDir dir;
    const std::string ini = dir.file("zavo.ini");
    // The non-numeric dt falls back to its default and subsample 7 is kept. nViews 42 is capped at
    // 10, and "short" cannot be decoded as a window.
    WriteFileBytes(ini, "[General]\ndt=abc\nsubsample=7\nnViews=42\nWindow=short\nWelcome=0\n");
    SettingsProfile profile(ini);
    const StartupSettings s = ReadStartupSettings(profile);
    EXPECT_DOUBLE_EQ(s.timing.dt, 0.004);
    EXPECT_EQ(s.timing.subsample, 7);
    EXPECT_EQ(s.nViews, 10);  // the view table has ten slots
    EXPECT_FALSE(s.window.has_value());
    EXPECT_EQ(s.welcome, 0);
    EXPECT_EQ(profile.readInt("Welcome", 1), 0) << "the user's 0 is kept";

    // A stored zero dt also falls back to 0.004.
    WriteFileBytes(ini, "[General]\ndt=0\n");
    SettingsProfile zero(ini);
    EXPECT_DOUBLE_EQ(ReadStartupSettings(zero).timing.dt, 0.004);
}

// The cases expect dt between 0.001 and 0.1 s, with negative values taking the default. Subsample
// is limited so that dt times subsample stays at 0.2 s: 0.1 × 2 and 0.004 × 50. Subplug lies in
// 1..10000, brightness in 0..100, density in 0..500, and vehicle in -1..9.
TEST(Settings, StoredValuesAreBroughtIntoTheirRanges) {
    TempDir dir;
    const std::string ini = dir.file("zavo.ini");
    const struct {
        const char* text;
        double dt;
        int subsample, subplug, brightness, density, vehicle;
    } cases[] = {
        {"subsample=50000000\nsubplug=-3\ndt=99999\n", 0.1, 2, 1, 50, 0, -1},
        {"subsample=50000000\n", 0.004, 50, 10, 50, 0, -1},
        {"subsample=-5\nsubplug=0\ndt=-40\nBrightness=400\nDensity=-1\nVehicle=2\n", 0.004, 1, 1,
         100, 0, 2},
        {"dt=1\nsubplug=99999999\nDensity=9999\nVehicle=77\n", 0.001, 10, 10000, 50, 500, 9},
        {"Vehicle=-9\nBrightness=-2\n", 0.004, 10, 10, 0, 0, -1},
    };
    for (const auto& c : cases) {
        WriteFileBytes(ini, std::string("[General]\n") + c.text);
        SettingsProfile profile(ini);
        const StartupSettings s = ReadStartupSettings(profile);
        EXPECT_DOUBLE_EQ(s.timing.dt, c.dt) << c.text;
        EXPECT_EQ(s.timing.subsample, c.subsample) << c.text;
        EXPECT_EQ(s.timing.subplug, c.subplug) << c.text;
        EXPECT_EQ(s.brightness, c.brightness) << c.text;
        EXPECT_EQ(s.density, c.density) << c.text;
        EXPECT_EQ(s.vehicleIndex, c.vehicle) << c.text;
    }
}

TEST(Settings, SavedWindowsAreFittedOntoTheScreens) {
    const std::vector<WindowRect> screens = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
    const struct {
        WindowRect saved, fitted;
    } cases[] = {
        {{100, 100, 900, 700}, {100, 100, 900, 700}},        // fits: unchanged
        {{0, 0, 65535, 65535}, {0, 0, 1920, 1080}},          // all-0xFF block
        {{-5000, -5000, -4200, -4400}, {0, 0, 800, 600}},    // off every screen
        {{3000, 900, 3800, 1500}, {2400, 424, 3200, 1024}},  // mostly on the second
        {{500, 500, 510, 505}, {500, 500, 820, 740}},        // too small to use
        {{1800, 10, 2100, 300}, {1920, 10, 2240, 300}},      // onto the one it most covers
    };
    for (const auto& c : cases) {
        // 320 × 240 is the smallest usable size. In the last case 1800..2100 covers 120 px of the
        // first screen and 180 px of the second, so the window moves to 1920, and its 300 px width
        // grows to 320.
        const WindowRect r = FitToScreens(c.saved, screens, 320, 240);
        EXPECT_EQ(r.left, c.fitted.left) << c.saved.left << "," << c.saved.top;
        EXPECT_EQ(r.top, c.fitted.top) << c.saved.left << "," << c.saved.top;
        EXPECT_EQ(r.right, c.fitted.right) << c.saved.left << "," << c.saved.top;
        EXPECT_EQ(r.bottom, c.fitted.bottom) << c.saved.left << "," << c.saved.top;
    }
}

TEST(Settings, ProfilePathPrefersExplicitThenEnvironment) {
    EXPECT_EQ(ProfilePath("/x/y.ini"), "/x/y.ini");
    // The variable is removed again right after, so the fallback check and later tests do not see
    // it.
    setenv("ZAVO_SETTINGS", "/tmp/from-env.ini", 1);
    EXPECT_EQ(ProfilePath(), "/tmp/from-env.ini");
    unsetenv("ZAVO_SETTINGS");
    // With neither a path nor the variable, the default path ends in zavo.ini.
    EXPECT_NE(ProfilePath().find("zavo.ini"), std::string::npos);
}

// Settings pointed at a pipe or a device (--settings /dev/null) give the defaults;
// the pipe is neither read (it would wait for a writer) nor replaced by a file.
TEST(Settings, APipeOrDeviceIsNeitherReadNorReplaced) {
    TempDir dir;
    const std::string pipe = dir.file("zavo.ini");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening the profile on a FIFO must not block waiting for a writer.
    SettingsProfile profile(pipe);
    const StartupSettings s = ReadStartupSettings(profile);
    EXPECT_DOUBLE_EQ(s.timing.dt, 0.004);
    profile.writeInt("dt", 20);
    EXPECT_TRUE(profile.sync());
    // The written value is held in memory for this run even though nothing is stored.
    EXPECT_EQ(profile.readInt("dt", 40), 20);  // kept for this run
    struct stat st {};
    ASSERT_EQ(::stat(pipe.c_str(), &st), 0);
    // After sync the path is still a FIFO, not a regular file that replaced it.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
