#pragma once

#include <string>
#include <string_view>

#include "ground/road_course.h"
#include "model/vehicle_model.h"

// The model set-up of a start: the definition file, PrepareModel, the scenery's
// ground and road course (which may set the start pose), and the placement.
void SetUpModel(VehicleModel& model, const std::string& definitionPath,
                const std::string& sceneryPath, StartPose& resetPose);
// The same with the scenery's text already read.
void SetUpModelWithScenery(VehicleModel& model, const std::string& definitionPath,
                           std::string_view sceneryText, StartPose& resetPose);
