// Feeds arbitrary bytes to the vehicle definition reader. Whatever the bytes,
// the definition is either refused with its problems, or the run it gives stays
// finite for its first 1,000 substeps on flat ground under throttle and
// steering, stepped as every host steps it (a vehicle that turns over or whose
// motion diverges is put back at the start).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/motion_check.h"
#include "model/substep.h"
#include "model/vehicle_model.h"

namespace {

struct SilentNotifier : Notifier {
    void ShowMessage(const std::string&, const std::string&, MessageIcon) override {}
};

void AddFlatGround(GroundStore& g) {
    const float h = 5000;  // half-size of the square, metres
    g.vertices = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    g.triangles = {{0, 1, 2}, {0, 2, 3}};
    g.BuildIndex();
}

struct Substeps {
    VehicleModel& model;
    void stepDynamics(float dt, float steering, float pedal, int* reverse) {
        model.StepDynamics(dt, steering, pedal, reverse);
    }
    void ownRollPitch(float& roll, float& pitch) const {
        roll = model.state().angles(0, 0);
        pitch = model.state().angles(1, 0);
    }
    bool motionFinite() { return MotionIsFinite(model.state()); }
    void placeVehicle() { model.PlaceVehicle(StartPose{}); }
    void setTimeCopy(float t) { model.state().simulationTime = t; }
    void writeLogRow() {}
    void updateRoadMeasures() { model.UpdateRoadMeasures(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SilentNotifier silent;
    VehicleModel model;
    model.SetNotifier(&silent);
    const int result =
        model.ReadVehicleDefinition(std::string(reinterpret_cast<const char*>(data), size));
    if (result != 0 && result != 1) __builtin_trap();
    if (model.parameters().vehicleName.size() >= kVehicleTextCapacity) __builtin_trap();
    // A refusal says why; an accepted definition has nothing to say.
    if ((result == 0) == model.definitionProblems().empty()) __builtin_trap();
    if (result == 0) return 0;

    model.PrepareModel();
    AddFlatGround(model.ground());
    model.PlaceVehicle(StartPose{});
    if (!MotionIsFinite(model.state())) __builtin_trap();
    Substeps substeps{model};
    SubstepClock clock;
    int reverse = 0;
    for (int i = 0; i < 1000; ++i) {
        RunSubstepOn(substeps, clock, 0.004, 25, i < 500 ? 0.3f : -0.3f, -0.6f, &reverse, false);
        if (!MotionIsFinite(model.state()) || !std::isfinite(clock.simTime)) __builtin_trap();
    }
    return 0;
}
