#pragma once

// The simulator with its window: single instance, welcome window, priority,
// then the main window until it closes. Returns the exit status. --help and
// --version are answered before anything of the window system is touched.
int RunDesktop(int argc, char** argv);

#include "shell/version.h"

// Name of the single-instance channel for one settings file of this user.
#include <string>
std::string InstanceName(const std::string& settingsPath);
