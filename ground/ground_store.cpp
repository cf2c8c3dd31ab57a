/*
 * Builds the uniform grid that the ground height queries use. Only triangles whose three indices
 * lie inside the vertices and whose corners are all finite go into it. Their combined (u, w)
 * bounding rectangle becomes the grid's extent. The grid starts at about two cells per usable
 * triangle, and both sides are halved until the total cell entries fit a budget. The cell lists
 * are then filled in two passes (count, prefix sum, fill), each usable triangle's corners are
 * copied, and the store sizes are recorded so that IndexCurrent can detect later edits.
 */
#include "ground/ground_store.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

struct Box {
    int32_t triangle;
    float minU, maxU, minW, maxW;
};

// Bounding boxes of the triangles that can contain a point at all: indices
// inside the vertices and finite coordinates.
std::vector<Box> UsableBoxes(const GroundStore& store) {
    std::vector<Box> boxes;
    boxes.reserve(store.triangles.size());
    const size_t nv = store.vertices.size();
    for (size_t t = 0; t < store.triangles.size(); ++t) {
        const auto& tri = store.triangles[t];
        bool usable = true;
        // The cast to uint32_t turns negative indices into huge values, so both -5 and 1000 fail
        // this check against a small vertex count.
        for (int k = 0; k < 3; ++k) usable = usable && static_cast<uint32_t>(tri[k]) < nv;
        if (!usable) continue;
        const auto& a = store.vertices[static_cast<size_t>(tri[0])];
        const auto& b = store.vertices[static_cast<size_t>(tri[1])];
        const auto& c = store.vertices[static_cast<size_t>(tri[2])];
        // A NaN or infinity in any coordinate, the height included, drops the triangle.
        for (int k = 0; k < 3; ++k)
            usable = usable && std::isfinite(a[k]) && std::isfinite(b[k]) && std::isfinite(c[k]);
        if (!usable) continue;
        boxes.push_back({static_cast<int32_t>(t), std::min({a[0], b[0], c[0]}),
                         std::max({a[0], b[0], c[0]}), std::min({a[1], b[1], c[1]}),
                         std::max({a[1], b[1], c[1]})});
    }
    return boxes;
}

// Columns and rows for about `target` cells over an extent of su by sw.
void ChooseCells(double su, double sw, double target, int32_t& nu, int32_t& nw) {
    // Each side is capped at 16384 cells, whatever the target.
    constexpr double kMaxSide = 1 << 14;
    double fu = 1, fw = 1;
    // Square-ish cells sized to the extent, e.g. su = 100, sw = 25, target 8: side = sqrt(312.5) ≈
    // 17.7, giving 6 by 2 cells.
    if (su > 0 && sw > 0) {
        const double side = std::sqrt(su * sw / target);
        fu = std::ceil(su / side);
        fw = std::ceil(sw / side);
    } else if (su > 0) {
        // An extent that is flat in one direction gets all target cells along the other; no extent
        // at all leaves 1 by 1.
        fu = target;
    } else if (sw > 0) {
        fw = target;
    }
    nu = static_cast<int32_t>(std::clamp(fu, 1.0, kMaxSide));
    nw = static_cast<int32_t>(std::clamp(fw, 1.0, kMaxSide));
}

}  // namespace

void GroundStore::Clear() {
    vertices.clear();
    triangles.clear();
    index = GroundIndex{};
}

