// zavo: the driving simulator. `zavo --headless` runs in this process, linked only
// against the simulation cores so that it starts quickly; without --headless the
// window program `zavo-window` next to this executable takes over the process.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "shell/headless_host.h"
#include "shell/version.h"

namespace {

std::filesystem::path WindowProgram(const char* argv0) {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = std::filesystem::absolute(argv0, ec);
    return self.parent_path() / "zavo-window";
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Answered here, so that a build without the window tells what it is too.
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        PrintVersion(std::cout);
        return 0;
    }
    const bool headless = std::find(args.begin(), args.end(), "--headless") != args.end();
    if (headless) {
        // The world's buffers come and go while it loads: kept in the heap rather
        // than mapped and unmapped each time, their pages are touched only once.
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 128 << 20);
        return RunHeadless(args, std::cout, std::cerr);
    }

    const std::filesystem::path window = WindowProgram(argc > 0 ? argv[0] : "zavo");
    std::error_code ec;
    if (!std::filesystem::exists(window, ec)) {
        std::cerr << "zavo: this build has no window (" << window.string()
                  << " is missing); run \"zavo --headless\" (see --headless --help)\n";
        return 1;
    }
    std::vector<char*> windowArgs(argv, argv + argc);
    windowArgs.push_back(nullptr);
    execv(window.c_str(), windowArgs.data());
    std::cerr << "zavo: cannot start " << window.string() << ": " << std::strerror(errno) << "\n";
    return 1;
}
