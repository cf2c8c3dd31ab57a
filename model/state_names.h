// Names of the state numbers, the same as the Python package's (zavo.STATES):
// body scalars and vectors by name, wheel quantities with "_<wheel>" appended,
// the exchange values "exchange_<j>" (700 + j).
#pragma once

#include <string>
#include <vector>

struct StateName {
    std::string name;
    int index;  // positive state number; from 1000 a 3-vector
};

// Every named state, in the order of the Python table.
const std::vector<StateName>& StateNames();
// The state number of a name; 0 when no state has that name.
int StateNumberOf(const std::string& name);
