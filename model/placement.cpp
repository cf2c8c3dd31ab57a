// Placing the vehicle at rest at its start pose.
#include <cmath>

#include "ground/road_course.h"
#include "rotation.h"
#include "vehicle_model.h"

void VehicleModel::PlaceVehicle(const StartPose& pose) {
    VehicleState& s = state_;
    const VehicleParameters& p = params_;
    // Zeroes all rates and the angles. Only yaw is set again below, so the vehicle always starts
    // level.
    for (Vec* v : {&s.acceleration, &s.velocity, &s.angularAcceleration, &s.angularVelocity,
                   &s.angleRates, &s.angles})
        *v = Vec(3, 1);
    for (WheelState& w : s.wheels) {
        w.rotationAngle = 0;
        w.steerAngle = 0;
        w.spinRate = 0;
        w.angularAcceleration = 0;
        w.tireDeflection = 0;
        w.tireDeflectionRate = 0;
        w.suspensionDeflectionRate = 0;
        w.unsprungAcceleration = 0;
        w.suspensionForce = Vec(3, 1);
        w.lowSpeedLongitudinal = 0;
        w.lowSpeedLateral = 0;
        w.rimPenetration = 0;
        w.brakeHeld = false;
        // The anchor's offset from the centre of gravity uses s.centreOfGravity as it stands when
        // this is called.
        w.anchorFromCg = w.anchor - s.centreOfGravity;
    }

    s.angles(2, 0) = pose.yaw;
    s.position(0, 0) = pose.x;
    s.position(1, 0) = pose.y;
    // The ground is searched from -1000 to 1000 under (x, y), and the body starts 0.15 above it.
    // The sum is taken in double and then rounded to float.
    s.position(2, 0) =
        static_cast<float>(static_cast<double>(GroundHeight(pose.x, pose.y, -1000, 1000)) + 0.15);

    const Vec r = RotationAboutZ(pose.yaw);
    const Vec springDrop = math::vector3(0.0f, 0.0f, p.SPRING_LENGTH);
    for (WheelState& w : s.wheels) {
        w.anchorWorld = r * w.anchor + s.position;
        // The wheel centre hangs SPRING_LENGTH below its anchor, and a turn about Z keeps that
        // distance. So the norm below is SPRING_LENGTH, and the starting deflection is 0 up to
        // rounding.
        const Vec wheelCentre = r * (w.anchor - springDrop) + s.position;
        w.suspensionDeflection = p.SPRING_LENGTH - math::norm(w.anchorWorld - wheelCentre);
    }

    // The road measures hold from the start, not only after the first step.
    s.roadLateral = 0;
    s.roadHeading = 0;
    // Lateral and heading are zeroed first. The call's result is not checked here, unlike in
    // UpdateRoadMeasures.
    RoadRelativeMeasures(road_, s.position(0, 0), s.position(1, 0), s.position(2, 0), s.roadLateral,
                         s.roadHeading);
    s.gearNumber = 0;
    s.gear = 0;
    s.reserved14 = s.reserved16 = s.reserved17 = s.reserved18 = s.reserved19 = 0;
    s.engineSpeed = 0;
    s.forwardSpeed = 0;
    s.driveTorqueCommand = 0;
    s.simulationTime = 0;

    // Over no ground the plane at 0 holds, so the lowest ground is 0 at most.
    lowestGround_ = 0;
    // Example: vertices with Z of 3, -2 and 5 give lowestGround_ = -2. If every vertex lay above
    // 0, it would stay 0.
    for (const auto& v : ground_.vertices) lowestGround_ = std::fmin(lowestGround_, v[2]);
    fellOffWorld_ = false;
}
