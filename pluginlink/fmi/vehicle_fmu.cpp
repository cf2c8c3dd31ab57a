// The vehicle model as an FMU model: its variables (from the model's own tables:
// state numbers, definition keywords) and the steps, run through the
// simulator's own substep.
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "fmu_model.h"
#include "model/definition_keywords.h"
#include "model/motion_check.h"
#include "model/state_index.h"
#include "model/state_snapshot.h"
#include "model/substep.h"
#include "model/vehicle_model.h"
#include "model/vehicle_validation.h"

namespace fmu {

namespace {

using namespace state_index;

// Says where a variable's value is found. Binding::index is a state number for Scalar and
// Component, and a table index for Keyword and Inertia; the other kinds ignore it.
enum class Access {
    Steering,
    Throttle,
    Brake,
    Reverse,
    Scalar,           // a state number
    Component,        // a component of a vector state
    LongitudinalAcc,  // the acceleration along the heading
    Resets,
    Keyword,  // kDefinitionKeywords[index]
    Inertia,  // kInertiaKeywords[index]
    Dt,
    WorldFile,
    VehicleFile,
};

// component selects x, y or z and is used only by Access::Component.
struct Binding {
    Access access;
    int index = 0;
    int component = 0;
};

// The internal substep, the same as the headless run's --dt, which the row test relies on.
constexpr double kDefaultDt = 0.004;
// Resource paths relative to the resource folder; they are used when the world_file or
// vehicle_file parameter is empty.
constexpr const char* kWorldResource = "demo/demo.wrl";
constexpr const char* kVehicleResource = "vehicles/default.def";
// The road measures every this many substeps, as the simulator's default "subplug".
constexpr int kRoadMeasureSubsteps = 10;
// One doStep runs at most this many substeps (more than a day at the default dt).
constexpr double kMaxSubstepsPerStep = 3e7;

// info.variables and bindings grow together in Add, so index i of both is value reference i. Every
// getter and setter looks a binding up by that index.
struct Table {
    ModelInfo info;
    std::vector<Binding> bindings;

