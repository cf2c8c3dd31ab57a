// Cars for the Python module: each a VehicleModel stepped substep by substep
// exactly as the simulation loop steps it, over a ground and road course that
// are read once and copied to every car.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ground/ground_store.h"
#include "ground/road_course.h"
#include "model/notifier.h"
#include "model/vehicle_model.h"
#include "shell/headless_metrics.h"
#include "shell/model_substep.h"
#include "shell/run_log.h"
#include "shell/vehicle_loop_model.h"

// Messages the model shows while a car is set up, kept for an exception.
class CollectingNotifier : public Notifier {
  public:
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;
    std::string text;
};

// A file that is not there, and a vehicle definition the model refused.
struct MissingFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct RefusedDefinitionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What every car of a batch shares: the vehicle definition's path, the ground,
// the road course and the start pose.
struct CarWorld {
    std::string vehiclePath;
    std::string worldPath;  // empty: flat ground
    GroundStore ground;
    RoadCourse road;
    StartPose start;
};

// Reads the world's ground, road and start pose. Throws MissingFileError when a
// file is missing, std::runtime_error when the world has no ground.
CarWorld LoadCarWorld(const std::string& worldPath, const std::string& vehiclePath);
// A flat square ground of the given half size around the origin and no road.
CarWorld FlatCarWorld(const std::string& vehiclePath, float halfSize);

// The columns of Car::Observe.
enum ObservationColumn {
    kObsTime,
    kObsX,
    kObsY,
    kObsZ,
    kObsRoll,
    kObsPitch,
    kObsYaw,
    kObsSpeed,
    kObsForwardSpeed,
    kObsRoadOffset,
    kObsRoadHeading,
    kObsEngineSpeed,
    kObsGear,
    kObsSteeringAngle,
    kObsLateralAcceleration,
    kObsColumns
};
extern const char* const kObservationNames[kObsColumns];

class Car {
  public:
    // Reads the vehicle definition (RefusedDefinitionError with the model's
    // messages when it is refused), takes the world's ground and road, and
    // places the car at the start pose.
    explicit Car(const CarWorld& world);
    Car(const Car&) = delete;
    Car& operator=(const Car&) = delete;

    // substeps substeps of dt with these inputs; true when the car overturned
    // and was placed at the start pose on the way.
    bool Step(double dt, int subplug, float steer, float pedal, bool reverse, int substeps);
    // The state the car had when it was set up, at the start pose (or at pose).
    void Reset();
    // The car placed at its pose as the reset button places it (the run's clock goes on).
    void Place();
    // Rows of every substep are also handed to metrics (null: none).
    void SetMetrics(RunMetrics* metrics) { metrics_ = metrics; }
    void Reset(const StartPose& pose);
    // A new road course (and start pose); the car is not moved.
    void SetRoad(const RoadCourse& road, const StartPose& start);

    void Observe(float* out);

    // The run log: rows of every substep from now on; "" closes it. Throws
    // std::runtime_error when the file cannot be created or written.
    void OpenLog(const std::string& path);
    void CloseLog();
    const std::string& logPath() const { return log_.lastPath(); }

    VehicleModel& model() { return model_; }
    const VehicleModel& model() const { return model_; }
    const SubstepClock& clock() const { return clock_; }
    const StartPose& start() const { return start_; }

  private:
    CollectingNotifier messages_;
    VehicleModel model_;
    StartPose start_;
    StartPose pose_;  // where the last reset placed the car; the overturn reset goes there too
    VehicleLoopModel loop_{model_, pose_};
    SubstepClock clock_;
    VehicleState initial_;
    RunLogFile log_;
    RunMetrics* metrics_ = nullptr;
};
