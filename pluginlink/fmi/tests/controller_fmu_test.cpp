// Controller FMUs: the lane keeper driving the demo lap through `zavo --fmu` and,
// the other way round, closing the loop with zavo.fmu in our own host; the
// refusals and a failing step; state names and map files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zip.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>

#include "controller_fmu.h"
#include "fmu_test_support.h"
#include "model/state_names.h"

namespace fs = std::filesystem;
using namespace fmutest;

namespace {

// status stays -1 when the pipe cannot be opened or the program did not exit normally.
struct Result {
    int status = -1;
    std::string out;  // standard output and error together
};

Result RunZavo(const std::string& arguments, const fs::path& dir) {
    const std::string data = ZAVO_TEST_DATA_DIR;
    // Arguments are pasted into a shell command unquoted, so callers wrap each path in single
    // quotes themselves; 2>&1 puts error output into the same text the tests search.
    const std::string command = "ZAVO_PLUGIN_PORT=0 '" + std::string(ZAVO_PROGRAM) +
                                "' --headless --settings '" + (dir / "none.ini").string() +
                                "' --world '" + data + "/demo/demo.wrl' --vehicle '" + data +
                                "/vehicles/default.def' " + arguments + " 2>&1";
    Result r;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    // WEXITSTATUS is only meaningful after WIFEXITED, hence the guard.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

double Metric(const std::string& out, const std::string& name) {
    std::smatch m;
    // Finds the first "name=number" in the output and returns NaN when it is missing, which makes
    // every EXPECT_GT or EXPECT_LT on it fail; name is put into the pattern unescaped.
    if (!std::regex_search(out, m, std::regex(name + "=([-0-9.e+]+)"))) return std::nan("");
    return std::stod(m[1]);
}

// A zip of the given entries.
void MakeZip(const fs::path& path, const std::map<std::string, std::string>& entries) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, content] : entries) {
        // With freep 0 the source refers to content without owning it, so the map's strings must
        // live until zip_close writes the archive, which they do as the map outlives this call.
        zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(z), 0);
}

// The smallest description the host reads: a CoSimulation or only a ModelExchange element, and no
// variables.
std::string Description(bool coSimulation) {
    return std::string(
               "<?xml version=\"1.0\"?>\n<fmiModelDescription fmiVersion=\"2.0\" "
               "modelName=\"m\" guid=\"{1}\">\n") +
           (coSimulation ? "<CoSimulation modelIdentifier=\"m\"/>\n"
                         : "<ModelExchange modelIdentifier=\"m\"/>\n") +
           "<ModelVariables/>\n</fmiModelDescription>\n";
}

const std::string kMap = std::string(ZAVO_SOURCE_DIR) + "/examples/fmu_lane_keeper/lane_keeper.map";

}  // namespace

