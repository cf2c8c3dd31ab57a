/*
 * Answers ground height queries over a GroundStore in one of two ways: by scanning every triangle,
 * or by visiting only the triangles listed in the grid cell under the point. Every path applies
 * the same rule. The first containing triangle in store order whose height lies strictly between
 * lower and upper wins; failing that, the last containing triangle's height is returned, and
 * failing that, 0. The grid is used only while IndexCurrent holds, so a store edited after
 * BuildIndex falls back to the scan. The batch form reuses the previous point's cell span while
 * consecutive points stay in one cell.
 */
#include "ground/ground_height.h"

#include <span>

#include "ground/triangle_height.h"

float GroundHeightLinear(const GroundStore& store, float x, float y, float lower, float upper) {
    float remembered = 0.0f;
    float h = 0.0f;
    for (const auto& t : store.triangles) {
        // y goes before x because y is matched against the first stored coordinate (u) and x
        // against the second (w).
        if (!StoredTriangleHeightAt(store, t, y, x, h)) continue;
        // The bounds are exclusive: with triangles at 0 and then 5 and bounds (-2, 2), the 0 is
        // returned at once; a height equal to lower or upper never wins.
        if (lower < h && h < upper) return h;
        // Each later containing triangle overwrites this, so the fallback is the last one in store
        // order.
        remembered = h;
    }
    return remembered;
}

namespace {

float LinearHeightFound(const GroundStore& store, float x, float y, float lower, float upper,
                        bool& found) {
    // Cleared first so that a point over no triangle reports false whatever the caller passed in.
    found = false;
    float remembered = 0.0f;
    float h = 0.0f;
    for (const auto& t : store.triangles) {
        if (!StoredTriangleHeightAt(store, t, y, x, h)) continue;
        found = true;
        if (lower < h && h < upper) return h;
        remembered = h;
    }
    return remembered;
}

// The candidates of the point's cell, in store order.
float CellHeightFound(const GroundIndex& index, std::span<const int32_t> cell, float x, float y,
                      float lower, float upper, bool& found) {
    found = false;
    float remembered = 0.0f;
    float h = 0.0f;
    for (const int32_t i : cell) {
        const auto& c = index.corners[static_cast<size_t>(i)];
        // The cell lists triangles in store order and corners holds their copied vertices, so the
        // first winner and the last fallback are the same ones the scan finds.
        if (!TriangleHeightAt(c[0], c[1], c[2], y, x, h)) continue;
        found = true;
        if (lower < h && h < upper) return h;
        remembered = h;
    }
    return remembered;
}

}  // namespace

float GroundHeightFound(const GroundStore& store, float x, float y, float lower, float upper,
                        bool& found) {
    // A stale or never-built grid could miss triangles added since, so only the scan is used then.
    if (!store.IndexCurrent()) return LinearHeightFound(store, x, y, lower, upper, found);
    const GroundIndex& index = store.index;
    return CellHeightFound(index, index.Cell(index.CellU(y), index.CellW(x)), x, y, lower, upper,
                           found);
}

void GroundHeightsFound(const GroundStore& store, GroundPoint* points, int n) {
    if (!store.IndexCurrent()) {
        for (int k = 0; k < n; ++k) {
            GroundPoint& p = points[k];
            p.height = LinearHeightFound(store, p.x, p.y, p.lower, p.upper, p.found);
        }
        return;
    }
    const GroundIndex& index = store.index;
    // Clamp never yields -1, so the first point always looks up its cell.
    int32_t lastU = -1, lastW = -1;
    std::span<const int32_t> cell;
    for (int k = 0; k < n; ++k) {
        GroundPoint& p = points[k];
        const int32_t cu = index.CellU(p.y), cw = index.CellW(p.x);
        // Points in the same cell as the point before reuse its span, for example four wheels
        // close together.
        if (cu != lastU || cw != lastW) {
            cell = index.Cell(cu, cw);
            lastU = cu;
            lastW = cw;
        }
        p.height = CellHeightFound(index, cell, p.x, p.y, p.lower, p.upper, p.found);
    }
}

float GroundHeight(const GroundStore& store, float x, float y, float lower, float upper) {
    bool found = false;
    // found is computed and discarded; only the height is wanted here.
    return GroundHeightFound(store, x, y, lower, upper, found);
}
