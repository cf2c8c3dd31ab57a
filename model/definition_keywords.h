// The numeric keywords of the vehicle definition file, in file order, with the
// parameter each sets, its unit, what it is and its range: wide enough for any
// real vehicle from a kart to a lorry, narrow enough to keep the model physical.
#pragma once

#include <array>

#include "vehicle_parameters.h"

struct DefinitionKeyword {
    const char* name;
    float VehicleParameters::*field;
    const char* unit;  // SI, as FMI and the manual write it ("" for none)
    const char* description;
    double min, max;  // the physical range a definition may give, both included
};

// The first 32 are required (with VEHICLE); AERODYNAMIC_DRAG and GEO_SCALING may be left out.
inline constexpr std::array<DefinitionKeyword, 34> kDefinitionKeywords = {{
    {"VLENGTH", &VehicleParameters::VLENGTH, "m", "Vehicle length", 0.5, 30.0},
    {"VWIDTH", &VehicleParameters::VWIDTH, "m", "Vehicle width", 0.3, 5.0},
    {"VHEIGHT", &VehicleParameters::VHEIGHT, "m", "Vehicle height", 0.3, 6.0},
    {"ALENGTH", &VehicleParameters::ALENGTH, "m", "Centre of gravity to the front axle", -20.0,
     20.0},
    {"BLENGTH", &VehicleParameters::BLENGTH, "m", "Centre of gravity to the rear axle (negative)",
     -20.0, 20.0},
    {"ANCHOR_HEIGHT", &VehicleParameters::ANCHOR_HEIGHT, "m",
     "Height of the suspension anchors on the body", -3.0, 5.0},
    {"TF", &VehicleParameters::TF, "m", "Front track width", 0.3, 4.0},
    {"TR", &VehicleParameters::TR, "m", "Rear track width", 0.3, 4.0},
    {"CG_X", &VehicleParameters::CG_X, "m", "Centre of gravity, body X", -10.0, 10.0},
    {"CG_Y", &VehicleParameters::CG_Y, "m", "Centre of gravity, body Y", -2.0, 2.0},
    {"CG_Z", &VehicleParameters::CG_Z, "m", "Centre of gravity, body Z", 0.0, 5.0},
    {"M", &VehicleParameters::M, "kg", "Vehicle mass", 20.0, 1e5},
    {"MT", &VehicleParameters::MT, "kg", "Unsprung mass of one wheel", 2.0, 3000.0},
    {"RMAX", &VehicleParameters::RMAX, "m", "Tire radius", 0.05, 2.0},
    {"MAX_TIRE_DEFL", &VehicleParameters::MAX_TIRE_DEFL, "m", "Maximum tire deflection", 0.0, 1.0},
    {"GRAVITY", &VehicleParameters::GRAVITY, "m/s2", "Gravitational acceleration", 0.1, 100.0},
    {"TIRE_SC", &VehicleParameters::TIRE_SC, "N/m", "Tire spring constant", 1000.0, 5e6},
    {"TIRE_DC", &VehicleParameters::TIRE_DC, "N.s/m", "Tire damping coefficient", 0.0, 1e6},
    {"SUSP_SC_F", &VehicleParameters::SUSP_SC_F, "N/m", "Front suspension spring constant", 100.0,
     1e7},
    {"SUSP_DC_F", &VehicleParameters::SUSP_DC_F, "N.s/m", "Front suspension damping coefficient",
     0.0, 1e6},
    {"SPRING_LENGTH", &VehicleParameters::SPRING_LENGTH, "m", "Spring length at equilibrium", 0.01,
     3.0},
    {"TOE_IN", &VehicleParameters::TOE_IN, "rad", "Toe-in of the front wheels", -0.2, 0.2},
    {"CS", &VehicleParameters::CS, "N", "Longitudinal tire stiffness", 100.0, 1e7},
    {"CA", &VehicleParameters::CA, "N/rad", "Tire cornering stiffness", 100.0, 1e7},
    {"MU0", &VehicleParameters::MU0, "", "Nominal friction coefficient", 0.0, 10.0},
    {"AS", &VehicleParameters::AS, "s/m", "Friction reduction with slip speed", 0.0, 10.0},
    {"ANTIROLL", &VehicleParameters::ANTIROLL, "N/m", "Anti-roll stiffness", 0.0, 1e7},
    {"MAX_SUSPENSION_DEFL", &VehicleParameters::MAX_SUSPENSION_DEFL, "m",
     "Maximum suspension deflection", 0.01, 2.0},
    {"ROLLING_RESISTANCE", &VehicleParameters::ROLLING_RESISTANCE, "N.m.s/m",
     "Rolling resistance: torque on each front wheel per m/s", 0.0, 1e5},
    {"AERODYNAMIC_DRAG", &VehicleParameters::AERODYNAMIC_DRAG, "N.m.s2/m2",
     "Aerodynamic drag: torque on each front wheel per (m/s)^2", 0.0, 100.0},
    {"MAX_SPEED", &VehicleParameters::MAX_SPEED, "", "Drive force scale", 0.0, 1e5},
    {"SUSP_SC_R", &VehicleParameters::SUSP_SC_R, "N/m", "Rear suspension spring constant", 100.0,
     1e7},
    {"SUSP_DC_R", &VehicleParameters::SUSP_DC_R, "N.s/m", "Rear suspension damping coefficient",
     0.0, 1e6},
    {"GEO_SCALING", &VehicleParameters::GEO_SCALING, "", "Scale of the shown vehicle body", 0.001,
     1000.0},
}};

// The inertia keywords; they set model states (body inertias, wheel spin inertia).
struct InertiaKeyword {
    const char* name;
    const char* unit;
    const char* description;
    double min, max;
};
inline constexpr std::array<InertiaKeyword, 4> kInertiaKeywords = {{
    {"INERTIA_X", "kg.m2", "Body roll inertia", 0.5, 1e7},
    {"INERTIA_Y", "kg.m2", "Body pitch inertia", 0.5, 1e7},
    {"INERTIA_Z", "kg.m2", "Body yaw inertia", 0.5, 1e7},
    {"INERTIA_W", "kg.m2", "Wheel spin inertia", 0.001, 10000.0},
}};
