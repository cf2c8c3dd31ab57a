/*
 * Builds, on first use, the list of state names and maps a name back to its state number.
 * BuildNames appends the body scalars, the body vectors, then for each of wheels 0 to 3 the wheel
 * scalars and wheel vectors with "_<wheel>" appended, and last the exchange values; that order is
 * the order StateNames returns. StateNumberOf scans that list. Not every index has a name: the
 * constants 11 and 12, the reserved scalars, spare5 and the spare vectors are left out, so
 * StateNumberOf gives 0 for them.
 */
#include "state_names.h"

#include "state_index.h"

namespace {

using namespace state_index;

// k is a full state number in kScalars and kVectors, but only the per-wheel k in the wheel tables,
// which BuildNames turns into a number with Wheel or WheelVector.
struct Entry {
    const char* name;
    int k;
};

constexpr Entry kScalars[] = {
    {"throttle", kThrottle},
    {"brake", kBrake},
    {"steer", kSteeringAngle},
    {"time", kSimulationTime},
    {"road_offset", kRoadLateral},
    {"road_heading", kRoadHeading},
    {"drive_torque", kDriveTorqueCommand},
    {"lateral_acceleration", kLateralAcceleration},
    {"forward_speed", kForwardSpeed},
    {"mass", kMass},
    {"gear", kGear},
    {"engine_speed", kEngineSpeed},
};

constexpr Entry kVectors[] = {
    {"position", kPosition},
    {"velocity", kVelocity},
    {"acceleration", kAcceleration},
    {"angles", kAngles},
    {"angle_rates", kAngleRates},
    {"angular_velocity", kAngularVelocity},
    {"angular_acceleration", kAngularAcceleration},
    {"inertia", kInertia},
};

// kWheelSpare5 is absent, so "_<wheel>" names skip k = 5 and go straight from steer_angle (4) to
// tire_deflection_rate (6).
constexpr Entry kWheelScalars[] = {
    {"wheel_acceleration", kWheelAngularAcceleration},
    {"wheel_spin", kWheelSpinRate},
    {"wheel_angle", kWheelRotationAngle},
    {"steer_angle", kWheelSteerAngle},
    {"tire_deflection_rate", kWheelTireDeflectionRate},
    {"tire_deflection", kWheelTireDeflection},
    {"tire_stiffness", kWheelTireSpringConstant},
    {"tire_damping", kWheelTireDampingCoefficient},
    {"unsprung_acceleration", kWheelUnsprungAcceleration},
    {"susp_rate", kWheelSuspensionDeflectionRate},
    {"susp", kWheelSuspensionDeflection},
    {"susp_stiffness", kWheelSuspensionSpringConstant},
    {"susp_damping", kWheelSuspensionDampingCoefficient},
    {"unsprung_mass", kWheelUnsprungMass},
    {"spin_inertia", kWheelSpinInertia},
    {"friction", kWheelFrictionCoefficient},
    {"brake_torque", kWheelBrakeTorque},
    {"wheel_drive_torque", kWheelDriveTorque},
};

constexpr Entry kWheelVectors[] = {
    {"anchor", kWheelAnchor},
    {"anchor_cg", kWheelAnchorFromCg},
    {"extra_susp_force", kWheelExtraSuspensionForce},
    {"susp_force", kWheelSuspensionForce},
    {"tire_force", kWheelTireForce},
    {"tire_force_heading", kWheelHeadingTireForce},
};

std::vector<StateName> BuildNames() {
    std::vector<StateName> names;
    for (const Entry& e : kScalars) names.push_back({e.name, e.k});
    for (const Entry& e : kVectors) names.push_back({e.name, e.k});
    // The wheel count 4 is written here directly; e.g. "tire_force_1" becomes WheelVector(1, 9) =
    // 1209.
    for (int w = 0; w < 4; ++w) {
        const std::string suffix = "_" + std::to_string(w);
        for (const Entry& e : kWheelScalars) names.push_back({e.name + suffix, Wheel(w, e.k)});
        for (const Entry& e : kWheelVectors)
            names.push_back({e.name + suffix, WheelVector(w, e.k)});
    }
    // j runs 0 to 99 inclusive: 100 names, "exchange_0" at 700 up to "exchange_99" at 799.
    for (int j = 0; j <= kFreeValueLast - kFreeValueFirst; ++j)
        names.push_back({"exchange_" + std::to_string(j), kFreeValueFirst + j});
    return names;
}

}  // namespace

const std::vector<StateName>& StateNames() {
    // A function-local static: built once on the first call, and every caller gets the same
    // vector.
    static const std::vector<StateName> names = BuildNames();
    return names;
}

int StateNumberOf(const std::string& name) {
    // A linear scan where the first match wins; 0 is safe as the miss value because no listed
    // state has number 0.
    for (const StateName& n : StateNames())
        if (n.name == name) return n.index;
    return 0;
}
