#pragma once

#include <array>

// VRML rotation (axis x, y, z, angle) of three angles, as the scene view writes it.
std::array<float, 4> AxisAngleOfAngles(float a0, float a1, float a2);
