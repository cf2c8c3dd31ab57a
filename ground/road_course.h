// The road course and start pose of a scenery world, and the vehicle's
// position measured against the road.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ground/world_text.h"

// Road points in model coordinates (X = VRML z, Y = VRML x, Z = VRML y), in
// the order of the world's list: points 2k and 2k + 1 are the two ends of
// cross-section k.
struct RoadCourse {
    std::vector<float> x, y, z;
    size_t Count() const { return x.size(); }
};

// Start X and Y in model coordinates, start yaw in radians.
struct StartPose {
    float x = 0, y = 0, yaw = 0;
};

// Replaces the road with the point list of the world's first "DEF ROAD" node
// and sets resetPose from its "# Start:" line (0, 0, 0 without one). Without
// "DEF ROAD", or when the file cannot be read, the road is empty and
// resetPose is left unchanged. Returns true when resetPose was set.
bool ReadRoadCourse(RoadCourse& road, const std::string& path, StartPose& resetPose);
bool ReadRoadCourseText(RoadCourse& road, std::string_view text, StartPose& resetPose);
bool ReadRoadCourseText(RoadCourse& road, WorldText& world, StartPose& resetPose);

// Lateral offset from the road (state 5) and road heading (state 6) at the
// model position (X, Y, Z), interpolated between the two nearest inner
// cross-sections. Returns false, leaving both unchanged, when the road has no
// two candidate sections within reach.
bool RoadRelativeMeasures(const RoadCourse& road, float X, float Y, float Z, float& lateral,
                          float& heading);
