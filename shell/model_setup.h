#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ground/road_course.h"
#include "model/vehicle_model.h"

// The model set-up of a start: the definition file, PrepareModel, the scenery's
// ground and road course (which may set the start pose), and the placement.
// Returns the problems of a refused definition. Then, with a fallback path, that
// definition (or the built-in vehicle, when it is refused too) stands in and the
// set-up goes on; without one, nothing more is done.
std::vector<DefinitionProblem> SetUpModel(VehicleModel& model, const std::string& definitionPath,
                                          const std::string& sceneryPath, StartPose& resetPose,
                                          const std::string& fallbackPath = {});
// The same with the scenery's text already read.
std::vector<DefinitionProblem> SetUpModelWithScenery(VehicleModel& model,
                                                     const std::string& definitionPath,
                                                     std::string_view sceneryText,
                                                     StartPose& resetPose,
                                                     const std::string& fallbackPath = {});
