#pragma once

// The simulator with its window: single instance, welcome window, priority,
// then the main window until it closes. Returns the exit status.
int RunDesktop(int argc, char** argv);

// Name of the single-instance channel for one settings file of this user.
#include <string>
std::string InstanceName(const std::string& settingsPath);
