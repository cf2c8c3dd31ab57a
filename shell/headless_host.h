#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// `zavo --headless`: the simulation loop without a window. Returns the exit status.
int RunHeadless(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
