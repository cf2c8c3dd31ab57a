#include "vehicle_model.h"

VehicleModel::VehicleModel() = default;

VehicleModel::~VehicleModel() = default;
