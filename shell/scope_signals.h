// The signals the scope can show: every named state (a vector's components
// each on their own) and a few values in the units drivers read, with their
// units and the smallest value span worth showing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "shell/scope_history.h"

class StateIndexTable;

struct ScopeSignal {
    std::string name;   // "speed_kmh", "throttle", "position.x", "susp_0"
    std::string unit;   // "" where the value has none
    std::string group;  // where the signal chooser lists it
    double minSpan;     // an axis of this signal is never narrower
    bool integer;       // shown without decimals (the gear)
};

// Every signal, in the order the chooser lists them; the history's channels.
const std::vector<ScopeSignal>& ScopeSignals();
// The channel of a name; -1 when no signal has that name.
int ScopeSignalNumber(const std::string& name);
// The smallest axis span of values in a unit.
double MinimumSpanOf(const std::string& unit);

// Reads every signal's value through the state slots, as a plug-in sees them;
// NaN where the table has no such state.
void SampleScopeSignals(const StateIndexTable& table, float* out);

// Keeps the scope's history of every signal, one row per tick, within a fixed
// memory budget.
class ScopeRecorder {
  public:
    // 32 MiB: at a 40 ms tick about 13 minutes at full rate, then the run from
    // its start thinned to at most 3,240 rows.
    static constexpr std::size_t kDefaultBudget = std::size_t{32} << 20;

    explicit ScopeRecorder(std::size_t budgetBytes = kDefaultBudget);
    // A row of every signal at time t (rising; see ScopeHistory::add).
    void record(double t, const StateIndexTable& table);
    const ScopeHistory& history() const { return history_; }
    void clear() { history_.clear(); }

  private:
    ScopeHistory history_;
    std::vector<float> row_;
};
