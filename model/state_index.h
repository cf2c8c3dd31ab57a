// State numbers of the StateIndexTable. Below 1000 a single float, from 1000 a
// 3 by 1 vector; wheel ranges add 100 * (wheel + 1).
#pragma once

namespace state_index {

// StateSlots keeps vector slots at index minus this value, e.g. kVelocity (1002) at vector[2].
inline constexpr int kVectorBase = 1000;
// Sizes the table's entries and, less kVectorBase, the vector slots; Lookup gives an empty entry
// at or above it.
inline constexpr int kIndexLimit = 2000;  // every listed index is below this

// The body scalars 1 to 19 must keep the order of the body float array in ForEachIndexedQuantity.
inline constexpr int kThrottle = 1;
inline constexpr int kBrake = 2;
inline constexpr int kSteeringAngle = 3;
inline constexpr int kSimulationTime = 4;
inline constexpr int kRoadLateral = 5;
inline constexpr int kRoadHeading = 6;
inline constexpr int kDriveTorqueCommand = 7;
inline constexpr int kLateralAcceleration = 8;
inline constexpr int kForwardSpeed = 9;
inline constexpr int kMass = 10;
inline constexpr int kConstant11 = 11;
inline constexpr int kConstant12 = 12;
inline constexpr int kGear = 13;
inline constexpr int kReserved14 = 14;
inline constexpr int kEngineSpeed = 15;
inline constexpr int kReserved16 = 16;
inline constexpr int kReserved17 = 17;
inline constexpr int kReserved18 = 18;
inline constexpr int kReserved19 = 19;
// 700 to 799 holds 100 exchange values, the range StateNames lists as exchange_0 to exchange_99.
inline constexpr int kFreeValueFirst = 700;
inline constexpr int kFreeValueLast = 799;

// Per-wheel floats, k of Wheel(w, k).
inline constexpr int kWheelAngularAcceleration = 1;
inline constexpr int kWheelSpinRate = 2;
inline constexpr int kWheelRotationAngle = 3;
inline constexpr int kWheelSteerAngle = 4;
inline constexpr int kWheelSpare5 = 5;
inline constexpr int kWheelTireDeflectionRate = 6;
inline constexpr int kWheelTireDeflection = 7;
inline constexpr int kWheelTireSpringConstant = 8;
inline constexpr int kWheelTireDampingCoefficient = 9;
inline constexpr int kWheelUnsprungAcceleration = 10;
inline constexpr int kWheelSuspensionDeflectionRate = 11;
inline constexpr int kWheelSuspensionDeflection = 12;
inline constexpr int kWheelSuspensionSpringConstant = 13;
inline constexpr int kWheelSuspensionDampingCoefficient = 14;
inline constexpr int kWheelUnsprungMass = 15;
inline constexpr int kWheelSpinInertia = 16;
inline constexpr int kWheelFrictionCoefficient = 17;
inline constexpr int kWheelBrakeTorque = 18;
inline constexpr int kWheelDriveTorque = 19;
inline constexpr int kWheelSpare20 = 20;

// Wheel(1, 7) = 207; with k at most 20 the numbers stay clear of the exchange values at 700 only
// for wheels 0 to 5.
constexpr int Wheel(int wheel, int k) {
    return 100 * (wheel + 1) + k;
}

// Body vectors are kVectorBase plus 1 to 8.
inline constexpr int kPosition = 1001;
inline constexpr int kVelocity = 1002;
inline constexpr int kAcceleration = 1003;
inline constexpr int kAngles = 1004;
inline constexpr int kAngleRates = 1005;
inline constexpr int kAngularVelocity = 1006;
inline constexpr int kAngularAcceleration = 1007;
inline constexpr int kInertia = 1008;

// Per-wheel vectors, k of WheelVector(w, k); k = 1 to 3 are not assigned.
inline constexpr int kWheelSpareVector = 4;
inline constexpr int kWheelAnchor = 5;
inline constexpr int kWheelAnchorFromCg = 6;
inline constexpr int kWheelExtraSuspensionForce = 7;
inline constexpr int kWheelSuspensionForce = 8;
inline constexpr int kWheelTireForce = 9;
inline constexpr int kWheelHeadingTireForce = 10;

// WheelVector(0, 5) = 1000 + 100 + 5 = 1105; the numbers stay below the traffic entries at 1600
// only for wheels 0 to 4.
constexpr int WheelVector(int wheel, int k) {
    return kVectorBase + 100 * (wheel + 1) + k;
}

// Position and orientation alternate: j = 3 gives 1606 and 1607.
constexpr int TrafficPosition(int j) {
    return 1600 + 2 * j;
}
constexpr int TrafficOrientation(int j) {
    return 1601 + 2 * j;
}
// Cones use the same pairing from 1650: j = 3 gives 1656 and 1657.
constexpr int ConePosition(int j) {
    return 1650 + 2 * j;
}
constexpr int ConeOrientation(int j) {
    return 1651 + 2 * j;
}

}  // namespace state_index
