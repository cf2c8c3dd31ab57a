/*
 * Checks ParseHeadlessOptions, which fills a HeadlessOptions from a list of command-line words and
 * returns an error text that is empty on success. One test passes every option and reads each
 * field back, including dt, subsample and subplug, which stay unset when not given. The other test
 * feeds malformed, out-of-range and conflicting arguments. For those it requires only that the
 * returned message contain a telling fragment, so the rest of the wording is free to change.
 */
#include "shell/headless_options.h"

#include <gtest/gtest.h>

TEST(HeadlessOptions, ValuesAndOverrides) {
    HeadlessOptions o;
    // The words mix forms: most options take the next word as their value, --throttle=0.5 uses the
    // joined form, and --headless and --realtime take none. If a value word were consumed wrongly,
    // every later option would shift and fail to match.
    ASSERT_EQ(ParseHeadlessOptions(
                  {"--headless", "--duration", "20",      "--throttle=0.5", "--steer",
                   "-0.25",      "--dt",       "0.002",   "--subsample",    "5",
                   "--subplug",  "7",          "--log",   "/tmp/run",       "--export-animation",
                   "/tmp/a.wrl", "--realtime", "--world", "w.wrl",          "--vehicle",
                   "v.def"},
                  o),
              "");
    EXPECT_EQ(o.duration, 20);
    EXPECT_EQ(o.pedal, -0.5);  // throttle is a negative pedal value
    EXPECT_EQ(o.steer, -0.25);
    // ASSERT rather than EXPECT, because the three dereferences below would be undefined on an
    // empty optional.
    ASSERT_TRUE(o.dt && o.subsample && o.subplug);
    EXPECT_EQ(*o.dt, 0.002);
    EXPECT_EQ(*o.subsample, 5);
    EXPECT_EQ(*o.subplug, 7);
    EXPECT_TRUE(o.realtime);
    EXPECT_EQ(o.logPath, "/tmp/run");
    EXPECT_EQ(o.worldPath, "w.wrl");
    EXPECT_EQ(o.vehiclePath, "v.def");

    // A fresh object shows that brake sets the same pedal field with a positive sign, and that a
    // flag not named stays off.
    HeadlessOptions b;
    ASSERT_EQ(ParseHeadlessOptions({"--brake", "0.3", "--buttons", "5", "--end-with-plugins"}, b),
              "");
    EXPECT_TRUE(b.endWithPlugins);
    EXPECT_FALSE(o.endWithPlugins);
    EXPECT_EQ(b.pedal, 0.3);
    EXPECT_EQ(b.buttons, 5);
    EXPECT_FALSE(b.dt.has_value());
}

TEST(HeadlessOptions, MistakesAreReported) {
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    // Matching is by substring. Some cases pin the whole range text, such as 0.001 to 0.1 for --dt
    // or the bound 1e+07 for --duration, and others only the option name. The last five check
    // rules between options: throttle with brake, --export-animation without --log, --export-from
    // without --export-animation, and --idle-timeout without --lockstep or with zero.
    const Case cases[] = {
        {{"--bogus"}, "unknown option"},
        {{"--duration"}, "needs a value"},
        {{"--duration", "ten"}, "--duration"},
        {{"--duration", "-1"}, "--duration"},
        {{"--throttle", "1.5"}, "--throttle"},
        {{"--steer", "nan"}, "--steer"},
        {{"--dt", "0"}, "--dt"},
        {{"--dt", "0.0005"}, "--dt must be a number from 0.001 to 0.1"},
        {{"--dt", "0.5"}, "--dt must be a number from 0.001 to 0.1"},
        {{"--subsample", "0"}, "--subsample must be an integer from 1 to 100"},
        {{"--subsample", "101"}, "--subsample"},
        {{"--subplug", "10001"}, "--subplug must be an integer from 1 to 10000"},
        {{"--duration", "1e8"}, "--duration must be a number from 0 to 1e+07"},
        {{"--subsample", "2.5"}, "--subsample"},
        {{"--subplug", "0"}, "--subplug"},
        {{"--buttons", "16"}, "--buttons"},
        {{"--throttle", "0.2", "--brake", "0.2"}, "exclude"},
        {{"--export-animation", "a.wrl"}, "--log"},
        {{"--export-from", "run.csv"}, "--export-animation"},
        {{"--idle-timeout", "5"}, "needs --lockstep"},
        {{"--lockstep", "--idle-timeout", "0"}, "--idle-timeout"},
    };
    for (const Case& c : cases) {
        HeadlessOptions o;
        const std::string err = ParseHeadlessOptions(c.args, o);
        // c.args[0] names the failing case in the output; every case has at least one word, so the
        // index is valid.
        EXPECT_NE(err.find(c.mentions), std::string::npos) << c.args[0] << ": " << err;
    }
}
