// Road geometry of the written world: terrain shaped to the roads, lifts where
// roads cross, and the text of one road group (strip plus curb-and-shoulder edges).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "scene_document.h"
#include "scene_library.h"

// Width, sampling length and texture of a road, from the library entry of its
// first point.
struct RoadStyle {
    double width = 0.0;
    double samplingLength = 0.0;
    std::string texture;
};

RoadStyle RoadStyleOf(const SceneDocument& doc, const SceneLibrary& library, int road);

// Direction angle theta_k of point k of road slot `road` (radians).
double RoadDirection(const SceneDocument& doc, int road, int k);

// Terrain vertices (x, y, height), entry i*N + j for grid point (i, j).
using ShapedVertices = std::vector<std::array<double, 3>>;

// The unshaped vertex list of the N x N grid.
ShapedVertices BuildTerrainVertices(const SceneDocument& doc);

// Pulls the grid lines next to every finished road onto the road's edges and
// levels them to the road's centre height.
void ShapeTerrainToRoads(const SceneDocument& doc, const SceneLibrary& library,
                         ShapedVertices& vertices);

// Sets every finished road point's lift: a later road (or a later part of the
// same road) gets a smooth hump of up to 8 m where it crosses.
void ComputeCrossingLifts(SceneDocument& doc, const SceneLibrary& library);

// A point of a road surface's edge.
struct RoadEdgePoint {
    double x = 0, y = 0, height = 0;
};

// The edges of a road's surface, one pair per centre-line point: A left and B
// right of the direction of travel, width apart, at the surface's height. A road
// whose end is within two widths of its start is closed with the first pair
// again (pairs = points + 1); the lists have points + 1 entries either way.
struct RoadEdges {
    std::vector<RoadEdgePoint> a, b;
    int pairs = 0;
};
RoadEdges RoadSurfaceEdges(const SceneDocument& doc, const SceneOptions& options, int road,
                           double width);

// Appends the road group of finished road `road` (named "ROAD_A" + road) to
// `out`, with CR line ends. Roads with fewer than two points give no text.
void AppendRoadGroup(std::string& out, const SceneDocument& doc, const SceneOptions& options,
                     const SceneLibrary& library, const std::string& libraryFolder, int road);
