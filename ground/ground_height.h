// Ground height under a horizontal point of the model frame.
#pragma once

#include "ground/ground_store.h"

// Height (model Z, the VRML y) of the ground at model (x, y): x is matched
// against the second stored coordinate (VRML z), y against the first (VRML x).
// Triangles are taken in store order; the first one containing the point whose
// height lies strictly between lower and upper wins. Without such a triangle
// the result is the height of the last triangle containing the point, or 0.
// Uses the store's grid when it is current, otherwise scans every triangle.
float GroundHeight(const GroundStore& store, float x, float y, float lower, float upper);

// The same, and whether any triangle contains the point at all (false: the
// height is the 0 of a point over no ground).
float GroundHeightFound(const GroundStore& store, float x, float y, float lower, float upper,
                        bool& found);

// GroundHeightFound for n points, with the grid's checks made once and one cell
// looked up for the points that lie in it one after another (a vehicle's wheels
// on one cell).
struct GroundPoint {
    float x = 0, y = 0, lower = 0, upper = 0;  // in
    float height = 0;                          // out
    bool found = false;                        // out
};
void GroundHeightsFound(const GroundStore& store, GroundPoint* points, int n);

// The same answer by a scan over every triangle (the reference for the grid).
float GroundHeightLinear(const GroundStore& store, float x, float y, float lower, float upper);
