// Square terrain worlds in the scene generator's layout, for tests and
// benchmarks: one Transform with one Shape whose IndexedFaceSet holds an
// n x n grid of points ("point [" list, three numbers per point, each point
// followed by a comma) and two triangles per cell ("coordIndex [" list).
#pragma once

#include <string>

struct GridWorldOptions {
    int points = 300;      // points per side (n)
    double size = 1000.0;  // side length in metres, centred on the origin
    bool hills = true;     // smooth hills; flat at height 0 otherwise
};

// Terrain height at VRML (x, z), as written (before rounding to 0.01).
double GridWorldHeight(const GridWorldOptions& options, double x, double z);

// The world's text.
std::string GridWorldText(const GridWorldOptions& options = {});

// Writes the world to path; false when the file cannot be written.
bool WriteGridWorld(const std::string& path, const GridWorldOptions& options = {});
