// Feeds arbitrary bytes to the vehicle definition reader. Whatever the bytes,
// the definition is either refused with its problems, or the model it gives
// stays finite for its first 1,000 steps on flat ground under throttle and
// steering.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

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

bool Finite(const VehicleState& s) {
    for (const Vec* v : {&s.position, &s.velocity, &s.angles, &s.angularVelocity})
        for (unsigned k = 0; k < 3; ++k)
            if (!std::isfinite((*v)(k, 0))) return false;
    for (const WheelState& w : s.wheels)
        if (!std::isfinite(w.spinRate) || !std::isfinite(w.suspensionDeflection)) return false;
    return true;
}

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
    int reverse = 0;
    for (int i = 0; i < 1000; ++i) {
        model.StepDynamics(0.004f, i < 500 ? 0.3f : -0.3f, -0.6f, &reverse);
        if (!Finite(model.state())) __builtin_trap();
    }
    return 0;
}
