#pragma once
// What a build of the simulator is: the About box's line, the package version and the
// build id the linker stamped into the executable.
#include <ostream>
#include <string>

// The About box's line; also the first line of --version.
constexpr const char* kZavoVersionText = "ZAVO Version 3.1.1191 built on 07/06/2022";

// The package version of this source tree (e.g. "0.1").
const char* PackageVersion();

// The running executable's GNU build id in hex, or "unknown" when it has none.
std::string BuildId();

// --version: the About box's line, then "zavo PACKAGE_VERSION" and "build BUILD_ID".
void PrintVersion(std::ostream& out);
