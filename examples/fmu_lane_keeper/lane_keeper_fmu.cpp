// The lane keeper (lane_keeper.c) behind the shared FMI layer: its variables,
// named after the simulator's states so that `zavo --fmu` connects them as they
// are.
#include <cstring>
#include <memory>

#include "fmu_model.h"
#include "lane_keeper.h"

namespace fmu {

namespace {

// Value references: 0 to 3 are the inputs held in in_, 4 to 7 the outputs, 8 to 12 the parameters;
// BuildInfo adds the variables in this same order.
enum Ref : unsigned {
    kRoadOffset,
    kRoadHeading,
    kYaw,
    kForwardSpeed,
    kSteer,
    kThrottle,
    kBrake,
    kLaneError,
    kLane,
    kSpeed,
    kKp,
    kKi,
    kKd,
    kCount
};

ModelInfo BuildInfo() {
    ModelInfo info;
    info.modelName = "lane_keeper";
    info.modelIdentifier = "lane_keeper";
    info.guid = "{3d0c6a52-5b7e-4c21-9f1e-0c8f6d1e2b47}";
    info.description = "PID lane keeping and PI speed control for the zavo demo loop";
    info.defaultStepSize = 0.04;
    // Parameters get Fixed variability, everything else Continuous; start defaults to "0" unless
    // given.
    auto add = [&](const char* name, Causality c, const char* unit, const char* description,
                   const char* start = "0") {
        Variable v;
        v.name = name;
        v.causality = c;
        v.variability = c == Causality::Parameter ? Variability::Fixed : Variability::Continuous;
        v.unit = unit;
        v.description = description;
        v.start = start;
        info.variables.push_back(v);
    };
    add("road_offset", Causality::Input, "m", "Lateral offset from the road's centre line");
    add("road_heading", Causality::Input, "rad", "Direction of the road");
    add("angles[3]", Causality::Input, "rad", "Yaw of the car");
    add("forward_speed", Causality::Input, "m/s", "Speed along the heading");
    add("steer", Causality::Output, "rad", "Steering angle, + left");
    add("throttle", Causality::Output, "", "Throttle, 0..1");
    add("brake", Causality::Output, "", "Brake, 0..1");
    add("lane_error", Causality::Output, "m", "Lane centre minus the car's lateral offset");
    // These start values repeat the defaults lane_keeper_init sets, so the description matches a
    // fresh instance.
    add("lane", Causality::Parameter, "m", "Lane centre, left of the road's centre line", "-1.75");
    add("speed", Causality::Parameter, "m/s", "Target speed", "10");
    add("kp", Causality::Parameter, "rad/m", "Steering gain", "0.08");
    add("ki", Causality::Parameter, "rad/(m.s)", "Steering integral gain", "0.005");
    add("kd", Causality::Parameter, "rad.s/m", "Steering derivative gain", "0.01");
    return info;
}

class LaneKeeperFmu : public Model {
  public:
    // k_ is zeroed by its initializer first; lane_keeper_init then sets gains, targets and
    // outputs.
    LaneKeeperFmu() { lane_keeper_init(&k_); }

    Error GetReal(unsigned vr, double& v) const override {
        const double* p = Field(vr);
        if (p == nullptr) return "no such variable";
        v = *p;
        return {};
    }
    // The const_cast is sound because Field returns pointers into this object, which is not const
    // here; output references are refused so that only inputs and parameters can be written.
    Error SetReal(unsigned vr, double v) override {
        double* p = const_cast<double*>(Field(vr));
        if (p == nullptr || vr == kSteer || vr == kThrottle || vr == kBrake || vr == kLaneError)
            return "no such input or parameter";
        *p = v;
        return {};
    }
    Error GetInteger(unsigned, int&) const override { return "no integer variables"; }
    Error GetBoolean(unsigned, bool&) const override { return "no boolean variables"; }
    Error GetString(unsigned, std::string&) const override { return "no string variables"; }
    Error SetInteger(unsigned, int) override { return "no integer variables"; }
    Error SetBoolean(unsigned, bool) override { return "no boolean variables"; }
    Error SetString(unsigned, const std::string&) override { return "no string variables"; }

    Error Initialize(double) override { return {}; }
    // The time argument is unused; the step reads whatever inputs were last set, in the order road
    // offset, road heading, yaw, forward speed.
    Error DoStep(double, double h) override {
        lane_keeper_step(&k_, in_[0], in_[1], in_[2], in_[3], h);
        return {};
    }
    // The state is the raw bytes of k_ followed by in_, so the PID integrals and previous errors
    // survive a restore.
    std::vector<char> SaveState() const override {
        std::vector<char> bytes(sizeof k_ + sizeof in_);
        std::memcpy(bytes.data(), &k_, sizeof k_);
        std::memcpy(bytes.data() + sizeof k_, in_, sizeof in_);
        return bytes;
    }
    Error RestoreState(const std::vector<char>& bytes) override {
        // Only the length is checked; any byte string of the right size is copied in as it stands.
        if (bytes.size() != sizeof k_ + sizeof in_) return "the state does not belong to this FMU";
        std::memcpy(&k_, bytes.data(), sizeof k_);
        std::memcpy(in_, bytes.data() + sizeof k_, sizeof in_);
        return {};
    }

  private:
    // Inputs map straight into in_ because their enum values are 0 to 3; kp, ki and kd reach only
    // the steering PID, so the pedal gains cannot be set from outside.
    const double* Field(unsigned vr) const {
        switch (vr) {
            case kRoadOffset:
            case kRoadHeading:
            case kYaw:
            case kForwardSpeed:
                return &in_[vr];
            case kSteer:
                return &k_.steer;
            case kThrottle:
                return &k_.throttle;
            case kBrake:
                return &k_.brake;
            case kLaneError:
                return &k_.lane_error;
            case kLane:
                return &k_.lane;
            case kSpeed:
                return &k_.speed;
            case kKp:
                return &k_.steering.kp;
            case kKi:
                return &k_.steering.ki;
            case kKd:
                return &k_.steering.kd;
            default:
                return nullptr;
        }
    }

    LaneKeeper k_{};
    double in_[4] = {0, 0, 0, 0};
};

}  // namespace

const ModelInfo& Describe() {
    // Built on the first call and shared by every later one.
    static const ModelInfo info = BuildInfo();
    return info;
}

// The string argument is ignored; each call returns a new instance with its own controller state.
std::unique_ptr<Model> CreateModel(const std::string&) {
    return std::make_unique<LaneKeeperFmu>();
}

}  // namespace fmu
