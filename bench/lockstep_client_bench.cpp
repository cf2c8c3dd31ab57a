// Lock-step exchanges per second of the C++ plug-in client against the headless
// simulator, with the reads and writes of the Python package's Simulator (time,
// position, angles, velocity, forward speed, road offset and heading, engine
// speed, gear; throttle, brake, steering).
//
//   lockstep_client_bench ZAVO [STEPS] [SUBPLUG]

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plugin_client.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lockstep_client_bench ZAVO [STEPS] [SUBPLUG]\n");
        return 2;
    }
    const long steps = argc > 2 ? std::atol(argv[2]) : 20000;
    const std::string subplug = argc > 3 ? argv[3] : "10";
    const std::string command = std::string(argv[1]) +
                                " --headless --quiet --lockstep --lockstep-timeout 600000"
                                " --plugin-address 127.0.0.1 --plugin-port 0 --wait-plugins 1"
                                " --end-with-plugins --duration 10000000 --subplug " +
                                subplug;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return 1;
    char line[128] = {};
    unsigned port = 0;
    if (std::fgets(line, sizeof line, pipe)) std::sscanf(line, "Plug-in port %u", &port);
    if (port == 0) {
        std::fprintf(stderr, "lockstep_client_bench: no port from the simulator\n");
        pclose(pipe);
        return 1;
    }
    plugin::PluginSession session;
    std::string error;
    std::vector<float> reads;
    if (!session.Open("127.0.0.1", static_cast<uint16_t>(port), "bench",
                      {-4, -1001, -1004, -1002, -9, -5, -6, -15, -13, 1, 2, 3}, error)) {
        std::fprintf(stderr, "lockstep_client_bench: %s\n", error.c_str());
        pclose(pipe);
        return 1;
    }
    const std::vector<float> writes = {0.3f, 0.0f, 0.02f};
    session.Step(writes, reads, error);  // the first, empty exchange
    const auto start = std::chrono::steady_clock::now();
    long done = 0;
    for (; done < steps && session.Step(writes, reads, error); ++done) {
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    session.Close();
    pclose(pipe);
    std::printf("c_client: %ld steps in %.3f s: %.0f steps/s (subplug %s)\n", done, seconds,
                done / seconds, subplug.c_str());
    return done == steps ? 0 : 1;
}
