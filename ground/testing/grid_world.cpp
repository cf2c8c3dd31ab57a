/*
 * Generates a square VRML terrain world as text. It holds n by n points spaced size / (n - 1)
 * apart and centred on the origin, with heights from GridWorldHeight and two triangles per grid
 * cell. Lines end in bare carriage returns, and the file is written in binary mode so they stay as
 * they are.
 */
#include "ground/testing/grid_world.h"

#include <cmath>
#include <cstdio>
#include <fstream>

double GridWorldHeight(const GridWorldOptions& options, double x, double z) {
    if (!options.hills) return 0.0;
    return 8.0 * std::sin(x * 0.013) * std::cos(z * 0.017) + 2.0 * std::sin(x * 0.07 + z * 0.05);
}

std::string GridWorldText(const GridWorldOptions& options) {
    // Fewer than two points are raised to two, so the spacing c never divides by zero.
    const int n = options.points < 2 ? 2 : options.points;
    const double s = options.size;
    const double c = s / (n - 1);
    std::string out =
        "#VRML V2.0 utf8\r\n# Start: 0 0 0\r\n"
        "DEF SCENE Transform {\r  children [\r    "
        "DEF TERRAIN Shape {\r      appearance Appearance {\r"
        "        material Material {\r          diffuseColor 0.1 0.4 0.1\r        }\r      }\r"
        "      geometry IndexedFaceSet {\r        ccw TRUE\r"
        "        solid FALSE\r        creaseAngle 0.0\r"
        "        coord DEF TERRAIN_COORDINATES Coordinate { point [\r";
    char line[128];
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // i steps along VRML x and j along z, so point (i, j) has index i · n + j.
            const double x = i * c - s / 2, z = j * c - s / 2;
            std::snprintf(line, sizeof line, " %0.2f %0.2f %0.2f, \r", x,
                          GridWorldHeight(options, x, z), z);
            out += line;
        }
    }
    out += "]\r       }\r        colorPerVertex FALSE\r       coordIndex [\r";
    for (int j = 0; j < n - 1; ++j) {
        for (int i = 0; i < n - 1; ++i) {
            // v + 1 is the next point along z and v + n the next along x; for n = 3 and the first
            // cell, the triangles are 0, 1, 4 and 0, 4, 3.
            const int v = i * n + j;
            std::snprintf(line, sizeof line, " %i, %i, %i, -1, %i, %i, %i, -1,\r", v, v + 1,
                          v + n + 1, v, v + n + 1, v + n);
            out += line;
        }
    }
    out += "     ]\r}\r    }\r  ]\r}\r";
    return out;
}

bool WriteGridWorld(const std::string& path, const GridWorldOptions& options) {
    std::ofstream file(path, std::ios::binary);
    file << GridWorldText(options);
    // The stream's state after writing is false if the file did not open or a write failed.
    return static_cast<bool>(file);
}
