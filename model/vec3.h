// Plain 3-vectors and 3 by 3 matrices for the arithmetic inside one step.
// The states stay matrixT; these carry the intermediate values without a heap
// body each. Products and sums keep the operand order of matrixT's, so the
// results are the same floats.
#pragma once

#include "vehicle_state.h"

struct V3 {
    float x = 0, y = 0, z = 0;
};

struct M33 {
    float m[3][3] = {};
};

inline V3 Get3(const Vec& v) {
    return {v(0, 0), v(1, 0), v(2, 0)};
}

// Stores into v, in place when v already is a 3 by 1 matrix.
inline void Set3(Vec& v, V3 a) {
    if (v.rows() == 3 && v.cols() == 1) {
        v(0, 0) = a.x;
        v(1, 0) = a.y;
        v(2, 0) = a.z;
    } else {
        v = math::vector3(a.x, a.y, a.z);
    }
}

inline V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 operator*(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
// As matrixT: division is multiplication by the reciprocal.
inline V3 operator/(V3 a, float s) {
    return a * (1.0f / s);
}

// Row by row, each sum starting at 0 as matrixT's product does.
inline V3 operator*(const M33& r, V3 v) {
    V3 out;
    float* o[3] = {&out.x, &out.y, &out.z};
    for (int i = 0; i < 3; ++i) {
        float sum = 0.0f;
        sum += r.m[i][0] * v.x;
        sum += r.m[i][1] * v.y;
        sum += r.m[i][2] * v.z;
        *o[i] = sum;
    }
    return out;
}