TEST(ControllerFmu, LaneKeeperDrivesTheDemoLapThroughTheSimulator) {
    const fs::path dir = ScratchFolder("fmu_lap");
    const Result r = RunZavo("--duration 40 --metrics --fmu '" + std::string(LANE_KEEPER_FMU) +
                                 "' --fmu-map '" + kMap + "'",
                             dir);
    ASSERT_EQ(r.status, 0) << r.out;
    // rfind at position 0 succeeds only when the output starts with the text.
    EXPECT_EQ(r.out.rfind("Plug-in port ", 0), 0u) << "the port line comes first\n" << r.out;
    EXPECT_NE(r.out.find("FMU connected: lane_keeper: 4 inputs"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Plugins=1"), std::string::npos) << r.out;
    // About 10 m/s for 40 s: more than the 346 m of the loop, in the lane and upright.
    EXPECT_GT(Metric(r.out, "distance_m"), 350) << r.out;
    EXPECT_LT(Metric(r.out, "top_speed_mps"), 12) << r.out;
    EXPECT_LT(Metric(r.out, "max_road_offset_m"), 3.0) << r.out;
    EXPECT_EQ(Metric(r.out, "resets"), 0) << r.out;
}

// Runs the vehicle FMU and the lane keeper together in this host, with no simulator process.
TEST(ControllerFmu, LaneKeeperClosesTheLoopWithTheVehicleFmuInOurHost) {
    auto vehicle = LoadOrFail(ZAVO_FMU);
    auto keeper = LoadOrFail(LANE_KEEPER_FMU);
    ASSERT_TRUE(vehicle && keeper);
    auto car = Started(*vehicle, "car");
    auto pid = Started(*keeper, "pid");
    const double h = 0.04;
    const double x0 = car->Real("x"), y0 = car->Real("y");
    double worst = 0, travelled = 0, px = x0, py = y0;
    bool left = false, lap = false;
    // Stops at 60 s or as soon as a lap is detected.
    for (double t = 0; t < 60 && !lap; t += h) {
        // Each step the controller reads the car's outputs from the previous step, steps, and only
        // then are its commands given to the car, so the car always acts on one-step-old
        // measurements.
        ASSERT_TRUE(pid->SetReal("road_offset", car->Real("road_offset")));
        ASSERT_TRUE(pid->SetReal("road_heading", car->Real("road_heading")));
        ASSERT_TRUE(pid->SetReal("angles[3]", car->Real("yaw")));
        ASSERT_TRUE(pid->SetReal("forward_speed", car->Real("forward_speed")));
        ASSERT_TRUE(pid->DoStep(t, h)) << pid->lastError();
        ASSERT_TRUE(car->SetReal("steering", pid->Real("steer")));
        ASSERT_TRUE(car->SetReal("throttle", pid->Real("throttle")));
        ASSERT_TRUE(car->SetReal("brake", pid->Real("brake")));
        ASSERT_TRUE(car->DoStep(t, h)) << car->lastError();
        const double x = car->Real("x"), y = car->Real("y");
        travelled += std::hypot(x - px, y - py);
        px = x;
        py = y;
        // The first 2 s are left out of the worst lane error so the start-up transient does not
        // count.
        if (t > 2) worst = std::max(worst, std::fabs(pid->Real("lane_error")));
        const double away = std::hypot(x - x0, y - y0);
        left = left || away > 30;
        // A lap means having been more than 30 m from the start, being back within 5 m of it, and
        // having driven over 100 m.
        lap = left && away < 5 && travelled > 100;
    }
    EXPECT_TRUE(lap) << "travelled " << travelled;
    EXPECT_LT(worst, 1.0);
    std::printf("closed loop through zavo.fmu: lap %.1f m, largest lane error %.2f m\n", travelled,
                worst);
}

TEST(ControllerFmu, RefusalsSayWhy) {
    const fs::path dir = ScratchFolder("fmu_refusals");
    { std::ofstream(dir / "text.fmu") << "not a zip"; }
    MakeZip(dir / "plain.fmu", {{"readme.txt", "no description"}});
    MakeZip(dir / "windows.fmu",
            {{"modelDescription.xml", Description(true)}, {"binaries/win64/m.dll", "MZ"}});
    MakeZip(dir / "exchange.fmu", {{"modelDescription.xml", Description(false)}});
    // The entry name climbs two levels out of resources, which is what the two existence checks at
    // the end look for.
    MakeZip(dir / "escape.fmu",
            {{"modelDescription.xml", Description(true)}, {"resources/../../escaped.txt", "x"}});
    {
        std::ofstream(dir / "bad.map") << "lane_error = nowhere\n";
        std::ofstream(dir / "broken.map") << "lane_error\n";
    }
    const std::string keeper = LANE_KEEPER_FMU;
    const struct {
        std::string arguments;
        std::string reason;
    } cases[] = {
        {"--fmu '" + (dir / "missing.fmu").string() + "'", "does not exist"},
        {"--fmu '" + (dir / "text.fmu").string() + "'", "not an FMU (not a zip archive"},
        {"--fmu '" + (dir / "plain.fmu").string() + "'", "not an FMU (no modelDescription.xml)"},
        {"--fmu '" + (dir / "windows.fmu").string() + "'",
         "no binary for linux64 (binaries/linux64/m.so); it has binaries for: win64"},
        {"--fmu '" + (dir / "exchange.fmu").string() + "'", "model exchange only"},
        {"--fmu '" + (dir / "escape.fmu").string() + "'", "outside the FMU's folder"},
        {"--fmu '" + keeper + "'", "output \"lane_error\" matches no state"},
        {"--fmu '" + keeper + "' --fmu-map '" + (dir / "bad.map").string() + "'",
         "(mapped to \"nowhere\") matches no state"},
        {"--fmu '" + keeper + "' --fmu-map '" + (dir / "broken.map").string() + "'",
         "broken.map:1: expected"},
        {"--fmu-map '" + kMap + "'", "--fmu-map comes after the --fmu it maps"},
    };
    // Every case must end with exit status 1 and print its reason somewhere in the output.
    for (const auto& c : cases) {
        const Result r = RunZavo("--duration 1 " + c.arguments, dir);
        EXPECT_EQ(r.status, 1) << c.arguments << "\n" << r.out;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << c.arguments << "\n" << r.out;
    }
    // Checks both the scratch folder's parent and the temporary folder, so an entry written
    // outside the unpack folder by either path would be caught.
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "escaped.txt"));
}

TEST(ControllerFmu, FailingStepStopsTheRunWithTheLogComplete) {
    const fs::path dir = ScratchFolder("fmu_failing");
    const Result r = RunZavo("--duration 5 --fmu '" + std::string(FAILING_FMU) + "' --log '" +
                                 (dir / "run.csv").string() + "'",
                             dir);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("the FMU failing_controller failed at 1.04 s; the run stops there: "
                         "fmi2DoStep failed: fmi2DoStep at t = 1.000000: the controller gave up"),
              std::string::npos)
        << r.out;
    const std::string log = ReadFile(dir / "run.csv");
    ASSERT_GE(log.size(), 2u);
    // A trailing CRLF shows the last row of the log was written out whole although the run stopped
    // with a failure.
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
    // The row at 1.040 s is present and no row at 1.044 s follows it, so the log ends at the
    // failure time given in the message.
    EXPECT_NE(log.find(" 1.040,"), std::string::npos);
    EXPECT_EQ(log.find(" 1.044,"), std::string::npos);
}

