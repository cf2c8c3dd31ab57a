/*
 * Locates the bundled data and chooses between a configured file and its bundled fallback.
 */
#include "shell/data_paths.h"

#include <filesystem>
#include <iostream>

#include "data/data_location.h"

std::string ZavoHome() {
    return BundledDataFolder();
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
    // An empty setting, a missing file or anything but a regular file falls back; a failing check
    // sets ec instead of throwing. The bundled path itself is not checked.
    if (!configured.empty() && std::filesystem::is_regular_file(configured, ec)) return configured;
    std::cerr << "zavo: " << kind << " \"" << configured << "\" not found; using " << bundled
              << "\n";
    return bundled;
}
