// Road courses for the Python module: random roads drawn with the scene
// generator's road geometry, the centre line of a road course, and the road
// ahead of a car as the car sees it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ground/road_course.h"

struct SceneDocument;

// The ranges a random road is drawn from.
struct RandomRoadRanges {
    double minLength = 400, maxLength = 1000;  // metres of centre line
    double minWidth = 7, maxWidth = 9;         // metres between the surface's edges
    double maxCurvature = 1.0 / 30;            // 1/m, both ways (radius 30 m and more)
    double straightShare = 0.3;                // share of stretches without a bend
    double minStretch = 20, maxStretch = 100;  // metres over which the curvature changes
};

// The centre line of a road course: midpoints of its cross-sections.
struct CentreLine {
    std::vector<double> x, y, s, heading;  // heading of the stretch from point k to k + 1
    bool closed = false;                   // the last point meets the first
    double length = 0;
};
CentreLine CentreLineOf(const RoadCourse& road);

// A road course with its start pose, centre line and width.
struct Road {
    RoadCourse course;
    StartPose start;
    std::shared_ptr<const CentreLine> centre;
    double width = 0;
    uint64_t seed = 0;
};

// Draws a random road from the seed. The centre line is sampled every 2 m and
// its edges come from the scene generator's road geometry, as a world would
// have them; the start pose is the world's start on the second point.
class RoadMaker {
  public:
    RoadMaker();
    ~RoadMaker();
    Road Make(uint64_t seed, const RandomRoadRanges& ranges);

  private:
    std::unique_ptr<SceneDocument> doc_;
};

// The road course with its centre line, for a road read from a world.
Road RoadOf(const RoadCourse& course, const StartPose& start);

// The pose `lateral` metres left of the centre line at the start pose's nearest
// centre point, along the road.
StartPose PoseBeside(const Road& road, const StartPose& pose, double lateral);

// The centre line ahead of a car at (x, y) with yaw, in the car's direction of
// travel along the road: out[i] the lateral offset (m, + left) and out[k + i]
// the heading against the car's yaw (rad, + left) at distances[i] ahead.
// hint is the nearest centre point found last time (-1: search all). Returns
// the distance left to the road's end (a closed road has no end: infinity).
double RoadAhead(const CentreLine& line, double x, double y, double yaw, const double* distances,
                 int k, int& hint, float* out);