    void Add(Variable v, Binding b) {
        info.variables.push_back(std::move(v));
        bindings.push_back(b);
    }
    // Real outputs are continuous and any other type is discrete.
    void Output(const std::string& name, const char* unit, const std::string& description,
                Binding b, VarType type = VarType::Real) {
        Variable v;
        v.name = name;
        v.type = type;
        v.causality = Causality::Output;
        v.variability = type == VarType::Real ? Variability::Continuous : Variability::Discrete;
        v.unit = unit;
        v.description = description;
        Add(std::move(v), b);
    }
};

// %.9g keeps 9 significant digits, enough to write any float back exactly; 0.004 prints as 0.004.
std::string Text(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.9g", v);
    return buffer;
}

// The order of the calls below fixes every value reference and the generated XML: inputs, outputs,
// dt, the two file parameters, keywords, then inertias. Reordering shifts references for any
// importer.
Table BuildTable() {
    Table t;
    t.info.modelName = "zavo vehicle";
    t.info.modelIdentifier = "zavo";
    // Changes whenever the variable table does (see the test that checks the XML).
    t.info.guid = "{6b1f0d0e-8f3c-4f59-9a57-2e5a7c0f0a31}";
    t.info.description =
        "Four-wheeled vehicle on the ground of a VRML world: body on four struts, tires with "
        "slip, front-wheel drive";
    // 0.04 is ten substeps at the default dt.
    t.info.defaultStepSize = 0.04;

    // Only Real inputs get lo and hi as bounds; the Boolean input ignores them. Its start is
    // "false", and every other input starts at "0".
    auto input = [&](const char* name, VarType type, const char* unit, double lo, double hi,
                     const char* description, Access a) {
        Variable v;
        v.name = name;
        v.type = type;
        v.causality = Causality::Input;
        v.variability = type == VarType::Real ? Variability::Continuous : Variability::Discrete;
        v.unit = unit;
        v.description = description;
        v.start = type == VarType::Boolean ? "false" : "0";
        if (type == VarType::Real) {
            v.min = lo;
            v.max = hi;
        }
        t.Add(std::move(v), {a});
    };
    // ±0.6545 rad is both the allowed range and the bound SetReal enforces.
    input("steering", VarType::Real, "rad", -0.6545, 0.6545,
          "Steering command (before the 1 rad/s rate limit), + left", Access::Steering);
    input("throttle", VarType::Real, "", 0, 1, "Throttle pedal", Access::Throttle);
    input("brake", VarType::Real, "", 0, 1, "Brake pedal (with reverse on: reverse throttle)",
          Access::Brake);
    input("reverse", VarType::Boolean, "", 0, 0, "Reverse switch", Access::Reverse);

    const char* axes[] = {"x", "y", "z"};
    const char* rotations[] = {"roll", "pitch", "yaw"};
    for (int k = 0; k < 3; ++k)
        t.Output(axes[k], "m", "Position in the world", {Access::Component, kPosition, k});
    for (int k = 0; k < 3; ++k)
        t.Output(rotations[k], "rad", "Body angle", {Access::Component, kAngles, k});
    for (int k = 0; k < 3; ++k)
        t.Output(std::string("v") + axes[k], "m/s", "Velocity in the world",
                 {Access::Component, kVelocity, k});
    t.Output("forward_speed", "m/s", "Speed along the heading", {Access::Scalar, kForwardSpeed});
    // Component 2 of the angle rates, matching yaw as component 2 of kAngles.
    t.Output("yaw_rate", "rad/s", "Rate of the yaw angle", {Access::Component, kAngleRates, 2});
    t.Output("lateral_acceleration", "m/s2", "Lateral tire force over the mass",
             {Access::Scalar, kLateralAcceleration});
    // There is no state number for this one; GetReal computes it from the acceleration and the
    // yaw.
    t.Output("longitudinal_acceleration", "m/s2", "Acceleration along the heading",
             {Access::LongitudinalAcc});
    t.Output("road_offset", "m", "Lateral offset from the road's centre line",
             {Access::Scalar, kRoadLateral});
    t.Output("road_heading", "rad", "Heading relative to the road", {Access::Scalar, kRoadHeading});
    t.Output("time", "s", "Simulated time since the last placement",
             {Access::Scalar, kSimulationTime});
    t.Output("gear", "", "Gear: -1 reverse, 0 neutral, 1 forward", {Access::Scalar, kGear});
    // resets is the only Integer variable, so GetInteger serves only it.
    t.Output("resets", "", "Times the vehicle turned over and was placed back", {Access::Resets},
             VarType::Integer);
    const char* wheels = "wheel 0 right front, 1 left front, 2 right rear, 3 left rear";
    const struct {
        const char* name;
        const char* unit;
        const char* description;
        int k;
    } perWheel[] = {
        {"wheel_spin", "rad/s", "Wheel spin rate", kWheelSpinRate},
        {"susp", "m", "Suspension deflection (compression)", kWheelSuspensionDeflection},
        {"wheel_angle", "rad", "Wheel rotation angle", kWheelRotationAngle},
        {"steer_angle", "rad", "Wheel steer angle", kWheelSteerAngle},
    };
    // Ordered by quantity and then by wheel (wheel_spin_0 to _3, then susp_0 to _3 and so on),
    // which is the order the test's LogRow expects.
    for (const auto& q : perWheel)
        for (int w = 0; w < kWheelCount; ++w)
            t.Output(std::string(q.name) + "_" + std::to_string(w), q.unit,
                     std::string(q.description) + ", " + wheels, {Access::Scalar, Wheel(w, q.k)});
    // The strut force is the z component, index 2, of each wheel's suspension force vector.
    for (int w = 0; w < kWheelCount; ++w)
        t.Output("susp_force_" + std::to_string(w), "N",
                 std::string("Vertical strut force, ") + wheels,
                 {Access::Component, WheelVector(w, kWheelSuspensionForce), 2});

    // Returns a pointer to the variable just added, so the caller can set its bounds. The pointer
    // must be used before the next Add, since push_back may move the vector's elements.
    auto parameter = [&](const std::string& name, VarType type, const char* unit,
                         const std::string& description, const std::string& start, Binding b) {
        Variable v;
        v.name = name;
        v.type = type;
        v.causality = Causality::Parameter;
        v.variability = Variability::Fixed;
        v.unit = unit;
        v.description = description;
        v.start = start;
        t.Add(std::move(v), b);
        return &t.info.variables.back();
    };
    Variable* dt = parameter("dt", VarType::Real, "s", "Internal step of the dynamics",
                             Text(kDefaultDt), {Access::Dt});
    // With this range, SetReal refuses a dt of 0 with the "must be from" message.
    dt->min = 1e-5;
    dt->max = 1.0;
    parameter("world_file", VarType::String, "",
              "Scenery world (.wrl); empty: the demo world in the resources", "",
              {Access::WorldFile});
    parameter("vehicle_file", VarType::String, "",
              "Vehicle definition (.def); empty: the default vehicle in the resources", "",
              {Access::VehicleFile});

    // Start values: the built-in vehicle (the bundled default.def holds the same).
    VehicleModel builtIn;
    // Start values come from the built-in parameters, so the description's starts are what an
    // instance reads before any override.
    builtIn.UseBuiltInParameters();
    // The keyword's index in kDefinitionKeywords becomes the binding index that GetReal, SetReal
    // and Initialize use.
    for (std::size_t i = 0; i < kDefinitionKeywords.size(); ++i) {
        const DefinitionKeyword& k = kDefinitionKeywords[i];
        Variable* v =
            parameter(k.name, VarType::Real, k.unit,
                      std::string(k.description) + " (overrides the vehicle file)",
                      Text(builtIn.parameters().*k.field), {Access::Keyword, static_cast<int>(i)});
        v->min = k.min;
        v->max = k.max;
    }
    // The first three inertia entries and wheel 0's spin inertia. This order must match
    // kInertiaKeywords, InertiaOf and the overrides in Initialize.
    const float inertias[] = {builtIn.state().inertia(0, 0), builtIn.state().inertia(1, 0),
                              builtIn.state().inertia(2, 0), builtIn.state().wheels[0].spinInertia};
    for (std::size_t i = 0; i < kInertiaKeywords.size(); ++i) {
        const InertiaKeyword& k = kInertiaKeywords[i];
        Variable* v = parameter(k.name, VarType::Real, k.unit,
                                std::string(k.description) + " (overrides the vehicle file)",
                                Text(inertias[i]), {Access::Inertia, static_cast<int>(i)});
        v->min = k.min;
        v->max = k.max;
    }
    return t;
}

// Built once on first use and shared by Describe and every instance.
const Table& VehicleTable() {
    static const Table table = BuildTable();
    return table;
}

// Messages of the model during set-up, kept for the error text.
struct CollectingNotifier : Notifier {
    // Messages are joined with "; " so several can go into one error text.
    std::string text;
    void ShowMessage(const std::string& message, const std::string&, MessageIcon) override {
        if (!text.empty()) text += "; ";
        text += message;
    }
};

// The error_code overload returns false instead of throwing; a directory also counts as no file.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Values that are set are held in members until Initialize builds a new VehicleModel from them.
// model_ is replaced only when every check passes, so a refused initialization keeps the old
// model.
class VehicleFmu : public Model {
  public:
    // The model starts with built-in parameters, so keyword reads before initialization return the
    // start values.
    explicit VehicleFmu(const std::string& resources)
        : defaultWorld_(resources + "/" + kWorldResource),
          defaultVehicle_(resources + "/" + kVehicleResource) {
        model_->SetNotifier(&notifier_);
        model_->UseBuiltInParameters();
    }

