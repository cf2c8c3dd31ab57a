// The changing quantities of the simulated vehicle: body states, per-wheel
// states and the exchange values for plug-ins. Vectors are 3 by 1 matrixT.
// Frames: world X, Y horizontal, Z up; body X forward, Y left, Z up. Wheels 0
// right front, 1 left front, 2 right rear, 3 left rear.
#pragma once

#include <array>
#include <cmath>

#include "matrix/matrix.h"

using Vec = math::matrixT<float>;

inline constexpr int kWheelCount = 4;
inline constexpr int kFreeValueCount = 100;
inline constexpr int kTrafficCount = 10;

struct WheelState {
    // Vectors (index 1000 + 100 (w + 1) + k).
    Vec spareVector{3, 1};           // k = 4
    Vec anchor{3, 1};                // k = 5, a_w in the body frame
    Vec anchorFromCg{3, 1};          // k = 6, r_w = a_w - centre of gravity
    Vec extraSuspensionForce{3, 1};  // k = 7, written by plug-ins only
    Vec suspensionForce{3, 1};       // k = 8, body frame, Z used
    Vec tireForce{3, 1};             // k = 9, Z = tire normal force
    Vec headingTireForce{3, 1};      // k = 10, tire force in the heading frame
    Vec anchorWorld{3, 1};           // W_w, no index

    // Floats (index 100 (w + 1) + k).
    float angularAcceleration = 0;           // k = 1
    float spinRate = 0;                      // k = 2
    float rotationAngle = 0;                 // k = 3
    float steerAngle = 0;                    // k = 4
    float spare5 = 0;                        // k = 5
    float tireDeflectionRate = 0;            // k = 6
    float tireDeflection = 0;                // k = 7
    float tireSpringConstant = 0;            // k = 8
    float tireDampingCoefficient = 0;        // k = 9
    float unsprungAcceleration = 0;          // k = 10
    float suspensionDeflectionRate = 0;      // k = 11
    float suspensionDeflection = 0;          // k = 12, compression
    float suspensionSpringConstant = 0;      // k = 13
    float suspensionDampingCoefficient = 0;  // k = 14
    float unsprungMass = 0;                  // k = 15
    float spinInertia = 0;                   // k = 16
    float frictionCoefficient = 0;           // k = 17
    float brakeTorque = 0;                   // k = 18
    float driveTorque = 0;                   // k = 19
    float spare20 = 0;                       // k = 20

    // Low-speed tire deflection states, longitudinal (K) and lateral (L); no index.
    float lowSpeedLongitudinal = 0;
    float lowSpeedLateral = 0;
    // Ground height under the anchor found by the last step; no index.
    float groundHeight = 0;
    // How far the body sank below where the tire on its rim and the strut at
    // its bump limit would hold it, in the last step; no index.
    float rimPenetration = 0;
    // The brake held the wheel still in the last step; no index.
    bool brakeHeld = false;
};

struct VehicleState {
    // Vectors (index 1001 .. 1008).
    Vec position{3, 1};             // 1001, world
    Vec velocity{3, 1};             // 1002, world
    Vec acceleration{3, 1};         // 1003, world
    Vec angles{3, 1};               // 1004, roll, pitch, yaw
    Vec angleRates{3, 1};           // 1005
    Vec angularVelocity{3, 1};      // 1006, body
    Vec angularAcceleration{3, 1};  // 1007, body
    Vec inertia{3, 10};             // 1008, Ixx, Iyy, Izz in column 0
    Vec centreOfGravity{3, 1};      // body, no index
    Vec moment{3, 1};               // body, no index

    // Floats (index 1 .. 19).
    float throttle = 0;                               // 1
    float brake = 0;                                  // 2
    float steeringAngle = 0;                          // 3
    float simulationTime = 0;                         // 4
    float roadLateral = 0;                            // 5
    float roadHeading = 0;                            // 6
    float driveTorqueCommand = 0;                     // 7
    float lateralAcceleration = 0;                    // 8
    float forwardSpeed = 0;                           // 9
    float mass = 0;                                   // 10
    float constant11 = 0;                             // 11, set to 5
    float constant12 = 0;                             // 12, set to -pi/2
    float gear = 0;                                   // 13, gear as a float
    float reserved14 = 0;                             // 14
    float engineSpeed = 0;                            // 15, speed * 100
    float reserved16 = 0;                             // 16
    float reserved17 = 0;                             // 17
    float reserved18 = 0;                             // 18
    float reserved19 = 0;                             // 19
    std::array<float, kFreeValueCount> freeValues{};  // 700 .. 799

    // The position in double precision, which the step integrates: far from the
    // origin a float cannot take a short step's travel. `position` holds it
    // rounded; a value written there from outside (placement, a plug-in) wins.
    std::array<double, 3> precisePosition{};

    int gearNumber = 0;   // the gear as an integer; no index
    float roadThird = 0;  // third road value, always 0; no index
    float speed = 0;      // |velocity| of the current step; no index

    // Traffic vehicles and cones for plug-ins (1600 + 2j, 1601 + 2j, 1650 + 2j,
    // 1651 + 2j); the model neither reads nor writes them.
    std::array<Vec, kTrafficCount> trafficPosition;
    std::array<Vec, kTrafficCount> trafficOrientation;
    std::array<Vec, kTrafficCount> conePosition;
    std::array<Vec, kTrafficCount> coneOrientation;

    // Suspension deflections divided by GEO_SCALING, stored by the scene view.
    std::array<float, kWheelCount> sceneSuspension{};

    std::array<WheelState, kWheelCount> wheels;

    VehicleState() {
        for (int j = 0; j < kTrafficCount; ++j) {
            trafficPosition[j] = Vec(3, 1);
            trafficOrientation[j] = Vec(3, 1);
            conePosition[j] = Vec(3, 1);
            coneOrientation[j] = Vec(3, 1);
        }
    }
};

// Speed along the heading (yaw) in the horizontal plane; negative going backward.
inline float ForwardSpeed(const VehicleState& s) {
    const float yaw = s.angles(2, 0);
    return s.velocity(0, 0) * std::cos(yaw) + s.velocity(1, 0) * std::sin(yaw);
}
