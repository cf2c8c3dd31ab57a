// Memory and time of a headless run's --input file: writes a table of ROWS rows
// (10 million by default), loads it and reads it through as a run does, and
// prints the time of each and the process's peak memory.
//   driver_inputs_bench [ROWS]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/driver_inputs.h"

namespace {

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long long rows = argc > 1 ? std::atoll(argv[1]) : 10'000'000;
    const std::string path =
        (std::filesystem::temp_directory_path() / "zavo-driver-inputs-bench.csv").string();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        std::fputs("time,steer,pedal,buttons\n", f);
        for (long long i = 0; i < rows; ++i)
            std::fprintf(f, "%.3f,%.4f,%.4f,0\n", i * 0.001, (i % 2000) / 1000.0 - 1.0,
                         -((i % 1000) / 1000.0));
        std::fclose(f);
    }
    const double fileMb = std::filesystem::file_size(path) / 1e6;
    const double before = PeakMegabytes();

    auto start = std::chrono::steady_clock::now();
    DriverInputTable table;
    const std::string err = table.load(path);
    const double loadSeconds = SecondsSince(start);
    if (!err.empty()) {
        std::fprintf(stderr, "driver_inputs_bench: %s\n", err.c_str());
        return 1;
    }

    // A run's ticks: every 0.04 s of the table's time.
    start = std::chrono::steady_clock::now();
    ControllerState state;
    double sum = 0;
    const double end = rows * 0.001;
    for (double t = 0; t < end; t += 0.04) {
        table.apply(t, state);
        sum += state.steerInput;
    }
    const double runSeconds = SecondsSince(start);
    std::filesystem::remove(path);

    std::printf("rows %lld, file %.0f MB\n", rows, fileMb);
    std::printf("load (check every row): %.2f s\n", loadSeconds);
    std::printf("read through at 0.04 s ticks: %.2f s (checksum %.1f)\n", runSeconds, sum);
    std::printf("peak memory: %.1f MB before loading, %.1f MB after the run\n", before,
                PeakMegabytes());
    return 0;
}
