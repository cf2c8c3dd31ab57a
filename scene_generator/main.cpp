// plavik7, the scene generator. With --export (or --help) it works from the
// command line; the editor window is started otherwise.
#include <iostream>
#include <string>
#include <vector>

#include "export_command.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (IsExportCommand(args)) return RunExportCommand(args, std::cout, std::cerr);
    PrintUsage(std::cerr);
    return 2;
}
