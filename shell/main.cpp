// zavo: the driving simulator. `zavo --headless` runs without a window.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "shell/headless_host.h"
#ifdef ZAVO_WITH_WINDOW
#include "shell/gui/desktop_app.h"
#endif

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool headless = std::find(args.begin(), args.end(), "--headless") != args.end();
    if (!headless) {
#ifdef ZAVO_WITH_WINDOW
        return RunDesktop(argc, argv);
#endif
        std::cerr << "zavo: this build has no window; run \"zavo --headless\" (see --headless "
                     "--help)\n";
        return 1;
    }
    return RunHeadless(args, std::cout, std::cerr);
}
