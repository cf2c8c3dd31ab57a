// The one simulation object: vehicle parameters, state and slots, ground
// store, road course and the run-log file.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ground/ground_store.h"
#include "ground/road_course.h"
#include "notifier.h"
#include "state_slots.h"
#include "vehicle_parameters.h"
#include "vehicle_state.h"
#include "vehicle_validation.h"

class VehicleModel {
  public:
    VehicleModel();
    ~VehicleModel();
    VehicleModel(const VehicleModel&) = delete;
    VehicleModel& operator=(const VehicleModel&) = delete;

    // Messages for the user go here; the model does not own the notifier.
    void SetNotifier(Notifier* notifier) { notifier_ = notifier ? notifier : &DefaultNotifier(); }
    Notifier& notifier() const { return *notifier_; }

    // Reads a vehicle definition file. Returns 1 when the file is a complete and
    // valid definition; 0 otherwise, and then the parameters are unchanged and
    // definitionProblems() says why. A file that does not exist gives the
    // built-in values and a message.
    int ReadVehicleFile(const std::string& path);
    // ReadVehicleFile on a definition's bytes.
    int ReadVehicleDefinition(const std::string& text);
    // The problems of the last refused definition (empty after a good one).
    const std::vector<DefinitionProblem>& definitionProblems() const { return definitionProblems_; }
    // The built-in parameters (vehicle "Toyota") and inertias; GEO_SCALING and
    // definitionPath keep their values.
    void UseBuiltInParameters();
    // Writes every parameter; 1 on success, 0 when the file cannot be written.
    int WriteVehicleFile(const std::string& path);

    // Derives the per-wheel values, anchors and centre of gravity from the
    // parameters, points every slot at the model's own storage and fills the
    // StateIndexTable, which becomes the process-wide table. Run once, after
    // the first ReadVehicleFile.
    void PrepareModel();

    // Reading and writing a state by index, through its slot. False (and
    // nothing changed) when the table does not list the index or it is of the
    // other kind. Vectors are the elements (0,0), (1,0), (2,0).
    bool ReadScalarState(int index, float& value) const;
    bool WriteScalarState(int index, float value);
    bool ReadVectorState(int index, float values[3]) const;
    bool WriteVectorState(int index, const float values[3]);

    // Ground of a scenery world (replaces the previous one) and its height query.
    void ReadSceneryGround(const std::string& path);
    float GroundHeight(float x, float y, float lower, float upper) const;
    GroundStore& ground() { return ground_; }
    const GroundStore& ground() const { return ground_; }

    // Road course and start pose of a scenery world. resetPose (owned by the
    // caller) changes only when the world has a road; then the start-pose
    // listener is told.
    void ReadRoadCourse(const std::string& path, StartPose& resetPose);
    void SetStartPoseListener(std::function<void(const StartPose&)> listener) {
        startPoseListener_ = std::move(listener);
    }
    // Both of the above from one reading of the world file.
    void ReadScenery(const std::string& path, StartPose& resetPose);
    // The same from the world's text already in memory.
    void ReadSceneryText(std::string_view text, StartPose& resetPose);
    RoadCourse& road() { return road_; }
    const RoadCourse& road() const { return road_; }
    // Lateral acceleration and forward speed (states 8, 9), and the road
    // measures (states 5, 6) when the road has two candidate sections near.
    void UpdateRoadMeasures();

    // Advances every state by dt. steering in radians before limiting; pedal
    // negative for throttle, positive for brake; reverse (may be null) read as
    // true when non-zero.
    // A dt longer than StableStep() is taken as that many equal substeps.
    void StepDynamics(float dt, float steering, float pedal, const int* reverse);
    // The longest step the model is stable for with the current wheel values.
    float StableStep() const;
    static constexpr float kLongestStep = 0.004f;

    // Puts the vehicle at rest on the ground at the start pose and clears the
    // motion states; also sets the model's time copy to 0 (the caller resets
    // its own simulation clock).
    void PlaceVehicle(const StartPose& pose);

    // True once the vehicle has fallen kFallDepth below the world's lowest
    // ground (the user has been told); the host places it at the start again,
    // which clears it.
    static constexpr float kFallDepth = 100;
    bool FellOffWorld() const { return fellOffWorld_; }

    // The open run log (owned by the caller; null when logging is off).
    void SetRunLog(std::FILE* file) { runLog_ = file; }
    std::FILE* runLog() const { return runLog_; }
    // Appends one row of 23 values to the run log, if one is set.
    void WriteLogRow();
    // The row WriteLogRow writes, with its CR LF.
    std::string LogRowText() const;

    // This model's table (the process-wide one once PrepareModel ran).
    const StateIndexTable& stateTable() const { return table_; }
    StateSlots& slots() { return slots_; }

    VehicleParameters& parameters() { return params_; }
    const VehicleParameters& parameters() const { return params_; }
    VehicleState& state() { return state_; }
    const VehicleState& state() const { return state_; }

  private:
    int UseDefinition(const DefinitionCheck& check);
    void StepOnce(float dt, float steering, float pedal, const int* reverse);

    VehicleParameters params_;
    VehicleState state_;
    StateSlots slots_;
    StateIndexTable table_;
    GroundStore ground_;
    RoadCourse road_;
    std::function<void(const StartPose&)> startPoseListener_;
    std::FILE* runLog_ = nullptr;
    Notifier* notifier_ = &DefaultNotifier();
    std::vector<DefinitionProblem> definitionProblems_;
    float lowestGround_ = 0;  // of the ground at the last placement, 0 at most
    bool fellOffWorld_ = false;
};
