#include "shell/rotation_output.h"

#include <cmath>

std::array<float, 4> AxisAngleOfAngles(float a0, float a1, float a2) {
    // M = Rx(a0) Ry(a1) Rz(a2)
    const float ca = std::cos(a0), sa = std::sin(a0);
    const float cb = std::cos(a1), sb = std::sin(a1);
    const float cc = std::cos(a2), sc = std::sin(a2);
    const float rx[3][3] = {{1, 0, 0}, {0, ca, -sa}, {0, sa, ca}};
    const float ry[3][3] = {{cb, 0, sb}, {0, 1, 0}, {-sb, 0, cb}};
    const float rz[3][3] = {{cc, -sc, 0}, {sc, cc, 0}, {0, 0, 1}};
    float t[3][3] = {}, m[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) t[i][j] += rx[i][k] * ry[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) m[i][j] += t[i][k] * rz[k][j];
    const float c = (m[0][0] + m[1][1] + m[2][2] - 1) * 0.5f;
    const float angle = std::acos(c > 1 ? 1 : (c < -1 ? -1 : c));
    const float s = static_cast<float>(2.0 * std::sin(angle) + 1e-10);
    return {(m[2][1] - m[1][2]) / s, (m[1][0] - m[0][1]) / s, (m[0][2] - m[2][0]) / s, angle};
}
