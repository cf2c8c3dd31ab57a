#pragma once

#include <array>

// The model's VRML rotation (axis x, y, z, angle) of three loose angles.
std::array<float, 4> AxisAngleOfAngles(float a0, float a1, float a2);
