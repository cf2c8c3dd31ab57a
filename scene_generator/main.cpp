// plavik7, the scene generator. With --export (or --help) it works from the
// command line; the editor window is started otherwise.
#include <iostream>
#include <string>
#include <vector>

#include "export_command.h"
#ifdef PLAVIK7_EDITOR
#include "editor/editor_main.h"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (IsExportCommand(args)) return RunExportCommand(args, std::cout, std::cerr);
#ifdef PLAVIK7_EDITOR
    return RunEditor(argc, argv);
#else
    PrintUsage(std::cerr);
    return 2;
#endif
}
