/*
 * Packs the three angles into a 3x1 vector and converts it to axis and angle.
 */
#include "shell/rotation_output.h"

#include "model/rotation.h"

std::array<float, 4> AxisAngleOfAngles(float a0, float a1, float a2) {
    Vec angles(3, 1);
    angles(0, 0) = a0;
    angles(1, 0) = a1;
    angles(2, 0) = a2;
    return AxisAngleFromAngles(angles);
}
