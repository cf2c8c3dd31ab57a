#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin_client.h"

namespace plugin {
namespace {

struct HeadlessRun {
    std::vector<float> times;      // state 4 as read at each exchange
    std::vector<float> positions;  // x of state 1001
    std::string error;             // what ended the client
    int status = -1;               // exit status of the simulator
};

// Runs `zavo --headless` in lock-step with one client that reads the
// simulation time and the position and holds the throttle (state 1).
HeadlessRun RunWithClient(const std::string& extraOptions) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zavo-lockstep-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string command = std::string(ZAVO_PROGRAM) +
                                " --headless --quiet --lockstep --wait-plugins 1"
                                " --plugin-address 127.0.0.1 --plugin-port 0 --settings " +
                                (dir / "zavo.ini").string() + " " + extraOptions;
    HeadlessRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char line[128] = {};
    unsigned port = 0;
    if (std::fgets(line, sizeof line, pipe)) std::sscanf(line, "Plug-in port %u", &port);
    EXPECT_NE(port, 0u) << line;
    PluginSession session;
    std::vector<float> reads;
    if (port != 0 &&
        session.Open("127.0.0.1", static_cast<uint16_t>(port), "e2e", {-4, -1001, 1}, run.error)) {
        while (session.Step({0.6f}, reads, run.error)) {
            run.times.push_back(reads[0]);
            run.positions.push_back(reads[1]);
        }
    }
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::filesystem::remove_all(dir);
    return run;
}

TEST(HeadlessLockstep, EveryExchangeAdvancesOnePluginPeriodAndRunsRepeat) {
    const HeadlessRun first = RunWithClient("--duration 2");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.error, kClosedText) << "the client ends with the simulator";
    // 2 s at 40 ms per tick and one exchange per tick, plus the first empty one.
    ASSERT_EQ(first.times.size(), 50u);
    for (std::size_t k = 0; k < first.times.size(); ++k)
        EXPECT_NEAR(first.times[k], 0.04 * static_cast<double>(k + 1), 1e-4) << k;

    const HeadlessRun second = RunWithClient("--duration 2");
    EXPECT_EQ(second.positions, first.positions) << "a lock-step run repeats exactly";
    EXPECT_NE(first.positions.front(), first.positions.back()) << "the throttle moved the car";
}

// A plug-in address that is none, or not one of this machine, is refused.
TEST(HeadlessLockstep, RefusesAPluginAddressItCannotListenOn) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zavo-address-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const char* address : {"1.2.3.400", "192.0.2.1"}) {
        const std::string command =
            std::string(ZAVO_PROGRAM) + " --headless --quiet --duration 0.1 --plugin-address " +
            address + " --settings " + (dir / "zavo.ini").string() + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char line[256];
        while (std::fgets(line, sizeof line, pipe)) output += line;
        const int status = pclose(pipe);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << address;
        EXPECT_NE(output.find("plug-in"), std::string::npos) << output;
        EXPECT_NE(output.find(address), std::string::npos) << output;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace plugin
