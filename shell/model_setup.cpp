/*
 * Reads a vehicle definition, then prepares the model, reads the scenery into the start pose and
 * places the vehicle there. When the definition is refused, a fallback file stands in, and the
 * built-in parameters stand in if the fallback fails too. The two entry points share
 * ReadDefinition and differ only in whether the scenery comes from a file or from text already
 * read. The problems of the first definition are returned even when a fallback stood in.
 */
#include "shell/model_setup.h"

namespace {

// Reads the definition, or the fallback when it is refused. False when it is
// refused and there is no fallback.
bool ReadDefinition(VehicleModel& model, const std::string& definitionPath,
                    const std::string& fallbackPath, std::vector<DefinitionProblem>& problems) {
    // The path is recorded before the read; on a refusal with a fallback it is replaced by
    // fallbackPath.
    model.parameters().definitionPath = definitionPath;
    model.ReadVehicleFile(definitionPath);
    problems = model.definitionProblems();
    if (!problems.empty()) {
        if (fallbackPath.empty()) return false;
        model.parameters().definitionPath = fallbackPath;
        // A result other than 1 from the fallback read counts as a failure, and the built-in
        // parameters are used instead.
        if (model.ReadVehicleFile(fallbackPath) != 1) model.UseBuiltInParameters();
    }
    model.PrepareModel();
    return true;
}

}  // namespace

std::vector<DefinitionProblem> SetUpModel(VehicleModel& model, const std::string& definitionPath,
                                          const std::string& sceneryPath, StartPose& resetPose,
                                          const std::string& fallbackPath) {
    std::vector<DefinitionProblem> problems;
    // Without a fallback, a refused definition stops the set-up here: no scenery is read and the
    // vehicle is not placed.
    if (!ReadDefinition(model, definitionPath, fallbackPath, problems)) return problems;
    model.ReadScenery(sceneryPath, resetPose);
    model.PlaceVehicle(resetPose);
    return problems;
}

std::vector<DefinitionProblem> SetUpModelWithScenery(VehicleModel& model,
                                                     const std::string& definitionPath,
                                                     std::string_view sceneryText,
                                                     StartPose& resetPose,
                                                     const std::string& fallbackPath) {
    std::vector<DefinitionProblem> problems;
    if (!ReadDefinition(model, definitionPath, fallbackPath, problems)) return problems;
    model.ReadSceneryText(sceneryText, resetPose);
    model.PlaceVehicle(resetPose);
    return problems;
}
