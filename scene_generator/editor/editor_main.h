// Runs the scene generator's window; argv[1], when given, is a scene file to open.
#pragma once

int RunEditor(int argc, char** argv);
