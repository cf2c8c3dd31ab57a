/*
 * Checks DriverInputTable, which parses a time-stamped CSV of steer, pedal and optional button
 * values and applies to a ControllerState the row whose time was last reached. parse, or load from
 * a path, fills the table before apply is used. A failed parse returns a message starting with the
 * offending line and leaves the table empty. The tests trace the hold-until-next-row rule, the
 * rejected tables, and that load reads nothing but regular files.
 */
#include "shell/driver_inputs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

TEST(DriverInputs, RowsAreHeldUntilTheNextRow) {
    DriverInputTable table;
    ASSERT_EQ(table.parse("time,steer,pedal,buttons\r\n"
                          "# warm-up\n"
                          "0.5, 0.1, -0.5\n"
                          "\n"
                          "2.0,-0.2,0.3,5\n"),
              "");
    ControllerState s;
    // Set beforehand so the check below shows that apply clears the buttons before the first row
    // rather than leaving them as they were.
    s.buttons[1] = 1;
    table.apply(0.1, s);  // before the first row: zero inputs
    EXPECT_EQ(s.steerInput, 0);
    EXPECT_EQ(s.buttons[1], 0);
    table.apply(0.5, s);
    EXPECT_DOUBLE_EQ(s.steerInput, 0.1);
    EXPECT_DOUBLE_EQ(s.throttleBrake, -0.5);
    table.apply(1.999, s);
    EXPECT_DOUBLE_EQ(s.throttleBrake, -0.5);
    table.apply(7.0, s);
    EXPECT_DOUBLE_EQ(s.steerInput, -0.2);
    EXPECT_DOUBLE_EQ(s.throttleBrake, 0.3);
    // Buttons 5 is binary 101, so bits 0 and 2 set buttons[0] and buttons[2] and the other two
    // read 0.
    EXPECT_EQ(s.buttons[0], 1);
    EXPECT_EQ(s.buttons[1], 0);
    EXPECT_EQ(s.buttons[2], 1);
    EXPECT_EQ(s.buttons[3], 0);
}

TEST(DriverInputs, BadTablesAreRejectedWithTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    for (const Case& c :
         {Case{"", "no input rows"}, Case{"t,s,p\n", "no input rows"},
          Case{"0,0,0\n1,abc,0\n", "line 2:"}, Case{"0,0\n", "line 1:"},
          Case{"1,0,0\n0.5,0,0\n", "line 2: time"}, Case{"0,2,0\n", "line 1: steer"},
          Case{"0,0,0,16\n", "line 1: buttons"}, Case{"0,0,0,1.5\n", "line 1: buttons"},
          Case{"0,nan,0\n", "line 1:"}, Case{"h1,h2,h3\nh1,h2,h3\n", "line 2:"}}) {
        DriverInputTable table;
        const std::string err = table.parse(c.text);
        // rfind at position 0 matches only at the start, so the error must begin with the expected
        // text.
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << c.text << " -> " << err;
        EXPECT_TRUE(table.empty());
    }
    DriverInputTable table;
    EXPECT_NE(table.load("/nonexistent/inputs.csv"), "");
}

// A pipe would wait for a writer, a device would never end: refused unread.
TEST(DriverInputs, OnlyRegularFilesAreRead) {
    const std::string pipe = ::testing::TempDir() + "driver_inputs_pipe.csv";
    // Clears a fifo left by an earlier run, since mkfifo fails on an existing path.
    std::remove(pipe.c_str());
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe, std::string("/dev/zero"), ::testing::TempDir()}) {
        DriverInputTable table;
        const std::string err = table.load(path);
        EXPECT_NE(err.find("not a regular file"), std::string::npos) << path << ": " << err;
        EXPECT_TRUE(table.empty());
    }
    std::remove(pipe.c_str());
}
