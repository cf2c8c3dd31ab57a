// The numeric keywords of the vehicle definition file, in file order, with the
// parameter each sets, its unit and what it is.
#pragma once

#include <array>

#include "vehicle_parameters.h"

struct DefinitionKeyword {
    const char* name;
    float VehicleParameters::*field;
    const char* unit;  // SI, as FMI and the manual write it ("" for none)
    const char* description;
};

// The first 32 are required (with VEHICLE); AERODYNAMIC_DRAG and GEO_SCALING may be left out.
inline constexpr std::array<DefinitionKeyword, 34> kDefinitionKeywords = {{
    {"VLENGTH", &VehicleParameters::VLENGTH, "m", "Vehicle length"},
    {"VWIDTH", &VehicleParameters::VWIDTH, "m", "Vehicle width"},
    {"VHEIGHT", &VehicleParameters::VHEIGHT, "m", "Vehicle height"},
    {"ALENGTH", &VehicleParameters::ALENGTH, "m", "Centre of gravity to the front axle"},
    {"BLENGTH", &VehicleParameters::BLENGTH, "m", "Centre of gravity to the rear axle (negative)"},
    {"ANCHOR_HEIGHT", &VehicleParameters::ANCHOR_HEIGHT, "m",
     "Height of the suspension anchors on the body"},
    {"TF", &VehicleParameters::TF, "m", "Front track width"},
    {"TR", &VehicleParameters::TR, "m", "Rear track width"},
    {"CG_X", &VehicleParameters::CG_X, "m", "Centre of gravity, body X"},
    {"CG_Y", &VehicleParameters::CG_Y, "m", "Centre of gravity, body Y"},
    {"CG_Z", &VehicleParameters::CG_Z, "m", "Centre of gravity, body Z"},
    {"M", &VehicleParameters::M, "kg", "Vehicle mass"},
    {"MT", &VehicleParameters::MT, "kg", "Unsprung mass of one wheel"},
    {"RMAX", &VehicleParameters::RMAX, "m", "Tire radius"},
    {"MAX_TIRE_DEFL", &VehicleParameters::MAX_TIRE_DEFL, "m", "Maximum tire deflection"},
    {"GRAVITY", &VehicleParameters::GRAVITY, "m/s2", "Gravitational acceleration"},
    {"TIRE_SC", &VehicleParameters::TIRE_SC, "N/m", "Tire spring constant"},
    {"TIRE_DC", &VehicleParameters::TIRE_DC, "N.s/m", "Tire damping coefficient"},
    {"SUSP_SC_F", &VehicleParameters::SUSP_SC_F, "N/m", "Front suspension spring constant"},
    {"SUSP_DC_F", &VehicleParameters::SUSP_DC_F, "N.s/m", "Front suspension damping coefficient"},
    {"SPRING_LENGTH", &VehicleParameters::SPRING_LENGTH, "m", "Spring length at equilibrium"},
    {"TOE_IN", &VehicleParameters::TOE_IN, "rad", "Toe-in of the front wheels"},
    {"CS", &VehicleParameters::CS, "N", "Longitudinal tire stiffness"},
    {"CA", &VehicleParameters::CA, "N/rad", "Tire cornering stiffness"},
    {"MU0", &VehicleParameters::MU0, "", "Nominal friction coefficient"},
    {"AS", &VehicleParameters::AS, "s/m", "Friction reduction with slip speed"},
    {"ANTIROLL", &VehicleParameters::ANTIROLL, "N/m", "Anti-roll stiffness"},
    {"MAX_SUSPENSION_DEFL", &VehicleParameters::MAX_SUSPENSION_DEFL, "m",
     "Maximum suspension deflection"},
    {"ROLLING_RESISTANCE", &VehicleParameters::ROLLING_RESISTANCE, "N.s/m",
     "Rolling resistance (F = K v)"},
    {"AERODYNAMIC_DRAG", &VehicleParameters::AERODYNAMIC_DRAG, "N.s2/m2",
     "Aerodynamic drag (F = K v^2)"},
    {"MAX_SPEED", &VehicleParameters::MAX_SPEED, "", "Drive force scale"},
    {"SUSP_SC_R", &VehicleParameters::SUSP_SC_R, "N/m", "Rear suspension spring constant"},
    {"SUSP_DC_R", &VehicleParameters::SUSP_DC_R, "N.s/m", "Rear suspension damping coefficient"},
    {"GEO_SCALING", &VehicleParameters::GEO_SCALING, "", "Scale of the shown vehicle body"},
}};

// The inertia keywords; they set model states (body inertias, wheel spin inertia).
struct InertiaKeyword {
    const char* name;
    const char* unit;
    const char* description;
};
inline constexpr std::array<InertiaKeyword, 4> kInertiaKeywords = {{
    {"INERTIA_X", "kg.m2", "Body roll inertia"},
    {"INERTIA_Y", "kg.m2", "Body pitch inertia"},
    {"INERTIA_Z", "kg.m2", "Body yaw inertia"},
    {"INERTIA_W", "kg.m2", "Wheel spin inertia"},
}};
