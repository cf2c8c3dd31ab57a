// A controller FMU for the tests: steers a little and fails its step from 1 s on.
#include <memory>

#include "real_only_model.h"

namespace fmu {

namespace {

// Has one input, at value reference 0, and reads back whatever was set there; any other reference
// reads 0.1. DoStep tests the communication point t, not t + h. A step from 0.96 of 0.04 therefore
// succeeds, and the next step, from 1.0, fails.
class Failing : public RealOnlyModel {
  public:
    Error GetReal(unsigned vr, double& v) const override {
        v = vr == 0 ? speed_ : 0.1;
        return {};
    }
    Error SetReal(unsigned vr, double v) override {
        // Only reference 0, the forward_speed input, can be set; setting steer at reference 1 is
        // refused.
        if (vr != 0) return "not an input";
        speed_ = v;
        return {};
    }
    Error DoStep(double t, double) override {
        // The returned text is the error reason; an empty Error means success.
        return t >= 1.0 ? "the controller gave up" : Error();
    }

  private:
    double speed_ = 0;
};

ModelInfo BuildInfo() {
    ModelInfo info;
    info.modelName = "failing_controller";
    info.modelIdentifier = "failing_controller";
    info.guid = "{00000000-0000-4000-8000-00000000fa11}";
    Variable speed;
    speed.name = "forward_speed";
    speed.causality = Causality::Input;
    speed.start = "0";
    Variable steer;
    steer.name = "steer";
    steer.causality = Causality::Output;
    // The order here gives the value references: forward_speed is 0 and steer is 1, so steer reads
    // 0.1.
    info.variables = {speed, steer};
    return info;
}

}  // namespace

const ModelInfo& Describe() {
    // A function-local static, built on the first call and shared by every later call.
    static const ModelInfo info = BuildInfo();
    return info;
}

std::unique_ptr<Model> CreateModel(const std::string&) {
    return std::make_unique<Failing>();
}

}  // namespace fmu
