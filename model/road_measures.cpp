// Ground and road course of the scenery world, and the quantities measured
// against them for plug-ins.
#include <cmath>
#include <optional>
#include <string_view>

#include "ground/ground_height.h"
#include "ground/scenery_reader.h"
#include "ground/world_text.h"
#include "vehicle_model.h"

using namespace state_index;

void VehicleModel::ReadSceneryGround(const std::string& path) {
    ::ReadSceneryGround(ground_, path);
}

float VehicleModel::GroundHeight(float x, float y, float lower, float upper) const {
    return ::GroundHeight(ground_, x, y, lower, upper);
}

void VehicleModel::ReadRoadCourse(const std::string& path, StartPose& resetPose) {
    if (::ReadRoadCourse(road_, path, resetPose) && startPoseListener_)
        startPoseListener_(resetPose);
}

void VehicleModel::ReadScenery(const std::string& path, StartPose& resetPose) {
    // An unreadable world leaves no ground and no road, as each reader alone does.
    const std::optional<std::string> text = ReadWorldText(path);
    ReadSceneryText(text ? std::string_view(*text) : std::string_view(), resetPose);
}

void VehicleModel::ReadSceneryText(std::string_view text, StartPose& resetPose) {
    WorldText scanned(text);  // brace pairs found once for both readers
    ::ReadSceneryGroundText(ground_, scanned);
    if (::ReadRoadCourseText(road_, scanned, resetPose) && startPoseListener_)
        startPoseListener_(resetPose);
}

void VehicleModel::UpdateRoadMeasures() {
    VehicleState& s = state_;
    float lateralForce = 0;
    for (int i = 0; i < kWheelCount; ++i) {
        const Vec& force = slots_.WheelVector(i, kWheelHeadingTireForce);
        lateralForce += force(1, 0);
    }
    // The tires accelerate the whole vehicle, unsprung masses included.
    float totalMass = slots_.Scalar(kMass);
    for (int i = 0; i < kWheelCount; ++i) totalMass += slots_.WheelScalar(i, kWheelUnsprungMass);
    s.lateralAcceleration = lateralForce / totalMass;
    s.forwardSpeed = ForwardSpeed(s);

    float lateral = 0, heading = 0;
    if (RoadRelativeMeasures(road_, s.position(0, 0), s.position(1, 0), s.position(2, 0), lateral,
                             heading)) {
        s.roadLateral = lateral;
        s.roadHeading = heading;
        s.roadThird = 0;
    }
}
