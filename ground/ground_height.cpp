#include "ground/ground_height.h"

#include "ground/triangle_height.h"

float GroundHeightLinear(const GroundStore& store, float x, float y, float lower, float upper) {
    float remembered = 0.0f;
    float h = 0.0f;
    for (const auto& t : store.triangles) {
        if (!StoredTriangleHeightAt(store, t, y, x, h)) continue;
        if (lower < h && h < upper) return h;
        remembered = h;
    }
    return remembered;
}

float GroundHeightFound(const GroundStore& store, float x, float y, float lower, float upper,
                        bool& found) {
    found = false;
    float remembered = 0.0f;
    float h = 0.0f;
    if (!store.IndexCurrent()) {
        for (const auto& t : store.triangles) {
            if (!StoredTriangleHeightAt(store, t, y, x, h)) continue;
            found = true;
            if (lower < h && h < upper) return h;
            remembered = h;
        }
        return remembered;
    }
    const GroundIndex& index = store.index;
    for (const int32_t i : index.Cell(index.CellU(y), index.CellW(x))) {
        const auto& c = index.corners[static_cast<size_t>(i)];
        if (!TriangleHeightAt(c[0], c[1], c[2], y, x, h)) continue;
        found = true;
        if (lower < h && h < upper) return h;
        remembered = h;
    }
    return remembered;
}

float GroundHeight(const GroundStore& store, float x, float y, float lower, float upper) {
    bool found = false;
    return GroundHeightFound(store, x, y, lower, upper, found);
}
