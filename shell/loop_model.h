#pragma once

// What the simulation loop reads from and does to the vehicle model. An adapter
// maps it onto VehicleModel; tests use fakes.

// Values shown after the substeps of one tick.
struct TickReadout {
    // Through the state slots (a plug-in may have redirected them).
    float velocityNorm = 0;
    // The model's own fields.
    float ownPosition[3] = {0, 0, 0};
    float ownYaw = 0;
    float suspension[4] = {0, 0, 0, 0};
    float gear = 0;
    float engineSpeed = 0;
    float wheelSpin[2] = {0, 0};  // wheels 0 and 1
    float throttle = 0;
};

class LoopModel {
  public:
    virtual ~LoopModel() = default;
    virtual void stepDynamics(float dt, float steer, float pedal, int* reverse) = 0;
    // Places the vehicle at the host's start pose.
    virtual void placeVehicle() = 0;
    // The model's own roll and pitch (not through the slots).
    virtual void ownRollPitch(float& roll, float& pitch) const = 0;
    // False when the motion is no longer finite (the user is told once).
    virtual bool motionFinite() { return true; }
    // The vehicle fell with no ground below it for good.
    virtual bool fellOffWorld() const { return false; }
    virtual void setTimeCopy(float simTime) = 0;
    virtual void writeLogRow() = 0;
    virtual void updateRoadMeasures() = 0;
    virtual float geometryScale() const = 0;
    virtual TickReadout readout() const = 0;
};
