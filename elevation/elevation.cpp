/*
 * Answers ground elevation queries and writes ground dumps, all working on a GroundStore.
 * GroundExtent scans the vertices for their horizontal bounds. ElevationAt visits triangles from
 * the last to the first, using the store's spatial index when it is current and every stored
 * triangle otherwise. WriteElevationDump turns the store back into a VRML world whose faces read
 * back in the same order.
 */
#include "elevation/elevation.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "ground/triangle_height.h"

ElevationExtent GroundExtent(const GroundStore& store) {
    ElevationExtent e;
    for (const auto& v : store.vertices) {
        e.minX = std::min<double>(e.minX, v[0]);
        e.maxX = std::max<double>(e.maxX, v[0]);
        e.minZ = std::min<double>(e.minZ, v[1]);
        e.maxZ = std::max<double>(e.maxZ, v[1]);
    }
    return e;
}

Elevation ElevationAt(const GroundStore& store, double x, double y, double z0) {
    Elevation result;
    const bool indexed = store.IndexCurrent();
    // True when the visit stops at triangle t.
    const auto stopsAt = [&](size_t t) {
        double h = 0;
        if (indexed) {
            const auto& c = store.index.corners[t];
            if (!TriangleHeightAt(c[0], c[1], c[2], x, y, h)) return false;
        } else if (!StoredTriangleHeightAt(store, store.triangles[t], x, y, h)) {
            return false;
        }
        result.z = h;
        // Written as !(h > z0) so that a NaN height also keeps the search going.
        if (!(h > z0)) return false;
        result.triangle = static_cast<int64_t>(t);
        return true;
    };
    if (indexed) {
        const GroundIndex& index = store.index;
        const auto cell = index.Cell(index.CellU(x), index.CellW(y));
        // The cell's triangles are walked from the back, as the full scan walks the store from its
        // last triangle.
        for (auto t = cell.rbegin(); t != cell.rend(); ++t)
            if (stopsAt(static_cast<size_t>(*t))) break;
    } else {
        // t-- > 0 tests before it decrements, so an empty store runs no iteration and t never
        // wraps below zero.
        for (size_t t = store.triangles.size(); t-- > 0;)
            if (stopsAt(t)) break;
    }
    return result;
}

std::string ElevationDumpName(const std::string& worldName) {
    const size_t slash = worldName.find_last_of('/');
    const size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
    // The dot is searched for only after the last slash. For example, "worlds/v1.2/road.wrl" gives
    // "worlds/v1.2/road_dump.wrl", and a name with no dot just gets the suffix appended.
    const size_t dot = worldName.find('.', fileStart);
    return worldName.substr(0, dot) + "_dump.wrl";
}

bool WriteElevationDump(const GroundStore& store, const std::string& path) {
    // The unique_ptr's deleter closes the file on every return.
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) return false;
    FILE* f = file.get();
    std::fputs(
        "#VRML V2.0 utf8\r\n"
        "Shape {\r\n"
        "  appearance Appearance { material Material { diffuseColor 0.4 0.4 0.4 } }\r\n"
        "  geometry DEF ROADFACESET IndexedFaceSet {\r\n"
        "    ccw TRUE\r\n"
        "    solid FALSE\r\n"
        "    coord Coordinate { point [\r\n",
        f);
    // Ground order (x, z, y) back to VRML order, with every float's digits.
    for (const auto& v : store.vertices) std::fprintf(f, " %.9g %.9g %.9g,\r\n", v[0], v[2], v[1]);
    std::fputs("]\r\n    }\r\n    coordIndex [\r\n", f);
    // The reader stores VRML face (a, b, c) as (a, c, b).
    for (const auto& t : store.triangles) std::fprintf(f, " %i, %i, %i, -1,\r\n", t[0], t[2], t[1]);
    std::fputs("]\r\n  }\r\n}\r\n", f);
    // Flushing before the close reveals any write error that the earlier fputs and fprintf calls
    // left unchecked.
    return std::fflush(f) == 0 && !std::ferror(f);
}
