// Reads arbitrary bytes as a world's ground (both reading modes) and checks
// that every stored index is valid and that the grid answers as the scan.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ground/ground_height.h"
#include "ground/scenery_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const bool requireShape : {true, false}) {
        GroundStore store;
        ReadSceneryGroundText(store, text, {.requireShape = requireShape});
        for (const auto& t : store.triangles)
            for (const int32_t i : t)
                if (i < 0 || static_cast<size_t>(i) >= store.vertices.size()) __builtin_trap();
        // Query at the vertices and between them.
        for (size_t k = 0; k < store.vertices.size() && k < 64; ++k) {
            const auto& v = store.vertices[k];
            const auto& w = store.vertices[(k * 7 + 3) % store.vertices.size()];
            const float xs[] = {v[1], (v[1] + w[1]) / 2}, ys[] = {v[0], (v[0] + w[0]) / 2};
            for (int q = 0; q < 2; ++q) {
                const float a = GroundHeight(store, xs[q], ys[q], v[2] - 1, v[2] + 1);
                const float b = GroundHeightLinear(store, xs[q], ys[q], v[2] - 1, v[2] + 1);
                if (!(a == b || (a != a && b != b))) __builtin_trap();
            }
        }
    }
    return 0;
}
