// Runs the real `zavo --headless` program on the bundled world and checks its log.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ground/road_course.h"
#include "shell/tests/temp_dir.h"

namespace {

// Paths come from build-time macros: the shell binary in the build tree, the bundled data root,
// and within it the demo world and default definition that most runs load.
const std::string kZavo = std::string(ZAVO_BINARY_DIR) + "/shell/zavo";
const std::string kData = ZAVO_TEST_DATA_DIR;
const std::string kWorld = kData + "/demo/demo.wrl";
const std::string kVehicle = kData + "/vehicles/default.def";
// The separate vehicle tool whose check command the DefinitionRefusal tests run against the same
// files as zavo.
const std::string kVehicleTool = std::string(ZAVO_BINARY_DIR) + "/model/zavo-vehicle";

// Exit code of a run and the text it wrote to stdout and stderr; status stays -1 when the process
// did not exit normally, such as when a signal ended it.
struct Result {
    int status = -1;
    std::string out, err;
};

// Wraps s in single quotes for /bin/sh, turning each embedded quote into '\'' (close, escaped
// quote, reopen), so it's.csv becomes 'it'\''s.csv' and reaches the program as one word.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs zavo headless through the shell with --settings pointing at zavo.ini inside dir; env is
// prepended as variable assignments for that one command. stdout and stderr go to files in dir
// that each call overwrites, and both are read back after the run.
Result RunZavo(const TempDir& dir, const std::string& args, const std::string& env = "") {
    Result r;
    const std::string outFile = dir.file("stdout.txt"), errFile = dir.file("stderr.txt");
    const std::string cmd = env + " ZAVO_HOME=" + Quote(kData) + " " + Quote(kZavo) +
                            " --headless --settings " + Quote(dir.file("zavo.ini")) + " " + args +
                            " >" + Quote(outFile) + " 2>" + Quote(errFile);
    const int raw = std::system(cmd.c_str());
    // std::system returns a wait status; WIFEXITED separates a normal exit, whose code WEXITSTATUS
    // extracts, from a death by signal, recorded as -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFileBytes(outFile);
    r.err = ReadFileBytes(errFile);
    return r;
}

// Rows of a run log: the header ends with a lone CR, rows with CR LF.
std::vector<std::vector<double>> ReadLog(const std::string& path) {
    const std::string text = ReadFileBytes(path);
    std::vector<std::vector<double>> rows;
    // Everything up to the first CR is the header; reading from just past it leaves only data
    // rows, and a file with no CR at all gives no rows.
    const auto headerEnd = text.find('\r');
    if (headerEnd == std::string::npos) return rows;
    std::istringstream in(text.substr(headerEnd + 1));
    std::string line;
    // getline splits on LF only, so each row still carries the CR of its CR LF ending.
    while (std::getline(in, line)) {
        std::vector<double> row;
        std::istringstream fields(line);
        std::string f;
        while (std::getline(fields, f, ',')) {
            // Fields of only spaces or CR are skipped instead of being read as 0, so a trailing
            // ",\r" adds no value; atof reads "3.5\r" as 3.5 and stops at the CR.
            if (f.find_first_not_of(" \r") == std::string::npos) continue;
            row.push_back(std::atof(f.c_str()));
        }
        // A line that held nothing but a CR or blanks gives an empty row and is not kept.
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

// The demo world's start pose as ReadRoadCourse reports it; the parsed road is thrown away.
StartPose WorldStart() {
    RoadCourse road;
    StartPose pose;
    ReadRoadCourse(road, kWorld, pose);
    return pose;
}

// Like RunZavo but for any command line, still with ZAVO_HOME set and output captured; stdin comes
// from /dev/null, so a program that reads it gets end of file instead of waiting.
Result RunCommand(const TempDir& dir, const std::string& command) {
    Result r;
    const std::string outFile = dir.file("stdout.txt"), errFile = dir.file("stderr.txt");
    const std::string cmd = "ZAVO_HOME=" + Quote(kData) + " " + command + " >" + Quote(outFile) +
                            " 2>" + Quote(errFile) + " </dev/null";
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFileBytes(outFile);
    r.err = ReadFileBytes(errFile);
    return r;
}

// The bundled definition with the line of `keyword` replaced by `line` (the
// line dropped when it is empty).
std::string WithLine(const std::string& keyword, const std::string& line) {
    std::string text = ReadFileBytes(kVehicle);
    // The keyword must follow a newline and one space and be followed by a space, so "M" matches "
    // M 1600" but not " MT" or " MU0".
    const std::size_t at = text.find("\n " + keyword + " ");
    // The message itself is returned as the file text, so it cannot be mistaken for the unchanged
    // definition.
    if (at == std::string::npos) return "keyword not in the bundled file: " + keyword;
    // The replaced range runs from just after the preceding newline up to, not including, the
    // line's own newline; on a last line without one, end is npos and replace takes the rest of
    // the text.
    const std::size_t end = text.find('\n', at + 1);
    return text.replace(at + 1, end - at - 1, line);
}

// Builds the replacement with the single leading space the keyword lines carry, e.g.
// WithValue("M", "0") gives the line " M 0  // changed".
std::string WithValue(const std::string& keyword, const std::string& value) {
    return WithLine(keyword, " " + keyword + " " + value + "  // changed");
}

struct BadDefinition {
    std::string what;
    std::string bytes;
    std::string mentions;  // in the refusal of both programs
};

std::vector<BadDefinition> BadDefinitions() {
    // The literal is split after \x7f because a hex escape would otherwise swallow the following
    // E, which is a hex digit.
    std::string binary =
        "\x7f"
        "ELF\x02\x01\x01";
    // 64 NUL bytes appended through the string constructor, so the file cannot pass as text.
    binary += std::string(64, '\0');
    std::string twoMegabytes = ReadFileBytes(kVehicle);
    while (twoMegabytes.size() < (2u << 20)) twoMegabytes += "// padding padding padding\n";
    // Each entry changes one thing in a valid file so that one fault is the one reported. Setting
    // ALENGTH to -1.225 gives a 0 m wheelbase only because BLENGTH in the bundled file is -1.225;
    // the twice-given case appends a second TR after the changed one; the stiff-spring case
    // expects the message to name the bundled front damper, SUSP_DC_F 2000.
    return {
        {"zero mass", WithValue("M", "0"), "M 0: out of range; give a number from 20 to"},
        {"negative mass", WithValue("M", "-800"), "M -800: out of range"},
        {"NaN mass", WithValue("M", "NaN"), "M NaN: not a finite number"},
        {"huge mass", WithValue("M", "1e30"), "M 1e30: out of range"},
        {"thousands separator", WithValue("M", "1,600"), "M 1,600: not a number"},
        {"zero roll inertia", WithValue("INERTIA_X", "0"), "INERTIA_X 0: out of range"},
        {"negative yaw inertia", WithValue("INERTIA_Z", "-5"), "INERTIA_Z -5: out of range"},
        {"zero wheel mass", WithValue("MT", "0"), "MT 0: out of range"},
        {"zero tire stiffness", WithValue("TIRE_SC", "0"), "TIRE_SC 0: out of range"},
        {"huge tire stiffness", WithValue("TIRE_SC", "1e40"), "TIRE_SC 1e40: out of range"},
        {"NaN cornering stiffness", WithValue("CA", "NaN"), "CA NaN: not a finite number"},
        {"huge friction", WithValue("MU0", "1e30"), "MU0 1e30: out of range"},
        {"zero tire radius", WithValue("RMAX", "0"), "RMAX 0: out of range"},
        {"negative gravity", WithValue("GRAVITY", "-9.81"), "GRAVITY -9.81: out of range"},
        {"zero wheelbase", WithValue("ALENGTH", "-1.225"),
         "the wheelbase ALENGTH - BLENGTH is 0 m"},
        {"misspelled keyword", WithLine("MU0", " MU 1.0"),
         "MU 1.0: unknown keyword; did you mean MU0?"},
        {"missing keyword", WithLine("TIRE_SC", ""), "TIRE_SC: missing"},
        {"keyword given twice", WithValue("TR", "1.5") + " TR 1.6\n", "TR 1.6: given again"},
        {"springs too stiff for the dampers", WithValue("SUSP_SC_F", "2500000"),
         "SUSP_DC_F 2000: too little damping"},
        {"binary file", binary, "not a text file"},
        {"oversized file", twoMegabytes, "larger than 1024 KiB"},
        {"empty file", "", "VEHICLE: missing"},
    };
}

// Column positions in ReadLog rows: time, then x, y, z, then roll, pitch, yaw; the other columns
// of the 23 are not read here.
enum { kT = 0, kX, kY, kZ, kRoll, kPitch, kYaw };

}  // namespace

TEST(HeadlessEndToEnd, StandingVehicleIsPlacedAtTheStartAndSettles) {
    TempDir dir;
    const Result r = RunZavo(dir, "--world " + Quote(kWorld) + " --vehicle " + Quote(kVehicle) +
                                      " --duration 4 --brake 1 --log " + Quote(dir.file("run")));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = ReadLog(dir.file("run.csv"));
    // 4 s of 0.004 s substeps, 23 values a row.
    ASSERT_EQ(rows.size(), 1000u);
    ASSERT_EQ(rows.front().size(), 23u);
    // The first row is written after one substep, so its time is 0.004 s, not 0.
    EXPECT_NEAR(rows.front()[kT], 0.004, 1e-6);

    const StartPose start = WorldStart();
    EXPECT_NEAR(rows.front()[kX], start.x, 0.05);
    EXPECT_NEAR(rows.front()[kY], start.y, 0.05);
    EXPECT_NEAR(rows.front()[kYaw], start.yaw, 0.01);
    // Settled on its suspension with the brake held: over the last second the body
    // neither bounces nor tilts, and creeps (the brake is viscous) by centimetres.
    const auto& late = rows[rows.size() - 250];
    const auto& last = rows.back();
    EXPECT_LT(std::hypot(last[kX] - late[kX], last[kY] - late[kY]), 0.1);
    EXPECT_LT(std::fabs(last[kZ] - late[kZ]), 0.01);
    EXPECT_LT(std::fabs(last[kRoll] - late[kRoll]), 0.005);
    EXPECT_LT(std::fabs(last[kPitch] - late[kPitch]), 0.005);
    EXPECT_LT(std::fabs(last[kRoll]), 0.1);
    EXPECT_LT(std::fabs(last[kPitch]), 0.1);
    EXPECT_NEAR(last[kYaw], start.yaw, 0.01);

    // The status texts and the summary.
    EXPECT_NE(r.out.find("Time=0:00:04.00"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Plugins=0"), std::string::npos);
    EXPECT_NE(r.out.find("demo.wrl"), std::string::npos);
    EXPECT_NE(r.out.find("Simulated 4.00 s"), std::string::npos);
}

TEST(HeadlessEndToEnd, ThrottleMovesAlongTheHeadingAndExportsTheAnimation) {
    TempDir dir;
    // A negative pedal is throttle: the -0.6 row from 1 s drives forward, while the later test
    // brakes with a positive pedal.
    WriteFileBytes(dir.file("inputs.csv"), "time,steer,pedal\n0,0,0\n1,0,-0.6\n");
    const Result r = RunZavo(dir, "--world " + Quote(kWorld) + " --vehicle " + Quote(kVehicle) +
                                      " --duration 6 --input " + Quote(dir.file("inputs.csv")) +
                                      " --log " + Quote(dir.file("run.csv")) +
                                      " --export-animation " + Quote(dir.file("a.wrl")));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = ReadLog(dir.file("run.csv"));
    ASSERT_FALSE(rows.empty());
    const auto& first = rows.front();
    const auto& last = rows.back();
    const double dx = last[kX] - first[kX], dy = last[kY] - first[kY];
    const double moved = std::hypot(dx, dy);
    EXPECT_GT(moved, 3.0);
    const double yaw = first[kYaw];
    // The displacement projected on the starting heading (cos yaw, sin yaw) must be at least 95%
    // of the distance, so the path strays under about 18 degrees (acos 0.95) from straight ahead.
    EXPECT_GT(dx * std::cos(yaw) + dy * std::sin(yaw), 0.95 * moved);

    const std::string world = ReadFileBytes(kWorld);
    const std::string anim = ReadFileBytes(dir.file("a.wrl"));
    // The first 15 bytes of the animation must equal those of the source world, so the export
    // keeps the world's header; the checks below look for the added viewpoint and a CR-ended
    // route.
    EXPECT_EQ(anim.compare(0, 15, world, 0, 15), 0);
    EXPECT_NE(anim.find("DEF Anim_View Viewpoint"), std::string::npos);
    EXPECT_NE(anim.find("ROUTE LRRot.value_changed TO CAR0.set_LRRot\r"), std::string::npos);
}

TEST(HeadlessEndToEnd, InputRowsFollowTheRunTimeAcrossAReset) {
    // Drive, hold the reset button (mask 4) from 2 s to 2.2 s, then drive on. The
    // reset sets the clock back to 0, not the script: the rows after the reset
    // are the ones that apply, and the script does not start over.
    TempDir dir;
    WriteFileBytes(dir.file("inputs.csv"),
                   "time,steer,pedal,buttons\n0,0,-0.6,0\n"
                   "2,0,0,4\n2.2,0.5,-0.6,0\n");
    const Result r = RunZavo(dir, "--world " + Quote(kWorld) + " --vehicle " + Quote(kVehicle) +
                                      " --duration 5 --input " + Quote(dir.file("inputs.csv")) +
                                      " --log " + Quote(dir.file("run.csv")));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = ReadLog(dir.file("run.csv"));
    // 1250 rows are 5 s of 0.004 s substeps, so the log counts every substep run, including those
    // after the clock was set back.
    ASSERT_EQ(rows.size(), 1250u);
    int clockSetBack = 0;
    // A time below the previous row's marks a set-back clock; the comparison adds as 0 or 1.
    for (size_t i = 1; i < rows.size(); ++i) clockSetBack += rows[i][kT] < rows[i - 1][kT];
    EXPECT_EQ(clockSetBack, 5) << "one placement per tick while the button is held";
    // The last tick of the hold ends at 0.04 s; 2.8 s of driving follow.
    EXPECT_NEAR(rows.back()[kT], 2.84, 0.002);
    // The status line shows the set-back clock, 2.84 s, rather than the 5 s simulated.
    EXPECT_NE(r.out.find("Time=0:00:02.8"), std::string::npos) << r.out;

    // After the reset the car drives again, and turns left as the last row says.
    const StartPose start = WorldStart();
    const auto& last = rows.back();
    EXPECT_GT(std::hypot(last[kX] - start.x, last[kY] - start.y), 3.0);
    EXPECT_GT(last[kYaw] - start.yaw, 0.1);
}

TEST(HeadlessEndToEnd, FirstStartFallsBackToTheBundledData) {
    TempDir dir;
    // The settings name a world and a definition that do not exist; the run must still succeed and
    // report on stderr the bundled demo world and default definition it used instead.
    WriteFileBytes(dir.file("zavo.ini"), "[General]\nVRML%20Scene=" + dir.file("none.wrl") +
                                             "\nVehicleDef=" + dir.file("none.def") + "\n");
    const Result r = RunZavo(dir, "--duration 0.4");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("demo.wrl"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("default.def"), std::string::npos) << r.err;
}

TEST(HeadlessEndToEnd, VersionNamesTheAboutLineThePackageAndTheBuild) {
    TempDir dir;
    const Result r = RunZavo(dir, "--version");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string about, package, build;
    std::getline(lines, about);
    std::getline(lines, package);
    std::getline(lines, build);
    EXPECT_EQ(about, "ZAVO Version 3.1.1191 built on 07/06/2022");
    EXPECT_EQ(package, std::string("zavo ") + ZAVO_PACKAGE_VERSION);
    // The linker's build id: 20 bytes of SHA-1 in hex.
    ASSERT_EQ(build.size(), 6u + 40u) << build;
    EXPECT_EQ(build.substr(0, 6), "build ");
    EXPECT_EQ(build.find_first_not_of("0123456789abcdef", 6), std::string::npos) << build;
}

TEST(HeadlessEndToEnd, MistakesGiveAMessageAndExitStatus1) {
    TempDir dir;
    // A world without the CAR0 node, which the error must name.
    WriteFileBytes(dir.file("nocar.wrl"), "#VRML V2.0 utf8\nDEF Ground Transform { }\n");
    WriteFileBytes(dir.file("bad.csv"), "0,0,0\n1,x,0\n");
    struct Case {
        std::string args, mentions;
    };
    const Case cases[] = {
        {"--world " + Quote(dir.file("missing.wrl")), "does not exist"},
        {"--world " + Quote(dir.file("nocar.wrl")), "CAR0"},
        {"--duration soon", "--duration"},
        {"--input " + Quote(dir.file("bad.csv")), "line 2"},
        {"--input " + Quote(dir.file("missing.csv")), "cannot open"},
        {"--log /nonexistent-zavo-dir/run.csv", "cannot create"},
    };
    // Each mistake must end with status 1 and name its cause on stderr, whereas --help below exits
    // 0.
    for (const Case& c : cases) {
        const Result r = RunZavo(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.args << ": " << r.err;
    }
    const Result help = RunZavo(dir, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("SYNOPSIS"), std::string::npos);
}

// --metrics adds one last line and leaves the log as it was; its figures fit the
// logged track.
TEST(HeadlessEndToEnd, MetricsLineLeavesTheLogAsItWas) {
    TempDir dir;
    const std::string common = "--world " + Quote(kWorld) + " --vehicle " + Quote(kVehicle) +
                               " --duration 3 --throttle 0.6 --steer 0.2 --quiet --log ";
    const Result plain = RunZavo(dir, common + Quote(dir.file("a.csv")));
    const Result with = RunZavo(dir, common + Quote(dir.file("b.csv")) + " --metrics");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(ReadFileBytes(dir.file("a.csv")), ReadFileBytes(dir.file("b.csv")));
    EXPECT_EQ(plain.out, "");
    // The metrics output is exactly one line beginning "Metrics ", with its only newline at the
    // end.
    ASSERT_EQ(with.out.rfind("Metrics ", 0), 0u) << with.out;
    EXPECT_EQ(with.out.find('\n'), with.out.size() - 1);

    std::map<std::string, double> figures;
    // substr(8) skips "Metrics "; the rest is space-separated name=value pairs, each parsed with
    // stod.
    std::istringstream words(with.out.substr(8));
    for (std::string word; words >> word;) {
        const size_t eq = word.find('=');
        ASSERT_NE(eq, std::string::npos) << word;
        figures[word.substr(0, eq)] = std::stod(word.substr(eq + 1));
    }
    const auto rows = ReadLog(dir.file("b.csv"));
    ASSERT_FALSE(rows.empty());
    const double straight =
        std::hypot(rows.back()[kX] - rows.front()[kX], rows.back()[kY] - rows.front()[kY]);
    // The distance driven is at least the straight-line displacement and, over 3 s at no more than
    // the top speed, at most 3 times that speed.
    EXPECT_GE(figures.at("distance_m"), straight - 0.01);
    EXPECT_LT(figures.at("distance_m"), 3 * figures.at("top_speed_mps") + 0.01);
    EXPECT_GT(figures.at("top_speed_mps"), 1.0);
    EXPECT_GT(figures.at("peak_lat_acc_mps2"), 0.0);
    // The road offset is the model's road measure at the sampled rows (every
    // 0.1 s and the last), here from the log's rounded positions.
    RoadCourse road;
    StartPose pose;
    ASSERT_TRUE(ReadRoadCourse(road, kWorld, pose));
    std::vector<size_t> sampled;
    // Every 25th row is one sample per 0.1 s at 0.004 s substeps; the last row is added unless it
    // already falls on that grid.
    for (size_t i = 0; i < rows.size(); i += 25) sampled.push_back(i);
    if (sampled.back() != rows.size() - 1) sampled.push_back(rows.size() - 1);
    double largest = 0;
    for (const size_t row : sampled) {
        float lateral = 0, heading = 0;
        ASSERT_TRUE(RoadRelativeMeasures(road, static_cast<float>(rows[row][kX]),
                                         static_cast<float>(rows[row][kY]),
                                         static_cast<float>(rows[row][kZ]), lateral, heading));
        largest = std::max(largest, std::fabs(static_cast<double>(lateral)));
    }
    EXPECT_GT(largest, 0.1);
    EXPECT_NEAR(figures.at("max_road_offset_m"), largest, 0.01);
    EXPECT_EQ(figures.at("resets"), 0);
    // sim_s must equal the row count times 0.004, e.g. 750 rows for this 3 s run give 3.0.
    EXPECT_DOUBLE_EQ(figures.at("sim_s"), static_cast<double>(rows.size()) * 0.004);
}

// Bad vehicle definitions: `zavo --headless` refuses them before simulating and
// `zavo-vehicle check` names every problem.

TEST(DefinitionRefusal, BadDefinitionsAreRefusedBeforeAnythingRuns) {
    TempDir dir;
    const std::string def = dir.file("bad.def"), log = dir.file("run.csv");
    for (const BadDefinition& bad : BadDefinitions()) {
        WriteFileBytes(def, bad.bytes);
        // The log is removed before each case so that the existence check afterwards shows the
        // refused run wrote none.
        std::filesystem::remove(log);

        const Result run =
            RunCommand(dir, Quote(kZavo) + " --headless --settings " + Quote(dir.file("zavo.ini")) +
                                " --vehicle " + Quote(def) + " --duration 1 --log " + Quote(log));
        EXPECT_EQ(run.status, 1) << bad.what;
        EXPECT_NE(run.err.find("was refused"), std::string::npos) << bad.what << ": " << run.err;
        EXPECT_NE(run.err.find(bad.mentions), std::string::npos) << bad.what << ": " << run.err;
        EXPECT_FALSE(std::filesystem::exists(log)) << bad.what;

        const Result check = RunCommand(dir, Quote(kVehicleTool) + " check " + Quote(def));
        EXPECT_EQ(check.status, 1) << bad.what;
        EXPECT_NE(check.err.find(bad.mentions), std::string::npos) << bad.what << ": " << check.err;
        // zavo-vehicle check prints "result 0" for a refused file on stdout, and "result 1" for an
        // accepted one as the bundled-file test expects.
        EXPECT_NE(check.out.find("result 0"), std::string::npos) << bad.what;
    }
}

TEST(DefinitionRefusal, VehicleToolAnswersVersionAndHelp) {
    TempDir dir;
    const Result version = RunCommand(dir, Quote(kVehicleTool) + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("zavo-vehicle ") + ZAVO_PACKAGE_VERSION + "\n");
    const Result help = RunCommand(dir, Quote(kVehicleTool) + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--version"), std::string::npos);
}

TEST(DefinitionRefusal, EveryProblemOfAFileIsListed) {
    TempDir dir;
    const std::string def = dir.file("bad.def");
    WriteFileBytes(def, WithValue("M", "0") + " MU 1\n TIRE_SC 5\n");
    const Result check = RunCommand(dir, Quote(kVehicleTool) + " check " + Quote(def));
    EXPECT_EQ(check.status, 1);
    for (const char* part : {":21: M 0: out of range; give a number from 20 to 100000 kg",
                             ":48: MU 1: unknown keyword; did you mean MU0?",
                             ":49: TIRE_SC 5: given again; the first is on line 26"})
        EXPECT_NE(check.err.find(def + part), std::string::npos) << part << "\n" << check.err;
}

TEST(DefinitionRefusal, BundledDefinitionsPassTheCheck) {
    TempDir dir;
    // Walks the whole data tree, so every .def placed there must pass the check.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kData)) {
        if (entry.path().extension() != ".def") continue;
        const Result check = RunCommand(dir, Quote(kVehicleTool) + " check " + Quote(entry.path()));
        EXPECT_EQ(check.status, 0) << entry.path() << ": " << check.err;
        EXPECT_NE(check.out.find("result 1"), std::string::npos) << entry.path();
    }
}

TEST(HeadlessEndToEnd, StartsWithoutLoadingTheFmuLibraries) {
    // The loader names every library it maps (glibc's LD_DEBUG); libxml2 and
    // libzip, and ICU and OpenSSL behind them, wait for the first FMU.
    TempDir dir;
    const Result r = RunZavo(dir, "--duration 0.004 --quiet", "LD_DEBUG=files");
    ASSERT_EQ(r.status, 0) << r.err;
    // Finding libc.so proves the loader report reached stderr, so the libraries' absence below is
    // a real result and not an empty log.
    ASSERT_NE(r.err.find("libc.so"), std::string::npos) << "no loader report: " << r.err;
    for (const char* library : {"libxml2", "libzip", "libicu", "libcrypto"})
        EXPECT_EQ(r.err.find(library), std::string::npos) << library;
}

TEST(HeadlessEndToEnd, InputRowsActAtTheirSubstepWhateverTheSubsample) {
    // Throttle, then the brake from 2.01 s: a row takes effect at the first
    // substep at or after its time, so the car stops at the same place however
    // many substeps a tick runs.
    TempDir dir;
    // 2.01 s lies between the substeps ending at 2.008 and 2.012 s, so the brake must start at
    // 2.012 s whether a tick runs 1, 10 or 100 substeps.
    WriteFileBytes(dir.file("inputs.csv"), "time,steer,pedal\n0,0,-0.8\n2.01,0,1\n");
    std::vector<double> stops;
    for (const int subsample : {1, 10, 100}) {
        const std::string log = dir.file("run" + std::to_string(subsample) + ".csv");
        const Result r =
            RunZavo(dir, "--world " + Quote(kWorld) + " --vehicle " + Quote(kVehicle) +
                             " --duration 8 --subsample " + std::to_string(subsample) +
                             " --input " + Quote(dir.file("inputs.csv")) + " --log " + Quote(log));
        ASSERT_EQ(r.status, 0) << r.err;
        const auto rows = ReadLog(log);
        // Whatever the subsample, 8 s still yields 2000 rows of 0.004 s.
        ASSERT_EQ(rows.size(), 2000u) << subsample;
        stops.push_back(
            std::hypot(rows.back()[kX] - rows.front()[kX], rows.back()[kY] - rows.front()[kY]));
    }
    // The car must cover over 5 m, and the three stopping distances must agree within 1 cm.
    EXPECT_GT(stops[0], 5.0);
    EXPECT_NEAR(stops[1], stops[0], 0.01);
    EXPECT_NEAR(stops[2], stops[0], 0.01);
}
