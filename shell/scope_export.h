// What the scope shows, as a CSV table.
#pragma once

#include <string>
#include <vector>

#include "shell/scope_history.h"

// A header "time (s),<name> (<unit>),..." then one line per row with
// t0 <= t <= t1: the time and each channel's value as the shortest text that
// reads back to the same number; an empty field where a value is not finite.
// Lines end in CR LF, like the run log. names and units are by channel.
std::string ScopeCsv(const ScopeHistory& history, double t0, double t1,
                     const std::vector<int>& channels, const std::vector<std::string>& names,
                     const std::vector<std::string>& units);
