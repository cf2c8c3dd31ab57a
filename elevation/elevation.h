// The elevation function's core: queries and the ground dump, on the
// simulator's ground store. hobnik.cpp adapts it to MATLAB / Octave.
#pragma once

#include <cstdint>
#include <string>

#include "ground/ground_store.h"

// Horizontal extent of the stored vertices: smallest and largest first
// coordinate (VRML x) and second coordinate (VRML z); (1e10, -1e10, 1e10,
// -1e10) for an empty store.
struct ElevationExtent {
    double minX = 1e10, maxX = -1e10, minZ = 1e10, maxZ = -1e10;
};
ElevationExtent GroundExtent(const GroundStore& store);

struct Elevation {
    double z = 0;           // VRML y of the ground
    int64_t triangle = -1;  // triangle at which the search stopped, or -1
};

// Elevation at (x, y) = (VRML x, VRML z), in double precision. Triangles are
// visited from the last to the first; each containing one sets z, and the
// visit stops at the first whose height is above z0. Without one above z0,
// z is the height of the containing triangle with the lowest index (0 when
// none contains the point) and triangle is -1.
Elevation ElevationAt(const GroundStore& store, double x, double y, double z0);

// "<world name up to the first '.' of its file name>_dump.wrl", beside the world.
std::string ElevationDumpName(const std::string& worldName);

// Writes the store as a VRML 2.0 world: one Shape whose IndexedFaceSet holds
// the vertices in VRML order and the faces in the order that reads back into
// the same store. False when the file cannot be written.
bool WriteElevationDump(const GroundStore& store, const std::string& path);
