/*
 * Builds driving worlds, either read from a scenery file through a temporary VehicleModel or made
 * as a flat square. It also builds a Car, which reads a vehicle definition, copies the world's
 * ground and road into its model and places itself at the world's start. Step runs RunSubstep
 * several times per call and can add a metrics row each time. Reset restores the state saved right
 * after construction and places the car again. Observe reads the model's state slots into one row
 * of kObsColumns floats, and OpenLog and CloseLog attach and detach a run log.
 */
#include "car.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "model/state_index.h"

void CollectingNotifier::ShowMessage(const std::string& text, const std::string& caption,
                                     MessageIcon) {
    // Messages accumulate, separated by "; ", each prefixed with its caption when it has one.
    if (!this->text.empty()) this->text += "; ";
    this->text += caption.empty() ? text : caption + ": " + text;
}

namespace {

void RequireFile(const std::string& path, const char* kind) {
    // The error_code overload keeps the filesystem call from throwing; any path that is not a
    // regular file gives MissingFileError.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw MissingFileError(std::string(kind) + " \"" + path + "\" does not exist");
}

}  // namespace

CarWorld LoadCarWorld(const std::string& worldPath, const std::string& vehiclePath) {
    RequireFile(worldPath, "scenery");
    RequireFile(vehiclePath, "vehicle definition");
    CarWorld world;
    world.vehiclePath = vehiclePath;
    world.worldPath = worldPath;
    // The simulator's own reading of the world, through a model.
    VehicleModel reader;
    reader.ReadScenery(worldPath, world.start);
    if (reader.ground().triangles.empty())
        throw std::runtime_error("the world \"" + worldPath + "\" has no ground to drive on");
    // The reader is discarded afterwards, so its ground and road are moved out rather than copied.
    world.ground = std::move(reader.ground());
    world.road = std::move(reader.road());
    return world;
}

CarWorld FlatCarWorld(const std::string& vehiclePath, float h) {
    RequireFile(vehiclePath, "vehicle definition");
    CarWorld world;
    world.vehiclePath = vehiclePath;
    // A square from -h to h in x and y at height 0, split into two triangles along one diagonal: h
    // = 50 gives 100 by 100. No road or start is set.
    world.ground.vertices = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    world.ground.triangles = {{0, 1, 2}, {0, 2, 3}};
    world.ground.BuildIndex();
    return world;
}

const char* const kObservationNames[kObsColumns] = {"time",
                                                    "x",
                                                    "y",
                                                    "z",
                                                    "roll",
                                                    "pitch",
                                                    "yaw",
                                                    "speed",
                                                    "forward_speed",
                                                    "road_offset",
                                                    "road_heading",
                                                    "engine_speed",
                                                    "gear",
                                                    "steer_angle",
                                                    "lateral_acceleration"};

Car::Car(const CarWorld& world) {
    // The notifier is attached before the definition is read, so any message raised while reading
    // is collected for the error text.
    model_.SetNotifier(&messages_);
    model_.parameters().definitionPath = world.vehiclePath;
    // The error gives the definition's problems when there are any, or else the collected
    // messages, or else a fixed text.
    if (!model_.ReadVehicleFile(world.vehiclePath))
        throw RefusedDefinitionError(
            "the vehicle definition \"" + world.vehiclePath + "\" was refused: " +
            (!model_.definitionProblems().empty() ? ProblemsText(model_.definitionProblems())
             : messages_.text.empty()             ? std::string("keywords are missing")
                                                  : messages_.text));
    model_.PrepareModel();
    model_.ground() = world.ground;
    model_.road() = world.road;
    // start_ is the pose Reset() returns to; initial_ is the state right after placement, which
    // every Reset restores.
    start_ = pose_ = world.start;
    model_.PlaceVehicle(pose_);
    initial_ = model_.state();
}

bool Car::Step(double dt, int subplug, float steer, float pedal, bool reverse, int substeps) {
    int reverseButton = reverse ? 1 : 0;
    const bool logging = log_.isOpen();
    bool placed = false;
    for (int i = 0; i < substeps; ++i) {
        // placed ends true if any one of the substeps put the car back on its start pose.
        placed |=
            RunSubstep(loop_, clock_, dt, subplug, steer, pedal, &reverseButton, logging).placed;
        // With metrics attached, one row is added per substep, not per Step.
        if (metrics_ != nullptr) {
            // The row the log holds, read as the headless run reads it.
            const StateSlots& slots = model_.slots();
            const Vec& position = slots.Vector(state_index::kPosition);
            metrics_->AddRow(slots.Scalar(state_index::kSimulationTime), position(0, 0),
                             position(1, 0), position(2, 0),
                             slots.Vector(state_index::kAngles)(2, 0));
        }
    }
    return placed;
}

void Car::Reset() {
    Reset(start_);
}

void Car::Reset(const StartPose& pose) {
    model_.state() = initial_;
    pose_ = pose;
    // The clock is rewound, so simulation time starts again.
    clock_ = SubstepClock{};
    PlaceAtStart(loop_, clock_);
}

void Car::Place() {
    PlaceAtStart(loop_, clock_);
}

// Only changes the road and the pose used by later resets; the car stays where it is until then.
void Car::SetRoad(const RoadCourse& road, const StartPose& start) {
    model_.road() = road;
    start_ = start;
}

void Car::Observe(float* out) {
    using namespace state_index;
    // Through the slots, as a plug-in reads them.
    const StateSlots& slots = model_.slots();
    const Vec& position = slots.Vector(kPosition);
    const Vec& angles = slots.Vector(kAngles);
    const Vec& velocity = slots.Vector(kVelocity);
    // Time comes from the substep clock, not from the slots.
    out[kObsTime] = static_cast<float>(clock_.simTime);
    // Relies on x, y, z and on roll, pitch, yaw being consecutive columns, as kObservationNames
    // lists them.
    for (unsigned i = 0; i < 3; ++i) {
        out[kObsX + i] = position(i, 0);
        out[kObsRoll + i] = angles(i, 0);
    }
    // Speed is the length of the velocity: (3, 4, 0) gives 5.
    out[kObsSpeed] = std::sqrt(velocity(0, 0) * velocity(0, 0) + velocity(1, 0) * velocity(1, 0) +
                               velocity(2, 0) * velocity(2, 0));
    out[kObsForwardSpeed] = slots.Scalar(kForwardSpeed);
    out[kObsRoadOffset] = slots.Scalar(kRoadLateral);
    out[kObsRoadHeading] = slots.Scalar(kRoadHeading);
    out[kObsEngineSpeed] = slots.Scalar(kEngineSpeed);
    out[kObsGear] = slots.Scalar(kGear);
    out[kObsSteeringAngle] = slots.Scalar(kSteeringAngle);
    out[kObsLateralAcceleration] = slots.Scalar(kLateralAcceleration);
}

void Car::OpenLog(const std::string& path) {
    // Any open log is closed first; an empty path then leaves logging off.
    CloseLog();
    if (path.empty()) return;
    if (!log_.open(path))
        throw std::runtime_error("cannot create the run log \"" + log_.lastPath() + "\"");
    AttachRunLog(model_, log_.handle());
}

void Car::CloseLog() {
    if (!log_.isOpen()) return;
    // Detaching first means the model no longer holds the handle once the file is closed.
    AttachRunLog(model_, nullptr);
    if (!log_.close())
        throw std::runtime_error("writing the run log \"" + log_.lastPath() + "\" failed");
}
