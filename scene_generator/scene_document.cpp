/*
 * Allocates the document's fixed-capacity storage, empties it for a new scene, and answers terrain
 * height queries by bilinear interpolation over the N x N grid, which has cell size S/N and is
 * centred on the origin so that it spans -S/2..S/2 on each axis.
 */
#include "scene_document.h"

#include <algorithm>
#include <cmath>

// Every road slot gets kMaxRoadPoints zeroed points, and the heights get the full 300 x 300 block,
// so a change of gridCount never needs to reallocate.
SceneDocument::SceneDocument()
    : roads(kMaxRoads, std::vector<RoadPoint>(kMaxRoadPoints)),
      heights(static_cast<size_t>(kMaxGridCount) * kMaxGridCount, 0.0) {}

void NewScene(SceneDocument& doc, const SceneOptions& options) {
    doc.roadCount = 0;
    doc.treeCount = 0;
    doc.buildingCount = 0;
    doc.roadPointCounts.fill(0);
    doc.terrainSize = options.defaultTerrainSize;
    // Only the N x N block that belongs to the scene is zeroed; the clamp keeps a negative or
    // oversized count from indexing beyond the storage.
    int n = std::clamp(doc.gridCount, 0, kMaxGridCount);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) doc.height(i, j) = 0.0;
}

namespace {

// Grid index of a non-negative offset; -1 when it is not a usable number.
int GridIndex(double v) {
    // The negated comparison is also true for NaN, and the 1e9 bound keeps the int cast in range.
    if (!(v >= 0.0) || v >= 1e9) return -1;
    return static_cast<int>(v);
}

}  // namespace

double TerrainHeightAt(const SceneDocument& doc, double x, double y, bool waterClamp) {
    const double s = doc.terrainSize;
    const int n = std::clamp(doc.gridCount, 1, kMaxGridCount);
    const double half = s / 2;
    x = x < -half ? -half : (x > half ? half : x);
    y = y < -half ? -half : (y > half ? half : y);
    // With S = 200 and N = 50, c = 4 and half = 100; for x = -97, (100 - 97) / 4 = 0.75 gives i =
    // 0, x0 = -100, x1 = -96, a1 = 0.75 and a0 = 0.25.
    const double c = s / n;
    const int i = GridIndex((half + x) / c);
    const int j = GridIndex((half + y) / c);
    // Neighbours outside the grid read as 0, for example i + 1 = n when x sits on the far edge.
    auto h = [&](int a, int b) {
        return (a >= 0 && b >= 0 && a < n && b < n) ? doc.height(a, b) : 0.0;
    };
    const double x0 = i * c - half, x1 = (i + 1) * c - half;
    const double y0 = j * c - half, y1 = (j + 1) * c - half;
    const double a1 = (x - x0) / (x1 - x0), a0 = (x1 - x) / (x1 - x0);
    const double b0 = (y1 - y) / (y1 - y0), b1 = (y - y0) / (y1 - y0);
    double height =
        (a0 * h(i, j) + a1 * h(i + 1, j)) * b0 + (a1 * h(i + 1, j + 1) + a0 * h(i, j + 1)) * b1;
    if (waterClamp && height < 0.0) height = 0.25;
    return height;
}
