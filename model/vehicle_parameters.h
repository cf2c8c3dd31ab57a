// The numbers that describe the vehicle, one field per definition-file keyword.
// The body inertias (INERTIA_X/Y/Z) and the wheel spin inertia (INERTIA_W) are
// states of the model (VehicleState::inertia, WheelState::spinInertia), since
// plug-ins and dialogs reach them by state index.
#pragma once

#include <cstddef>
#include <string>

// Capacity of definitionPath and vehicleName, terminator included.
inline constexpr std::size_t kVehicleTextCapacity = 260;

struct VehicleParameters {
    std::string definitionPath;  // filled by the caller before reading or writing
    std::string vehicleName;     // one whitespace-free token

    float VLENGTH = 4.1f;
    float VWIDTH = 1.7f;
    float VHEIGHT = 1.5f;
    float ALENGTH = 1.225f;
    float BLENGTH = -1.225f;
    float ANCHOR_HEIGHT = 0.65f;
    float TF = 1.62f;
    float TR = 1.62f;
    float CG_X = 0.0f;
    float CG_Y = 0.0f;
    float CG_Z = 0.5f;
    float M = 800.0f;
    float MT = 40.0f;
    float RMAX = 0.4f;
    float MAX_TIRE_DEFL = 0.1f;
    float GRAVITY = 9.81f;
    float TIRE_SC = 29000.0f;
    float TIRE_DC = 3000.0f;
    float SUSP_SC_F = 18000.0f;
    float SUSP_DC_F = 2000.0f;
    float SPRING_LENGTH = 0.4f;
    float TOE_IN = 0.001f;
    float CS = 100000.0f;
    float CA = 70000.0f;
    float MU0 = 4.0f;
    float AS = 0.001f;
    float ANTIROLL = 1200.0f;
    float MAX_SUSPENSION_DEFL = 0.25f;
    float ROLLING_RESISTANCE = 10.0f;  // also read as DRIVING_FRICTION
    float AERODYNAMIC_DRAG = 0.01f;
    float MAX_SPEED = 200.0f;
    float SUSP_SC_R = 18000.0f;
    float SUSP_DC_R = 2000.0f;
    float GEO_SCALING = 1.0f;  // no built-in value: a missing file leaves it as it is
};

// The built-in values (the field initialisers above), vehicle name "Toyota".
VehicleParameters BuiltInParameters();

// Body inertias of a box M x VLENGTH x VWIDTH x VHEIGHT and the spin inertia of
// a solid disc wheel: squares summed in float, the rest in double.
float BoxInertiaX(const VehicleParameters& p);
float BoxInertiaY(const VehicleParameters& p);
float BoxInertiaZ(const VehicleParameters& p);
float DiscWheelInertia(const VehicleParameters& p);
