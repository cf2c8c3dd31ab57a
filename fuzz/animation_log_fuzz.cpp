// Feeds arbitrary bytes to the run-log reader of the animation export, and to
// its address rewriting as if they were a world.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/animation_export.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto samples =
        ReadAnimationSamples(std::string_view(reinterpret_cast<const char*>(data), size));
    if (samples.size() != kAnimationSamples) __builtin_trap();
    const auto keys = AnimationKeys(samples);
    if (keys.size() != samples.size()) __builtin_trap();
    // Keys never go backwards (VRML forbids it), resets included.
    for (size_t i = 1; i < keys.size(); ++i)
        if (std::isfinite(keys[i]) && std::isfinite(keys[i - 1]) && keys[i] < keys[i - 1])
            __builtin_trap();
    const std::string world(reinterpret_cast<const char*>(data), size);
    if (RebaseAddresses(world, "/a/b", "/a/b") != world) __builtin_trap();
    (void)RebaseAddresses(world, "/data/demo", "/tmp/out");
    return 0;
}
