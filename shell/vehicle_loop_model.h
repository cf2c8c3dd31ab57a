#pragma once

#include <cstdio>

#include "ground/road_course.h"
#include "model/vehicle_model.h"
#include "shell/loop_model.h"

// The simulation loop's view of the VehicleModel. resetPose is the start pose the
// host keeps (filled by the road course reader, edited by the scenario dialog).
class VehicleLoopModel : public LoopModel {
  public:
    VehicleLoopModel(VehicleModel& model, const StartPose& resetPose)
        : model_(model), resetPose_(resetPose) {}

    void stepDynamics(float dt, float steer, float pedal, int* reverse) override;
    void placeVehicle() override;
    void ownRollPitch(float& roll, float& pitch) const override;
    bool motionFinite() override;
    bool fellOffWorld() const override { return model_.FellOffWorld(); }
    void setTimeCopy(float simTime) override;
    void writeLogRow() override;
    void updateRoadMeasures() override;
    float geometryScale() const override;
    TickReadout readout() const override;

  private:
    VehicleModel& model_;
    const StartPose& resetPose_;
    bool toldDiverged_ = false;
};

float GeometryScale(const VehicleModel& model);
// Hands the open run log to the model's row writer (null: no log).
void AttachRunLog(VehicleModel& model, std::FILE* file);
