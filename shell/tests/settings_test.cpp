#include "shell/settings.h"

#include <gtest/gtest.h>

#include "shell/tests/temp_dir.h"

TEST(Settings, CleanProfileGivesDefaultsAndWritesStartupValuesBack) {
    TempDir dir;
    const std::string ini = dir.file("zavo.ini");
    StartupSettings s;
    {
        SettingsProfile profile(ini);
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
    EXPECT_DOUBLE_EQ(in.timing.dt, 0.0028);
    EXPECT_EQ(in.timing.subsample, 12);
    EXPECT_EQ(in.timing.subplug, 25);
    EXPECT_EQ(in.controller, "Wheel X");
    EXPECT_EQ(in.nViews, 3);
    EXPECT_EQ(profile.readInt("Vehicle", -5), 2);
    EXPECT_EQ(profile.readInt("World", 0), -1);
    auto v1 = DecodeSignedRect(profile.readBinary("View1").value_or(std::vector<uint8_t>{}));
    ASSERT_TRUE(v1.has_value());
    EXPECT_EQ(v1->left, -10);
    EXPECT_EQ(v1->top, -5);
    EXPECT_FALSE(profile.readBinary("View3").has_value());
}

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
    EXPECT_FALSE(DecodeMainWindowRect({1, 2, 3}).has_value());
}

TEST(Settings, UnusableStoredValuesFallBackToDefaults) {
    TempDir dir;
    const std::string ini = dir.file("zavo.ini");
    WriteFileBytes(ini, "[General]\ndt=abc\nsubsample=7\nnViews=42\nWindow=short\nWelcome=0\n");
    SettingsProfile profile(ini);
    const StartupSettings s = ReadStartupSettings(profile);
    EXPECT_DOUBLE_EQ(s.timing.dt, 0.004);
    EXPECT_EQ(s.timing.subsample, 7);
    EXPECT_EQ(s.nViews, 10);  // the view table has ten slots
    EXPECT_FALSE(s.window.has_value());
    EXPECT_EQ(s.welcome, 0);
    EXPECT_EQ(profile.readInt("Welcome", 0), 1);

    WriteFileBytes(ini, "[General]\ndt=0\n");
    SettingsProfile zero(ini);
    EXPECT_DOUBLE_EQ(ReadStartupSettings(zero).timing.dt, 0.004);
}

TEST(Settings, OutOfRangeStoredValuesAreHeldToTheirRange) {
    TempDir dir;
    const std::string ini = dir.file("zavo.ini");
    struct Case {
        const char* text;
        int brightness, density, subsample, subplug;
        double dt;
    } const cases[] = {
        {"Brightness=-5\nDensity=-1\nsubsample=-3\nsubplug=0\ndt=1\n", 0, 0, 0, 1, 0.0001},
        {"Brightness=101\nDensity=9999\nsubsample=2147483647\nsubplug=2147483647\n"
         "dt=2147483647\n",
         100, 500, 100000, 100000, 1.0},
        {"Brightness=100\nDensity=500\nsubsample=100000\nsubplug=-7\ndt=10000\n", 100, 500, 100000,
         1, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFileBytes(ini, std::string("[General]\n") + c.text);
        SettingsProfile profile(ini);
        const StartupSettings s = ReadStartupSettings(profile);
        EXPECT_EQ(s.brightness, c.brightness);
        EXPECT_EQ(s.density, c.density);
        EXPECT_EQ(s.timing.subsample, c.subsample);
        EXPECT_EQ(s.timing.subplug, c.subplug);
        EXPECT_DOUBLE_EQ(s.timing.dt, c.dt);
    }
}

TEST(Settings, ProfilePathPrefersExplicitThenEnvironment) {
    EXPECT_EQ(ProfilePath("/x/y.ini"), "/x/y.ini");
    setenv("ZAVO_SETTINGS", "/tmp/from-env.ini", 1);
    EXPECT_EQ(ProfilePath(), "/tmp/from-env.ini");
    unsetenv("ZAVO_SETTINGS");
    EXPECT_NE(ProfilePath().find("zavo.ini"), std::string::npos);
}
