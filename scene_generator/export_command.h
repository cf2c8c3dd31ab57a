// The command-line world export of plavik7:
//   plavik7 --export SCENE.pvk OUT.wrl [--preview] [--library DIR]
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The About box's line; also the first line of --version.
constexpr const char* kPlavikVersionText = "plavik7 Version 2.4";

// True when the arguments (without the program name) ask for the command line
// rather than the window: any option ("--export", "--help", "--version", or one
// that is wrong and answered with the usage).
bool IsExportCommand(const std::vector<std::string>& args);

// Runs the command; returns the process exit status (0 done, 1 failed, 2 usage).
int RunExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

void PrintUsage(std::ostream& out);    // short, after a wrong argument
void PrintHelp(std::ostream& out);     // --help; the manual page plavik7(1) is written from it
void PrintVersion(std::ostream& out);  // --version
