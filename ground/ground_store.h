// The ground of a scenery world: a flat store of triangles and a grid over the
// horizontal plane that finds the triangles under a point.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Uniform grid over the (u, w) plane (first and second stored coordinate).
// Every cell lists, in store order, each triangle whose closed bounding box
// meets the cell, so a query only visits the triangles that could contain it.
struct GroundIndex {
    bool built = false;
    size_t vertexCount = 0;    // store sizes the index was built for
    size_t triangleCount = 0;  // (a changed store falls back to the scan)
    double originU = 0, originW = 0;
    double invCellU = 0, invCellW = 0;  // cells per unit length
    int32_t cellsU = 1, cellsW = 1;
    std::vector<uint32_t> cellStart;  // cellsU * cellsW + 1 offsets into cellTriangles
    std::vector<int32_t> cellTriangles;
    // Corners of each listed triangle, copied in store order so that a query
    // touches one place per candidate.
    std::vector<std::array<std::array<float, 3>, 3>> corners;

    // Cell column / row of a coordinate; monotonic, clamped to the grid.
    int32_t CellU(double u) const { return Clamp((u - originU) * invCellU, cellsU); }
    int32_t CellW(double w) const { return Clamp((w - originW) * invCellW, cellsW); }

    std::span<const int32_t> Cell(int32_t cu, int32_t cw) const {
        const size_t c =
            static_cast<size_t>(cw) * static_cast<size_t>(cellsU) + static_cast<size_t>(cu);
        return {cellTriangles.data() + cellStart[c], cellTriangles.data() + cellStart[c + 1]};
    }

  private:
    // floor(f) limited to 0 .. n - 1; NaN gives 0.
    static int32_t Clamp(double f, int32_t n) {
        if (!(f >= 0)) return 0;
        if (f >= n - 1) return n - 1;
        return static_cast<int32_t>(f);  // truncation is floor for f >= 0
    }
};

struct GroundStore {
    // Vertices in ground order: VRML x, VRML z, VRML y (the height).
    std::vector<std::array<float, 3>> vertices;
    // Indices into vertices; counter-clockwise in the (first, second) plane when facing up.
    std::vector<std::array<int32_t, 3>> triangles;
    GroundIndex index;

    void Clear();
    // Rebuilds the grid; call after changing vertices or triangles by hand.
    void BuildIndex();
    // True when the grid matches the current vertices and triangles.
    bool IndexCurrent() const {
        return index.built && index.vertexCount == vertices.size() &&
               index.triangleCount == triangles.size();
    }
};