TEST(ControllerFmu, StateTargetsAndMapFiles) {
    const struct {
        const char* text;
        bool ok;
        int index, element;
    } cases[] = {
        {"steer", true, 3, -1},       {"road_offset", true, 5, -1},  {"position[1]", true, 1001, 0},
        {"angles[3]", true, 1004, 2}, {"exchange_0", true, 700, -1}, {"-9", true, 9, -1},
        {"1002[2]", true, 1002, 1},   {"susp_3", true, 412, -1},     {"position[4]", false, 0, 0},
        {"position[", false, 0, 0},   {"nowhere", false, 0, 0},      {"", false, 0, 0},
        {"0", false, 0, 0},
    };
    for (const auto& c : cases) {
        fmu::StateTarget t;
        EXPECT_EQ(fmu::ParseStateTarget(c.text, t), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(t.index, c.index) << c.text;
        EXPECT_EQ(t.element, c.element) << c.text;
    }
    const fs::path dir = ScratchFolder("fmu_map");
    // Covers a comment line, a blank line, "=" or spaces as the separator, a trailing comment and
    // a CRLF line end in one file.
    std::ofstream(dir / "a.map") << "# comment\n\nu = steer  # trailing\nv   position[2]\r\n";
    std::map<std::string, std::string> map;
    EXPECT_EQ(fmu::ReadFmuMap((dir / "a.map").string(), map), "");
    EXPECT_EQ(map, (std::map<std::string, std::string>{{"u", "steer"}, {"v", "position[2]"}}));
}

TEST(ControllerFmu, StateNamesAreThoseOfThePythonPackage) {
    // Needs /usr/bin/python3 and the package source; the listing must match the C++ table line by
    // line, names and indices in the same order.
    const std::string command = "cd '" + std::string(ZAVO_SOURCE_DIR) +
                                "/python' && /usr/bin/python3 -c 'from zavo.states import STATES\n"
                                "for n, i in STATES.items(): print(n, i)'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string python;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) python.append(buffer.data(), n);
    ASSERT_EQ(pclose(pipe), 0);
    std::string ours;
    for (const StateName& s : StateNames()) ours += s.name + " " + std::to_string(s.index) + "\n";
    EXPECT_EQ(ours, python);
}

TEST(ControllerFmu, OutputsNoStateCanHoldAreNotTakenAndAreReported) {
    const fs::path dir = ScratchFolder("fmu_nan");
    const Result r = RunZavo("--duration 2 --metrics --fmu '" + std::string(NAN_FMU) + "' --log '" +
                                 (dir / "run.csv").string() + "'",
                             dir);
    ASSERT_EQ(r.status, 0) << r.out;
    // The first value not taken is said once, where it came from; the count at the end.
    const std::string first =
        "zavo: the FMU nan_controller wrote +infinity to state brake (its output \"brake\"); "
        "non-finite values are not taken (the state keeps its value)";
    const auto at = r.out.find(first);
    EXPECT_NE(at, std::string::npos) << r.out;
    // Searching again after the first message shows it is printed only once.
    EXPECT_EQ(r.out.find("the FMU nan_controller wrote", at + first.size()), std::string::npos)
        << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        r.out, m, std::regex("zavo: ([0-9]+) non-finite value\\(s\\) written by plug-ins")))
        << r.out;
    // The total from the end-of-run summary, compared below with the status pane and the expected
    // count.
    const long refused = std::stol(m[1]);
    // The status pane counts the same values.
    EXPECT_NE(r.out.find("(non-finite values not taken: " + std::to_string(refused) + ")"),
              std::string::npos)
        << r.out;

    // The throttle was taken and the steering held at its last finite value: the car
    // drove, and its log holds numbers only.
    EXPECT_GT(Metric(r.out, "distance_m"), 0.5) << r.out;
    const std::string log = ReadFile(dir / "run.csv");
    for (const char* bad : {"nan", "inf"}) EXPECT_EQ(log.find(bad), std::string::npos) << bad;
    std::vector<std::vector<double>> rows;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::vector<double> row;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) {
            double v = 0;
            // Cells that do not start with a number, such as header text, are skipped, so header
            // lines fall under the 16-cell filter below.
            if (std::sscanf(cell.c_str(), "%lf", &v) == 1) row.push_back(v);
        }
        if (row.size() >= 16) rows.push_back(row);
    }
    ASSERT_GT(rows.size(), 10u);
    const auto steerAt = [&](double t) {
        for (const auto& row : rows)
            if (row[0] >= t) return row[15];  // the first wheel's steer angle
        return std::nan("");
    };
    EXPECT_GT(std::fabs(steerAt(0.45)), 1e-3) << "steered before the NaN";
    EXPECT_NEAR(steerAt(1.9), steerAt(0.6), 1e-3) << "the steering kept its value";
    // 50 exchanges of 40 ms: the brake refused at the start and at each, the steering
    // at those that end at 0.52 s and later.
    EXPECT_EQ(refused, 1 + 50 + 38);
}
