#include "shell/model_setup.h"

namespace {

void ReadDefinition(VehicleModel& model, const std::string& definitionPath) {
    model.parameters().definitionPath = definitionPath;
    model.ReadVehicleFile(definitionPath);
    model.PrepareModel();
}

}  // namespace

void SetUpModel(VehicleModel& model, const std::string& definitionPath,
                const std::string& sceneryPath, StartPose& resetPose) {
    ReadDefinition(model, definitionPath);
    model.ReadScenery(sceneryPath, resetPose);
    model.PlaceVehicle(resetPose);
}

void SetUpModelWithScenery(VehicleModel& model, const std::string& definitionPath,
                           std::string_view sceneryText, StartPose& resetPose) {
    ReadDefinition(model, definitionPath);
    model.ReadSceneryText(sceneryText, resetPose);
    model.PlaceVehicle(resetPose);
}
