#include "shell/model_setup.h"

void SetUpModel(VehicleModel& model, const std::string& definitionPath,
                const std::string& sceneryPath, StartPose& resetPose) {
    model.parameters().definitionPath = definitionPath;
    model.ReadVehicleFile(definitionPath);
    model.PrepareModel();
    model.ReadScenery(sceneryPath, resetPose);
    model.PlaceVehicle(resetPose);
}
