// Feeds arbitrary bytes to the vehicle definition reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/vehicle_model.h"

namespace {
struct SilentNotifier : Notifier {
    void ShowMessage(const std::string&, const std::string&, MessageIcon) override {}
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
    return 0;
}
