// Rotations from the three angles (roll, pitch, yaw).
#pragma once

#include <array>
#include <cmath>

#include "vec3.h"
#include "vehicle_state.h"

// R = Rz(a2) Ry(a1) Rx(a0), a 3 by 3 matrix; with (roll, pitch, yaw) the
// body-to-world rotation.
Vec RotationFromAngles(const Vec& angles);
M33 Rotation33FromAngles(const Vec& angles);

// Sines and cosines of (roll, pitch, yaw), taken once for everything in a step
// that needs them.
struct AngleTrig {
    float cx = 1, sx = 0;  // roll
    float cy = 1, sy = 0;  // pitch
    float cz = 1, sz = 0;  // yaw
};
AngleTrig TrigOfAngles(const Vec& angles);
M33 Rotation33FromTrig(const AngleTrig& t);

// Rz(angle) alone, the same as RotationFromAngles of (0, 0, angle).
Vec RotationAboutZ(float angle);

// RotationAboutZ(angle) * v, without forming the matrix.
inline V3 TurnAboutZ(float angle, V3 v) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

// The VRML rotation (x, y, z, angle) of M = Rx(a0) Ry(a1) Rz(a2), with the
// matrix axis's second and third components exchanged (VRML y is the model's
// Z). Angle 0 gives the axis (0, 0, 0).
std::array<float, 4> AxisAngleFromAngles(const Vec& angles);
