// The one simulation object: vehicle parameters, state and slots, ground
// store, road course and the run-log file.
#pragma once

#include <string>

#include "notifier.h"
#include "vehicle_parameters.h"
#include "vehicle_state.h"

class VehicleModel {
  public:
    VehicleModel();
    ~VehicleModel();
    VehicleModel(const VehicleModel&) = delete;
    VehicleModel& operator=(const VehicleModel&) = delete;

    // Messages for the user go here; the model does not own the notifier.
    void SetNotifier(Notifier* notifier) { notifier_ = notifier ? notifier : &DefaultNotifier(); }
    Notifier& notifier() const { return *notifier_; }

    // Reads a vehicle definition file. Returns 1 when every required keyword was
    // found, 0 otherwise (a file that cannot be read gives the built-in values).
    int ReadVehicleFile(const std::string& path);
    // The keyword reading of ReadVehicleFile on a file's bytes.
    int ReadVehicleDefinition(const std::string& text);
    // The built-in parameters (vehicle "Toyota") and inertias; GEO_SCALING and
    // definitionPath keep their values.
    void UseBuiltInParameters();
    // Writes every parameter; 1 on success, 0 when the file cannot be written.
    int WriteVehicleFile(const std::string& path);

    VehicleParameters& parameters() { return params_; }
    const VehicleParameters& parameters() const { return params_; }
    VehicleState& state() { return state_; }
    const VehicleState& state() const { return state_; }

  private:
    VehicleParameters params_;
    VehicleState state_;
    Notifier* notifier_ = &DefaultNotifier();
};
