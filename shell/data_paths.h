#pragma once

#include <string>

// The folder of the bundled data: installed beside the program, else $ZAVO_HOME,
// else the data folder of the source tree the program was built from.
std::string ZavoHome();

// Bundled fallbacks for a first start.
std::string DemoWorldPath();       // <home>/demo/demo.wrl
std::string DefaultVehiclePath();  // <home>/vehicles/default.def

// The configured file when it exists, else the bundled one; a fallback is said on
// stderr (what is meant is the configured file of the named kind).
std::string ResolveDataFile(const std::string& configured, const std::string& bundled,
                            const char* kind);
