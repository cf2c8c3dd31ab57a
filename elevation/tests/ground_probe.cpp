// Reads a world with the simulator's ground reader and prints the ground
// height at each query read from standard input, one per line:
//   ground_probe WORLD < "x y lower upper" lines   (model x = VRML z, y = VRML x)
#include <cstdio>

#include "ground/ground_height.h"
#include "ground/scenery_reader.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ground_probe WORLD < queries\n");
        return 2;
    }
    GroundStore store;
    if (!ReadSceneryGround(store, argv[1], {})) {
        std::fprintf(stderr, "ground_probe: cannot read %s\n", argv[1]);
        return 1;
    }
    float x, y, lower, upper;
    while (std::scanf("%f %f %f %f", &x, &y, &lower, &upper) == 4)
        std::printf("%.9g\n", GroundHeight(store, x, y, lower, upper));
    return 0;
}
