/*
 * Finds the bundled data and manual folders in a fixed order: a folder relative to the running
 * program's own path, accepted only when a marker exists in it, then the ZAVO_HOME variable, then
 * a source-tree path compiled in. Each call redoes the lookup, since nothing is cached.
 */
#include "data/data_location.h"

#include <cstdlib>
#include <filesystem>

#ifndef ZAVO_SOURCE_DATA_DIR
#define ZAVO_SOURCE_DATA_DIR "data"
#endif
#ifndef ZAVO_SOURCE_DOCS_DIR
#define ZAVO_SOURCE_DOCS_DIR "docs"
#endif
// Paths from the installed programs' folder to the data and to the manual.
#ifndef ZAVO_INSTALLED_DATA_REL
#define ZAVO_INSTALLED_DATA_REL "../share/zavo"
#endif
#ifndef ZAVO_INSTALLED_DOCS_REL
#define ZAVO_INSTALLED_DOCS_REL "../share/doc/zavo"
#endif

namespace fs = std::filesystem;

namespace {

std::string Home() {
    const char* env = std::getenv("ZAVO_HOME");
    // Unset and empty are treated alike, so ZAVO_HOME set to nothing falls through to the next
    // choice.
    return env && *env ? env : "";
}

// The folder `relative` to the program's folder when `marker` exists in it.
std::string BesideProgram(const char* relative, const char* marker) {
    const std::string program = ProgramFolder();
    if (program.empty()) return {};
    std::error_code ec;
    // With the program in /usr/bin, "../share/zavo" gives /usr/bin/../share/zavo, which normalises
    // to /usr/share/zavo.
    const fs::path folder = (fs::path(program) / relative).lexically_normal();
    if (!fs::exists(folder / marker, ec)) return {};
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

std::string ProgramFolder() {
    std::error_code ec;
    // The Linux link to the running executable; any error, such as a missing /proc, gives an empty
    // folder.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return {};
    return self.parent_path().string();
}

std::string InstalledDataFolder() {
    return BesideProgram(ZAVO_INSTALLED_DATA_REL, "vehicles");
}

std::string BundledDataFolder() {
    if (std::string installed = InstalledDataFolder(); !installed.empty()) return installed;
    if (std::string home = Home(); !home.empty()) return home;
    return ZAVO_SOURCE_DATA_DIR;
}

std::string UserManualFolder() {
    if (std::string installed = BesideProgram(ZAVO_INSTALLED_DOCS_REL, "index.html");
        !installed.empty())
        return installed;
    std::error_code ec;
    // Unlike BundledDataFolder, the home is used here only when it holds a docs folder.
    if (std::string home = Home(); !home.empty() && fs::is_directory(fs::path(home) / "docs", ec))
        return (fs::path(home) / "docs").string();
    return ZAVO_SOURCE_DOCS_DIR;
}
