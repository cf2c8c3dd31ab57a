// A controller FMU for the tests that gives values no state can hold: it throttles
// and steers a little, its steering turns NaN from 0.5 s on, and its brake is
// infinite from the start.
#include <cmath>
#include <limits>
#include <memory>

#include "real_only_model.h"

namespace fmu {

namespace {

class NotANumber : public RealOnlyModel {
  public:
    Error GetReal(unsigned vr, double& v) const override {
        switch (vr) {
            case 0:
                v = time_ < 0.5 ? 0.1 : std::nan("");
                break;
            case 1:
                v = 0.3;
                break;
            default:
                v = std::numeric_limits<double>::infinity();
                break;
        }
        return {};
    }
    Error SetReal(unsigned, double) override { return "not an input"; }
    Error Initialize(double t) override {
        time_ = t;
        return {};
    }
    Error DoStep(double t, double h) override {
        time_ = t + h;
        return {};
    }

  private:
    double time_ = 0;
};

ModelInfo BuildInfo() {
    ModelInfo info;
    info.modelName = "nan_controller";
    info.modelIdentifier = "nan_controller";
    info.guid = "{00000000-0000-4000-8000-0000000000aa}";
    for (const char* name : {"steer", "throttle", "brake"}) {
        Variable v;
        v.name = name;
        v.causality = Causality::Output;
        info.variables.push_back(v);
    }
    return info;
}

}  // namespace

const ModelInfo& Describe() {
    static const ModelInfo info = BuildInfo();
    return info;
}

std::unique_ptr<Model> CreateModel(const std::string&) {
    return std::make_unique<NotANumber>();
}

}  // namespace fmu
