#include "shell/data_paths.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

#ifndef ZAVO_SOURCE_DATA_DIR
#define ZAVO_SOURCE_DATA_DIR "data"
#endif

std::string ZavoHome() {
    if (const char* env = std::getenv("ZAVO_HOME"); env && *env) return env;
    return ZAVO_SOURCE_DATA_DIR;
}

namespace {
std::string InHome(const char* relative) {
    return (std::filesystem::path(ZavoHome()) / relative).string();
}
}  // namespace

std::string DemoWorldPath() {
    return InHome("demo/demo.wrl");
}
std::string DefaultVehiclePath() {
    return InHome("vehicles/default.def");
}

std::string ResolveDataFile(const std::string& configured, const std::string& bundled,
                            const char* kind) {
    std::error_code ec;
    if (!configured.empty() && std::filesystem::is_regular_file(configured, ec)) return configured;
    std::cerr << "zavo: " << kind << " \"" << configured << "\" not found; using " << bundled
              << "\n";
    return bundled;
}
