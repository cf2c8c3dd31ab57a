/*
 * Tests the run log path from text to a posed car. run_log::ParseRows and ReadRows turn the
 * simulator's CSV text into fixed-width rows, LogReplay interpolates those rows at a requested
 * time, ReplayClock supplies that time through play, pause, seek and speed, and ReplayDriver
 * writes the interpolated row into a world loaded by NameIndexViewer. Rows are built with MakeRow
 * and printed with RowText in the simulator's own format, so parsed values can be checked against
 * known ones. Errors are checked by the start of their message, which names the file and, where
 * there is one, the line.
 */
#include "view/log_replay.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "model/rotation.h"
#include "model/vehicle_model.h"
#include "view/name_index_viewer.h"

namespace fs = std::filesystem;

namespace {

// A row as the simulator writes it: " %0.3f," 23 times and CR LF.
std::string RowText(const run_log::Row& row) {
    std::string text;
    char buffer[64];
    for (float v : row) {
        // Three decimals means a row only survives the round trip if each value's three-place text
        // reads back as the same float, as 1.25, 0.5, 0.3 and 0.004 do.
        std::snprintf(buffer, sizeof buffer, " %0.3f,", static_cast<double>(v));
        text += buffer;
    }
    return text + "\r\n";
}

const char kHeader[] =
    "Time,X,Y,Z,roll,pitch,yaw,Susp_0,Susp_1,Susp_2,Susp_3,Wheel_0,Wheel_1,Wheel_2,Wheel_3,"
    "Steer_0,Steer_1,Steer_2,Steer_3\r";

// Sets time, a position of (x, 2x, 0.5), yaw and four suspension values; every other column stays
// zero from the value-initialised array. Giving x and 2x different slopes lets the interpolation
// tests check two columns at once.
run_log::Row MakeRow(float t, float x, float yaw = 0) {
    run_log::Row r{};
    r[run_log::kTime] = t;
    r[run_log::kX] = x;
    r[run_log::kX + 1] = 2 * x;
    r[run_log::kX + 2] = 0.5f;
    r[run_log::kRoll + 2] = yaw;
    // Wheel w gets 0.01 * (w + 1), so wheel 1 holds 0.02, the value the driver test divides by the
    // car's scale.
    for (int w = 0; w < 4; ++w) r[run_log::kSuspension + w] = 0.01f * static_cast<float>(w + 1);
    return r;
}

}  // namespace

TEST(RunLogReader, ReadsWhatTheSimulatorWrites) {
    const run_log::Row a = MakeRow(0.004f, 1.25f), b = MakeRow(0.008f, 1.5f, 0.3f);
    std::vector<run_log::Row> rows;
    std::string error;
    ASSERT_TRUE(
        run_log::ParseRows(std::string(kHeader) + RowText(a) + RowText(b), "run.csv", rows, error))
        << error;
    ASSERT_EQ(rows.size(), 2u);
    // Row a is compared whole, so every column, including the zero ones, must read back exactly.
    EXPECT_EQ(rows[0], a);
    EXPECT_FLOAT_EQ(rows[1][run_log::kRoll + 2], 0.3f);
    // LF line ends, a missing last comma and blank lines read the same.
    std::string lf = std::string("Time,X,Y,Z\n") + RowText(a) + "\n";
    // RowText ends in ",\r\n", so this removes the final comma and leaves the row followed by a
    // blank line; the four-name header is still accepted.
    lf.erase(lf.rfind(','), 1);
    ASSERT_TRUE(run_log::ParseRows(lf, "lf.csv", rows, error)) << error;
    EXPECT_EQ(rows.size(), 1u);
}

// A run stopped while it wrote a row leaves that row cut short at the end of
// the file: the rows before it replay, and the note names the line. A cut row
// followed by a line end, or with nothing before it, is still refused.
TEST(RunLogReader, ARowCutShortAtTheEndIsLeftOutWithANote) {
    const std::string a = RowText(MakeRow(0.004f, 1)), b = RowText(MakeRow(0.008f, 2));
    // A cut of 3 leaves only the first few characters of b, and half of b leaves it mid-value; in
    // both the file ends with no line end.
    for (const std::size_t cut : {std::size_t{3}, b.size() / 2}) {
        SCOPED_TRACE(cut);
        std::vector<run_log::Row> rows;
        std::string error, note;
        ASSERT_TRUE(run_log::ParseRows(std::string(kHeader) + a + b.substr(0, cut), "cut.csv", rows,
                                       error, &note))
            << error;
        EXPECT_EQ(rows.size(), 1u);
        EXPECT_EQ(note.rfind("cut.csv:3: the last row is cut short", 0), 0u) << note;
    }
    std::vector<run_log::Row> rows;
    std::string error, note;
    EXPECT_TRUE(run_log::ParseRows(std::string(kHeader) + a + b, "whole.csv", rows, error, &note));
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(note, "");
    EXPECT_FALSE(
        run_log::ParseRows(std::string(kHeader) + b.substr(0, 20), "only.csv", rows, error, &note));
    EXPECT_EQ(error.rfind("only.csv:2:", 0), 0u) << error;
}

