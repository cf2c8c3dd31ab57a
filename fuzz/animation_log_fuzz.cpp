// Feeds arbitrary bytes to the run-log reader of the animation export.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/animation_export.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto samples =
        ReadAnimationSamples(std::string_view(reinterpret_cast<const char*>(data), size));
    if (samples.size() != kAnimationSamples) __builtin_trap();
    const auto keys = AnimationKeys(samples);
    if (keys.size() != samples.size()) __builtin_trap();
    return 0;
}
