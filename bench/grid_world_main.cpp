// Writes a generated terrain world for benchmarks:
//   zavo-grid-world PATH [POINTS_PER_SIDE [SIZE_METRES]]
// The default is 300 x 300 points over 1000 m (178,802 triangles).
#include <cstdio>
#include <cstdlib>

#include "ground/testing/grid_world.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: zavo-grid-world PATH [POINTS_PER_SIDE [SIZE_METRES]]\n");
        return 2;
    }
    GridWorldOptions options;
    if (argc > 2) options.points = std::atoi(argv[2]);
    if (argc > 3) options.size = std::atof(argv[3]);
    if (options.points < 2 || options.points > 3000 || !(options.size > 0)) {
        std::fprintf(stderr, "zavo-grid-world: points must be 2..3000 and size above 0\n");
        return 2;
    }
    if (!WriteGridWorld(argv[1], options)) {
        std::fprintf(stderr, "zavo-grid-world: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
