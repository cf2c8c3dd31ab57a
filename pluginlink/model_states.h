#pragma once

// The plug-in server's view of the model: the StateIndexTable behind the
// PluginStateTable interface. Writing blocks lend a float or a vector value
// and the model's slot is pointed at it.

#include "plugin_states.h"
#include "state_slots.h"

namespace plugin {

class ModelStateTable : public PluginStateTable {
  public:
    // Uses the given table; by default the process-wide one of the model.
    explicit ModelStateTable(const StateIndexTable& table = StateIndexTable::Process())
        : table_(table) {}

    StateKind KindOf(int index) const override;
    void Read(int index, float* out) const override;
    std::unique_ptr<LentState> Lend(int index) override;

  private:
    const StateIndexTable& table_;
};

}  // namespace plugin
