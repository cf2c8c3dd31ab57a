// The test FMUs' common ground: models that exchange real numbers only and keep
// no state worth saving.
#pragma once

#include <string>
#include <vector>

#include "fmu_model.h"

namespace fmu {

class RealOnlyModel : public Model {
  public:
    Error GetInteger(unsigned, int&) const override { return "none"; }
    Error GetBoolean(unsigned, bool&) const override { return "none"; }
    Error GetString(unsigned, std::string&) const override { return "none"; }
    Error SetInteger(unsigned, int) override { return "none"; }
    Error SetBoolean(unsigned, bool) override { return "none"; }
    Error SetString(unsigned, const std::string&) override { return "none"; }
    Error Initialize(double) override { return {}; }
    std::vector<char> SaveState() const override { return {}; }
    Error RestoreState(const std::vector<char>&) override { return {}; }
};

}  // namespace fmu
