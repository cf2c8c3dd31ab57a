// Reads arbitrary bytes as a world's road course and start pose and measures
// positions against the road.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ground/road_course.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RoadCourse road;
    StartPose pose;
    ReadRoadCourseText(road, text, pose);
    if (road.x.size() != road.y.size() || road.x.size() != road.z.size()) __builtin_trap();
    if (!std::isfinite(pose.x) || !std::isfinite(pose.y) || !std::isfinite(pose.yaw))
        __builtin_trap();
    float lateral = 0, heading = 0;
    for (size_t i = 0; i < road.Count() && i < 16; ++i)
        RoadRelativeMeasures(road, road.x[i] + 0.5f, road.y[i], road.z[i], lateral, heading);
    return 0;
}