TEST(RunLogReader, MalformedLogsNameTheLine) {
    const std::string good = RowText(MakeRow(0.004f, 1));
    std::string shortRow = good;
    // Cutting after the first comma leaves a single value; the "\r\n" appended below ends the
    // line, so it is refused rather than treated as a cut-off last row.
    shortRow.erase(shortRow.find(',') + 1);  // one value
    struct Case {
        std::string text, expected;
    };
    // Each case starts from a good row and breaks one thing: an empty file, a foreign header, a
    // header without rows, too few values, a word, one value too many after the trailing "\r\n" is
    // dropped, a value too large for float, and NaN.
    const Case cases[] = {
        {"", "log.csv: the file is empty"},
        {"x,y,z\r\n" + good, "log.csv:1: not a run log"},
        {std::string(kHeader), "log.csv: the run log holds no rows"},
        {kHeader + good + shortRow + "\r\n", "log.csv:3: 1 values; a run log row has 23"},
        {kHeader + good + " 1.0, abc," + good.substr(12), "log.csv:3: \"abc\" is not a number"},
        {kHeader + good.substr(0, good.size() - 2) + " 7,\r\n", "log.csv:2: more than 23 values"},
        {kHeader + std::string(" 1e99,") + good.substr(7), "log.csv:2: \"1e99\" is out of range"},
        {kHeader + std::string(" nan,") + good.substr(7), "log.csv:2: \"nan\" is out of range"},
    };
    for (const Case& c : cases) {
        std::vector<run_log::Row> rows;
        std::string error;
        EXPECT_FALSE(run_log::ParseRows(c.text, "log.csv", rows, error)) << c.expected;
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << "got: " << error;
        // A refused log yields no rows, not the rows read before the bad line.
        EXPECT_TRUE(rows.empty());
    }
    std::vector<run_log::Row> rows;
    std::string error;
    EXPECT_FALSE(run_log::ReadRows("/nonexistent-zavo/run.csv", rows, error));
    // The message ends with the system's error text for the failed open.
    EXPECT_EQ(error,
              "cannot read the run log \"/nonexistent-zavo/run.csv\": No such file or directory");
    // A pipe is refused without waiting for a writer.
    const std::string pipe = ::testing::TempDir() + "run_log_pipe.csv";
    // A pipe left by an earlier run would make mkfifo fail, so it is removed first.
    std::remove(pipe.c_str());
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer appears, so ReadRows has to reject it by
    // file type before opening.
    EXPECT_FALSE(run_log::ReadRows(pipe, rows, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    std::remove(pipe.c_str());
}

TEST(LogReplay, InterpolatesBetweenRowsAndTakesTheShortWayRoundAngles) {
    const float pi = std::numbers::pi_v<float>;
    // Yaw goes from pi - 0.1 to -pi + 0.1, which is 0.2 radians the short way; a plain linear
    // blend would pass through 0 instead.
    LogReplay replay({MakeRow(10, 0, pi - 0.1f), MakeRow(11, 4, -pi + 0.1f), MakeRow(12, 8, 0)});
    EXPECT_DOUBLE_EQ(replay.StartTime(), 10);
    EXPECT_DOUBLE_EQ(replay.Duration(), 2);
    // A quarter of the way from time 10 to 11, x goes from 0 to 4: 1.
    EXPECT_FLOAT_EQ(replay.At(10.25)[run_log::kX], 1);
    // Halfway from 11 to 12, the second position column goes from 8 to 16: 12.
    EXPECT_FLOAT_EQ(replay.At(11.5)[run_log::kX + 1], 12);
    // Halfway across +-pi is pi, not 0.
    EXPECT_NEAR(std::fabs(replay.At(10.5)[run_log::kRoll + 2]), pi, 1e-5);
    // Outside the log: the first and the last row.
    EXPECT_EQ(replay.At(-5), MakeRow(10, 0, pi - 0.1f));
    EXPECT_EQ(replay.At(99), MakeRow(12, 8, 0));
}

TEST(LogReplay, ATimeStepBackIsPassedOver) {
    // The log holds a reset: time goes from 5.008 back to 0.004.
    LogReplay replay(
        {MakeRow(5.004f, 1), MakeRow(5.008f, 2), MakeRow(0.004f, 3), MakeRow(0.008f, 4)});
    // The row after the step back is placed 0.004 s after the one before it, so the times run
    // 5.004, 5.008, 5.012, 5.016: a duration of 0.012, x of 3 at 5.012 and halfway to 4 at 5.014.
    EXPECT_NEAR(replay.Duration(), 0.012, 1e-6);
    EXPECT_NEAR(replay.At(5.012)[run_log::kX], 3, 1e-4);
    EXPECT_NEAR(replay.At(5.014)[run_log::kX], 3.5, 1e-3);
}

TEST(ReplayClock, PlaysAtItsSpeedPausesSeeksAndStopsAtTheEnd) {
    // The clock runs from 2 to 12 and starts paused at 2.
    ReplayClock clock(2, 12);
    clock.Advance(1);
    EXPECT_DOUBLE_EQ(clock.Time(), 2) << "paused until played";
    clock.Play();
    clock.Advance(1);
    EXPECT_DOUBLE_EQ(clock.Time(), 3);
    clock.SetSpeed(4);
    // At speed 4, half a second of wall time moves the clock 2 s, from 3 to 5.
    clock.Advance(0.5);
    EXPECT_DOUBLE_EQ(clock.Time(), 5);
    clock.Pause();
    clock.Advance(3);
    EXPECT_DOUBLE_EQ(clock.Time(), 5);
    clock.Seek(11);
    clock.Play();
    // Speed is still 4, so one second would reach 15; the clock stops at the end, 12.
    clock.Advance(1);
    EXPECT_DOUBLE_EQ(clock.Time(), 12);
    EXPECT_FALSE(clock.Playing()) << "stops at the end";
    clock.Play();
    EXPECT_DOUBLE_EQ(clock.Time(), 2) << "plays again from the start";
    // Seeking before the start sets the start; a NaN seek leaves the time at 2.
    clock.Seek(-1);
    EXPECT_DOUBLE_EQ(clock.Time(), 2);
    clock.Seek(NAN);
    EXPECT_DOUBLE_EQ(clock.Time(), 2);
    clock.SetSpeed(1e9);
    // Speed is capped at 100.
    EXPECT_DOUBLE_EQ(clock.Speed(), 100);
}

TEST(ReplayDriver, PosesTheCarFromTheRowAtTheTime) {
    // The process id keeps concurrent runs of the test from sharing a folder.
    const fs::path dir = fs::temp_directory_path() / ("zavo_replay_" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        // A minimal world: a Car prototype with body and wheel fields, and a Switch named Vehicle
        // holding CAR0 and CAR1, the second at scale 2.
        std::ofstream(dir / "w.wrl")
            << "#VRML V2.0 utf8\n"
               "PROTO Car [ exposedField SFVec3f carPos 0 0 0 exposedField SFRotation carRot 0 1 0 "
               "0\n"
               "  exposedField SFVec3f RFPos 0 0 0 exposedField SFRotation RFRot 0 0 1 0\n"
               "  exposedField SFVec3f LFPos 0 0 0 exposedField SFRotation LFRot 0 0 1 0\n"
               "  exposedField SFVec3f RRPos 0 0 0 exposedField SFRotation RRRot 0 0 1 0\n"
               "  exposedField SFVec3f LRPos 0 0 0 exposedField SFRotation LRRot 0 0 1 0\n"
               "  exposedField SFBool DriverView FALSE exposedField SFFloat Scale 1 ] { Group {} "
               "}\n"
               "DEF Vehicle Switch { whichChoice 0 choice [ DEF CAR0 Car {} DEF CAR1 Car { Scale 2 "
               "} ] }\n";
    }
    NameIndexViewer viewer;
    viewer.LoadWorld((dir / "w.wrl").string());
    viewer.Pump();
    // At 0.5 s between rows at 0 and 2 the fraction is 0.25: x 2.5, y 5, z 0.5 and yaw 0.25.
    LogReplay replay({MakeRow(0, 0, 0), MakeRow(2, 10, 1)});
    ReplayDriver driver(viewer, replay);
    // Binding car 1 drives CAR1 and, as checked at the end, sets the Switch's whichChoice to 1.
    driver.Bind(1);
    EXPECT_TRUE(driver.HasCar());
    driver.Show(0.5);
    // Model (x, y, z) = (2.5, 5, 0.5) is VRML (y, z, x).
    const auto pos = viewer.FieldValues("CAR1", "carPos");
    ASSERT_TRUE(pos);
    EXPECT_NEAR((*pos)[0], 5, 1e-5);
    EXPECT_NEAR((*pos)[1], 0.5, 1e-5);
    EXPECT_NEAR((*pos)[2], 2.5, 1e-5);
    const auto rot = viewer.FieldValues("CAR1", "carRot");
    const auto expected = AxisAngleFromAngles(math::vector3(0.0f, 0.0f, 0.25f));
    ASSERT_TRUE(rot);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR((*rot)[k], expected[k], 1e-5) << k;
    // Wheel heights: suspension over the car's scale (2); wheel 1 is the left front.
    const auto lf = viewer.FieldValues("CAR1", "LFPos");
    ASSERT_TRUE(lf);
    // Wheel 1's suspension of 0.02 over scale 2 gives 0.01 on the VRML y axis.
    EXPECT_NEAR((*lf)[1], 0.02 / 2, 1e-6);
    EXPECT_EQ(viewer.FieldValues("CAR0", "carPos"), (std::vector<double>{0, 0, 0}))
        << "the other car stays where it was";
    EXPECT_EQ(viewer.FieldValues("Vehicle", "whichChoice"), std::vector<double>{1});
    fs::remove_all(dir);
}