void GroundStore::BuildIndex() {
    index = GroundIndex{};
    const std::vector<Box> boxes = UsableBoxes(*this);

    // With no usable boxes the extent stays 0 at the origin and the grid ends up 1 by 1 with empty
    // lists.
    double minU = 0, maxU = 0, minW = 0, maxW = 0;
    if (!boxes.empty()) {
        minU = minW = std::numeric_limits<double>::infinity();
        maxU = maxW = -std::numeric_limits<double>::infinity();
        for (const Box& b : boxes) {
            minU = std::min<double>(minU, b.minU);
            maxU = std::max<double>(maxU, b.maxU);
            minW = std::min<double>(minW, b.minW);
            maxW = std::max<double>(maxW, b.maxW);
        }
    }
    const double su = maxU - minU, sw = maxW - minW;
    // About two cells per triangle; coarser when large triangles would be
    // listed in too many cells (the lists stay near the triangle count).
    index.originU = minU;
    // The budget allows 12 entries per box plus 64, e.g. 10 boxes allow 184 entries before the
    // grid is coarsened.
    index.originW = minW;

    const double budget = 12.0 * static_cast<double>(boxes.size()) + 64.0;
    ChooseCells(su, sw, 2.0 * std::max<double>(1.0, static_cast<double>(boxes.size())),
                index.cellsU, index.cellsW);
    // Cell ranges of each box, kept from the sizing for both passes.
    std::vector<std::array<int32_t, 4>> ranges(boxes.size());
    for (;;) {
        // A zero extent gives a zero inverse, so every coordinate on that axis falls into cell 0.
        index.invCellU = su > 0 ? index.cellsU / su : 0.0;
        index.invCellW = sw > 0 ? index.cellsW / sw : 0.0;
        double entries = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            ranges[i] = {index.CellU(b.minU), index.CellU(b.maxU), index.CellW(b.minW),
                         index.CellW(b.maxW)};
            entries += static_cast<double>(ranges[i][1] - ranges[i][0] + 1) *
                       static_cast<double>(ranges[i][3] - ranges[i][2] + 1);
        }
        // Halving always reaches 1 by 1, where the loop stops even over budget, so it terminates.
        if (entries <= budget || (index.cellsU == 1 && index.cellsW == 1)) break;
        index.cellsU = std::max(1, index.cellsU / 2);
        index.cellsW = std::max(1, index.cellsW / 2);
    }

    const size_t cells = static_cast<size_t>(index.cellsU) * static_cast<size_t>(index.cellsW);
    // Counts go one slot ahead (index c + 1) so that the prefix sum below leaves each cell's start
    // offset in cellStart[c]. Cells are row-major with w as the row, matching Cell().
    index.cellStart.assign(cells + 1, 0);
    const size_t rowLength = static_cast<size_t>(index.cellsU);
    for (const auto& [u0, u1, w0, w1] : ranges) {
        for (int32_t w = w0; w <= w1; ++w) {
            uint32_t* row = &index.cellStart[static_cast<size_t>(w) * rowLength + 1];
            for (int32_t u = u0; u <= u1; ++u) ++row[u];
        }
    }
    // After this, cellStart[cells] is the total entry count.
    for (size_t c = 0; c < cells; ++c) index.cellStart[c + 1] += index.cellStart[c];
    index.cellTriangles.resize(index.cellStart[cells]);
    // fill holds each cell's next free slot. Boxes arrive in ascending triangle order, so every
    // cell's list stays in store order, which the queries rely on to match the scan.
    std::vector<uint32_t> fill(index.cellStart.begin(), index.cellStart.end() - 1);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const auto& [u0, u1, w0, w1] = ranges[i];
        for (int32_t w = w0; w <= w1; ++w) {
            uint32_t* row = &fill[static_cast<size_t>(w) * rowLength];
            for (int32_t u = u0; u <= u1; ++u) index.cellTriangles[row[u]++] = boxes[i].triangle;
        }
    }
    // Unusable triangles keep zero corners here, but they are listed in no cell and so are never
    // read.
    index.corners.assign(triangles.size(), {});
    for (const Box& b : boxes) {
        const auto& t = triangles[static_cast<size_t>(b.triangle)];
        for (int k = 0; k < 3; ++k)
            index.corners[static_cast<size_t>(b.triangle)][k] = vertices[static_cast<size_t>(t[k])];
    }
    // These sizes let IndexCurrent tell whether vertices or triangles changed in count since this
    // build.
    index.vertexCount = vertices.size();
    index.triangleCount = triangles.size();
    index.built = true;
}
