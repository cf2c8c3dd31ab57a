// Helpers of the FMU tests: the vehicle FMU loaded through our host, and the
// run-log row of its outputs.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fmu_host.h"

namespace fmutest {

inline std::unique_ptr<fmu::LoadedFmu> LoadOrFail(const std::string& path) {
    std::string error;
    auto fmu = fmu::LoadedFmu::Load(path, error);
    EXPECT_TRUE(fmu) << path << ": " << error;
    return fmu;
}

// Instantiated and initialised (with the given real parameters set before).
inline std::unique_ptr<fmu::Instance> Started(
    const fmu::LoadedFmu& fmu, const std::string& name,
    const std::vector<std::pair<std::string, double>>& parameters = {}) {
    auto in = std::make_unique<fmu::Instance>(fmu, name);
    EXPECT_TRUE(in->Instantiate()) << in->lastError();
    EXPECT_TRUE(in->EnterInitialization(0)) << in->lastError();
    for (const auto& [n, v] : parameters) EXPECT_TRUE(in->SetReal(n, v)) << in->lastError();
    EXPECT_TRUE(in->ExitInitialization()) << in->lastError();
    return in;
}

// The 23 values of a run-log row, formatted as the log writes them.
inline std::string LogRow(fmu::Instance& in) {
    std::vector<std::string> names = {"time", "x", "y", "z", "roll", "pitch", "yaw"};
    for (const char* q : {"susp_", "wheel_angle_", "steer_angle_", "susp_force_"})
        for (int w = 0; w < 4; ++w) names.push_back(q + std::to_string(w));
    std::string row;
    for (const std::string& n : names) {
        char buffer[64];
        const double v = static_cast<double>(static_cast<float>(in.Real(n)));
        const auto r =
            std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 3);
        row += ' ';
        row.append(buffer, r.ptr);
        row += ',';
    }
    return row;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of its own under the build tree, emptied first.
inline std::filesystem::path ScratchFolder(const std::string& name) {
    const auto dir = std::filesystem::path(ZAVO_BINARY_DIR) / "test-scratch" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace fmutest