    // The state is float, so values read from it are widened to double.
    Error GetReal(unsigned vr, double& value) const override {
        const Binding& b = VehicleTable().bindings[vr];
        float f = 0;
        float v3[3] = {0, 0, 0};
        switch (b.access) {
            case Access::Steering:
                value = steering_;
                return {};
            case Access::Throttle:
                value = throttle_;
                return {};
            case Access::Brake:
                value = brake_;
                return {};
            case Access::Scalar:
                model_->ReadScalarState(b.index, f);
                value = f;
                return {};
            case Access::Component:
                model_->ReadVectorState(b.index, v3);
                value = v3[b.component];
                return {};
            // Projects the world x/y acceleration onto the heading: a_x·cos(yaw) + a_y·sin(yaw).
            // At a yaw of π/2 this is a_y.
            case Access::LongitudinalAcc: {
                float a[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
                model_->ReadVectorState(kAcceleration, a);
                model_->ReadVectorState(kAngles, angles);
                value = a[0] * std::cos(angles[2]) + a[1] * std::sin(angles[2]);
                return {};
            }
            // An override that has been set wins; otherwise the value is the model's, which after
            // Initialize comes from the vehicle file.
            case Access::Keyword:
                value = keyword_[b.index]
                            ? *keyword_[b.index]
                            : model_->parameters().*kDefinitionKeywords[b.index].field;
                return {};
            case Access::Inertia:
                // The same rule as for keywords, with the current model's inertia as the fallback.
                value = inertia_[b.index] ? *inertia_[b.index] : InertiaOf(b.index);
                return {};
            case Access::Dt:
                value = dt_;
                return {};
            // Also reached for the file parameters and the Boolean and Integer variables.
            default:
                return "not a real variable";
        }
    }
    Error GetInteger(unsigned vr, int& value) const override {
        if (VehicleTable().bindings[vr].access != Access::Resets) return "not an integer variable";
        value = resets_;
        return {};
    }
    Error GetBoolean(unsigned vr, bool& value) const override {
        if (VehicleTable().bindings[vr].access != Access::Reverse) return "not a boolean variable";
        // reverse_ is kept as an int because the substep takes it through an int pointer.
        value = reverse_ != 0;
        return {};
    }
    Error GetString(unsigned vr, std::string& value) const override {
        const Access a = VehicleTable().bindings[vr].access;
        if (a == Access::WorldFile) {
            value = worldFile_;
        } else if (a == Access::VehicleFile) {
            value = vehicleFile_;
        } else {
            return "not a string variable";
        }
        return {};
    }

    // The bound check applies to every Real variable with bounds. NaN passes it, since every
    // comparison with NaN is false.
    Error SetReal(unsigned vr, double value) override {
        const Binding& b = VehicleTable().bindings[vr];
        const Variable& v = VehicleTable().info.variables[vr];
        if ((v.min && value < *v.min) || (v.max && value > *v.max))
            return "\"" + v.name + "\" must be from " + Text(*v.min) + " to " + Text(*v.max) +
                   ", not " + Text(value);
        switch (b.access) {
            case Access::Steering:
                steering_ = value;
                return {};
            case Access::Throttle:
                throttle_ = value;
                return {};
            case Access::Brake:
                brake_ = value;
                return {};
            case Access::Keyword:
                // 3.4e38 is about the float maximum; Initialize casts the value to float.
                if (std::fabs(value) > 3.4e38) return "\"" + v.name + "\" is out of float range";
                keyword_[b.index] = value;
                return {};
            case Access::Inertia:
                // !(value > 0) also refuses NaN, which the bound check let through.
                if (!(value > 0) || value > 3.4e38)
                    return "\"" + v.name + "\" must be above 0, not " + Text(value);
                inertia_[b.index] = value;
                return {};
            case Access::Dt:
                // The new dt applies from the next DoStep on; any carry left from earlier steps is
                // then counted in steps of the new dt.
                dt_ = value;
                return {};
            default:
                return "not a real variable";
        }
    }
    Error SetInteger(unsigned, int) override { return "no integer variable can be set"; }
    // Stored as 0 or 1 in reverse_.
    Error SetBoolean(unsigned vr, bool value) override {
        if (VehicleTable().bindings[vr].access != Access::Reverse) return "not a boolean variable";
        reverse_ = value ? 1 : 0;
        return {};
    }
    Error SetString(unsigned vr, const std::string& value) override {
        const Access a = VehicleTable().bindings[vr].access;
        // The length is checked before the variable kind, so an over-long value is refused even
        // for a non-string reference.
        if (value.size() > 4096) return "the path is longer than 4096 characters";
        if (a == Access::WorldFile) {
            worldFile_ = value;
        } else if (a == Access::VehicleFile) {
            vehicleFile_ = value;
        } else {
            return "not a string variable";
        }
        return {};
    }

    // Works in order: resolve the paths, check that the vehicle file exists and then the world,
    // read the vehicle into a new model, apply the overrides, check the values, then load the
    // world and place the vehicle. The first failure returns its reason.
    Error Initialize(double) override {
        const std::string world = worldFile_.empty() ? defaultWorld_ : worldFile_;
        const std::string vehicle = vehicleFile_.empty() ? defaultVehicle_ : vehicleFile_;
        if (!IsFile(vehicle)) return "the vehicle definition \"" + vehicle + "\" does not exist";
        if (!IsFile(world)) return "the world \"" + world + "\" does not exist";

        auto model = std::make_unique<VehicleModel>();
        model->SetNotifier(&notifier_);
        // Only messages from this attempt go into the error text.
        notifier_.text.clear();
        model->parameters().definitionPath = vehicle;
        // If the model gives a list of definition problems, that list is the reason; otherwise the
        // reason is the messages the notifier collected.
        if (model->ReadVehicleFile(vehicle) != 1)
            return "the vehicle definition \"" + vehicle + "\" was refused:\n" +
                   (model->definitionProblems().empty()
                        ? notifier_.text
                        : ProblemsText(model->definitionProblems()));
        // Overrides are applied after the file is read, so they win over its values.
        for (std::size_t i = 0; i < keyword_.size(); ++i)
            if (keyword_[i])
                model->parameters().*kDefinitionKeywords[i].field =
                    static_cast<float>(*keyword_[i]);
        for (int i = 0; i < 3; ++i)
            if (inertia_[i]) model->state().inertia(i, 0) = static_cast<float>(*inertia_[i]);
        // The fourth inertia override sets the spin inertia of every wheel, not only wheel 0's.
        if (inertia_[3])
            for (WheelState& w : model->state().wheels)
                w.spinInertia = static_cast<float>(*inertia_[3]);
        // Gathered after the overrides, so the check sees the values the vehicle will actually
        // use.
        const std::array<float, 4> inertias = {
            model->state().inertia(0, 0), model->state().inertia(1, 0),
            model->state().inertia(2, 0), model->state().wheels[0].spinInertia};
        if (const auto problems = CheckVehicleValues(model->parameters(), inertias);
            !problems.empty())
            return "the vehicle's values were refused:\n" + ProblemsText(problems);

        model->PrepareModel();
        // resetPose_ goes to ReadScenery here and then places the vehicle, both now and on every
        // placement after a turnover in DoStep.
        model->ReadScenery(world, resetPose_);
        if (model->ground().triangles.empty())
            return "the world \"" + world + "\" has no ground to drive on";
        model->PlaceVehicle(resetPose_);
        // A non-finite height means no ground was found under the start pose.
        if (!std::isfinite(model->state().position(2, 0)))
            return "the vehicle cannot be placed on the ground of \"" + world + "\"";
        // The new model is swapped in only now, after every check has passed.
        model_ = std::move(model);
        // The road outputs are measured before the first read, so road_offset is valid at time 0.
        model_->UpdateRoadMeasures();
        // The clock, carry and reset count restart, so the time output begins at 0 again. The
        // inputs are left as they were.
        clock_ = {};
        carried_ = 0;
        resets_ = 0;
        return {};
    }

    // The communication time is ignored, and h is added to the carry. Example at dt 0.004: a carry
    // of 0.006 gives n = 1 and leaves 0.002; the next 0.006 brings it to 0.008, giving n = 2 and
    // leaving 0. The +1e-9 keeps quotients such as 8.9999999 from losing a substep.
    Error DoStep(double, double h) override {
        carried_ += h;
        const double n = std::floor(carried_ / dt_ + 1e-9);
        // 3e7 × 0.004 = 1.2e5 s. A step of 1e300 s is refused with this message before any substep
        // runs.
        if (n > kMaxSubstepsPerStep)
            return "the step of " + Text(h) + " s is more than one step may take (" +
                   Text(kMaxSubstepsPerStep * dt_) + " s)";
        // max keeps a tiny negative result of rounding from becoming a negative carry.
        carried_ = std::max(0.0, carried_ - n * dt_);
        const float steer = static_cast<float>(steering_);
        // A positive pedal brakes and a negative one drives, as in the headless input: throttle
        // 0.8 with no brake gives -0.8.
        const float pedal = static_cast<float>(brake_) - static_cast<float>(throttle_);
        Substeps adapter{*model_, resetPose_};
        // `placed` is true when a substep put the vehicle back at the start pose, and each such
        // substep counts as one reset.
        for (long long i = 0; i < static_cast<long long>(n); ++i)
            if (RunSubstepOn(adapter, clock_, dt_, kRoadMeasureSubsteps, steer, pedal, &reverse_,
                             false)
                    .placed)
                ++resets_;
        // The outputs are read at the communication point: measured afresh.
        model_->UpdateRoadMeasures();
        // Checked after the substeps; on failure the moved state is kept and only the error is
        // reported.
        const Vec& p = model_->state().position;
        if (!std::isfinite(p(0, 0)) || !std::isfinite(p(1, 0)) || !std::isfinite(p(2, 0)))
            return "the vehicle's position is no longer a finite number (check the parameters)";
        return {};
    }

    // Layout: 6 doubles, then 3 ints, then the model's float state values, copied raw in native
    // sizes and byte order. The head is 60 bytes when doubles are 8 bytes and ints 4. RestoreState
    // reads the fields back in this same order.
    std::vector<char> SaveState() const override {
        const double doubles[] = {clock_.simTime, clock_.runTime, carried_,
                                  steering_,      throttle_,      brake_};
        const int ints[] = {resets_, reverse_, clock_.pluginCounter};
        const std::vector<float> values = SaveStateValues(model_->state());
        std::vector<char> bytes(sizeof doubles + sizeof ints + values.size() * sizeof(float));
        char* out = bytes.data();
        std::memcpy(out, doubles, sizeof doubles);
        std::memcpy(out + sizeof doubles, ints, sizeof ints);
        std::memcpy(out + sizeof doubles + sizeof ints, values.data(),
                    values.size() * sizeof(float));
        return bytes;
    }
    // The length must cover the head and leave a whole number of floats. RestoreStateValues then
    // decides whether the float count fits this model. This class's own members are written only
    // after both checks, so a 40-byte input is refused with them untouched.
    Error RestoreState(const std::vector<char>& bytes) override {
        double doubles[6];
        int ints[3];
        const std::size_t head = sizeof doubles + sizeof ints;
        if (bytes.size() < head || (bytes.size() - head) % sizeof(float) != 0)
            return "the state does not belong to this FMU";
        std::memcpy(doubles, bytes.data(), sizeof doubles);
        std::memcpy(ints, bytes.data() + sizeof doubles, sizeof ints);
        std::vector<float> values((bytes.size() - head) / sizeof(float));
        std::memcpy(values.data(), bytes.data() + head, values.size() * sizeof(float));
        if (!RestoreStateValues(model_->state(), values))
            return "the state does not belong to this FMU";
        clock_.simTime = doubles[0];
        clock_.runTime = doubles[1];
        carried_ = doubles[2];
        steering_ = doubles[3];
        throttle_ = doubles[4];
        brake_ = doubles[5];
        resets_ = ints[0];
        reverse_ = ints[1];
        clock_.pluginCounter = ints[2];
        return {};
    }

  private:
    // The substep operations on the model, placed back at the world's start pose.
    struct Substeps {
        VehicleModel& model;
        const StartPose& pose;
        // RunSubstepOn calls these members by name; each one forwards to the model.
        void stepDynamics(float dt, float steering, float pedal, int* reverse) {
            model.StepDynamics(dt, steering, pedal, reverse);
        }
        void ownRollPitch(float& roll, float& pitch) const {
            roll = model.state().angles(0, 0);
            pitch = model.state().angles(1, 0);
        }
        bool motionFinite() const { return MotionIsFinite(model.state()); }
        bool fellOffWorld() const { return model.FellOffWorld(); }
        // Placement uses the pose saved by Initialize.
        void placeVehicle() { model.PlaceVehicle(pose); }
        void setTimeCopy(float t) { model.state().simulationTime = t; }
        // The FMU keeps no run log, so a substep writes no row.
        void writeLogRow() {}
        void updateRoadMeasures() { model.UpdateRoadMeasures(); }
    };

    // Indices 0 to 2 are the body inertia entries and 3 is wheel 0's spin inertia, the order used
    // in BuildTable.
    float InertiaOf(int i) const {
        const VehicleState& s = model_->state();
        return i < 3 ? s.inertia(static_cast<unsigned>(i), 0) : s.wheels[0].spinInertia;
    }

    std::string defaultWorld_, defaultVehicle_;
    CollectingNotifier notifier_;
    // Starts with a default model so that reads and SaveState before Initialize have something to
    // use.
    std::unique_ptr<VehicleModel> model_ = std::make_unique<VehicleModel>();
    StartPose resetPose_;
    // An empty optional means not set, so the vehicle file's value is used.
    std::array<std::optional<double>, kDefinitionKeywords.size()> keyword_{};
    std::array<std::optional<double>, kInertiaKeywords.size()> inertia_{};
    double dt_ = kDefaultDt;
    std::string worldFile_, vehicleFile_;
    // Held as double and cast to float once per DoStep.
    double steering_ = 0, throttle_ = 0, brake_ = 0;
    int reverse_ = 0;
    // Its simTime, runTime and pluginCounter go into the saved state.
    SubstepClock clock_;
    // The time not yet run as substeps, below one dt after every DoStep that runs.
    double carried_ = 0;
    // Counts placements since the last Initialize.
    int resets_ = 0;
};

}  // namespace

const ModelInfo& Describe() {
    return VehicleTable().info;
}

// The resource folder decides the default world and vehicle paths.
std::unique_ptr<Model> CreateModel(const std::string& resourceFolder) {
    return std::make_unique<VehicleFmu>(resourceFolder);
}

}  // namespace fmu
