// The model against textbook vehicle dynamics: each manoeuvre runs on a small
// generated world and is checked against figures worked out here from the
// vehicle's parameters alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testing/manoeuvres.h"

using namespace manoeuvre;

TEST(Validation, FreeFallIsAtGravity) {
    const Car car;
    const float g = car.p().GRAVITY;
    const Drop d = RunDrop("", 30, 1.2f);
    EXPECT_NEAR(d.fallAcceleration, -g, 0.01f * g);
}

TEST(Validation, DropsGainNoEnergyAndTheGroundNeverPulls) {
    for (const float height : {1.0f, 10.0f, 50.0f}) {
        const Drop d = RunDrop("", height, 8);
        const Car car;
        const VehicleParameters& p = car.p();
        // The energy of the fall can only go into the springs, the dampers and the rims.
        EXPECT_LE(d.energyPeakAfter, d.energyBefore * 1.002) << height;
        EXPECT_GE(d.minNormalForce, 0.0f) << height;
        EXPECT_LT(d.maxTireDeflection, 0.5f * p.RMAX + 1e-4f) << height;
        // Nothing turns the wheels of a car falling straight down, nor moves it sideways.
        EXPECT_LT(d.maxSpin, 1.0f) << height;
        EXPECT_LT(d.drift, 0.05f) << height;
    }
}

TEST(Validation, RollingOffAPlatformLandsWithoutGainingEnergy) {
    for (const float height : {10.0f, 50.0f}) {
        const PlatformDrop d = RunPlatformDrop("", height);
        const Car car;
        const float rollingSpeed = 5.0f / (car.p().RMAX - 0.1f);
        EXPECT_LE(d.energyPeakAfter, d.energyBefore * 1.002) << height;
        EXPECT_GE(d.minNormalForce, 0.0f) << height;
        EXPECT_LT(d.lowestBelowRest, 0.3f) << height;
        EXPECT_LT(d.maxSpin, 1.5f * rollingSpeed) << height;
        EXPECT_LT(d.sideways, 0.05f) << height;
    }
}

TEST(Validation, ReportedLateralAccelerationIsSpeedTimesYawRate) {
    for (const float speed : {5.0f, 15.0f, 25.0f}) {
        const SteadyCircle c = RunSteadyCircle("", speed, 0.3f * 9.81f * 2.45f / (speed * speed));
        EXPECT_NEAR(c.reportedLateral, c.lateralAcceleration, 0.02f * c.lateralAcceleration)
            << speed;
    }
}

TEST(Validation, AcrossASlopeItSlidesAsFrictionAllows) {
    // Standing across a grade on low friction: a = g (sin t - mu cos t) along
    // the slope. The model's tires carry the weight vertically, not normal to
    // the slope, and its slope push acts in the tilted body frame: within 10 %.
    struct Case {
        float grade, mu0;
    } cases[] = {{0.1f, 0.05f}, {0.2f, 0.1f}, {0.3f, 0.05f}};
    for (const Case& c : cases) {
        const float g = Car().p().GRAVITY;
        const float t = std::atan(c.grade);
        const float expected = g * (std::sin(t) - c.mu0 * std::cos(t));
        const AcrossSlope a = RunAcrossSlope("", c.grade, c.mu0, 6);
        EXPECT_NEAR(a.acceleration, expected, 0.1f * expected) << c.grade << " " << c.mu0;
    }
    // Braked where friction holds it, it stays.
    EXPECT_LT(RunAcrossSlope("", 0.1f, 1.0f, 5, 1).slide.back(), 0.01f);

    // Driving along the contour of a 25 % slope with the wheel straight, the
    // tires need a slip angle to carry the slope's pull: it drifts downhill.
    Car car("", Ground{2000, 0, 0.25f});
    car.Run(10, 0.004f, 0, -0.5f);
    EXPECT_GT(car.s().position(0, 0), 100.0f);
    EXPECT_LT(car.s().position(1, 0), -0.3f);
}

TEST(Validation, AHeldBrakeHoldsOnASlope) {
    // Full brake facing up the grade: under 1 cm in 60 s where friction can hold
    // (mu0 above the grade), sliding back where it cannot.
    struct Case {
        float grade, mu0;
        bool holds;
    } cases[] = {{0.1f, 0, true}, {0.3f, 0, true}, {0.3f, 1.0f, true}, {0.3f, 0.2f, false}};
    for (const Case& c : cases) {
        const SlopeHold h = RunSlopeHold("", c.grade, 60, c.mu0);
        if (c.holds)
            EXPECT_LT(std::fabs(h.finalTravel), 0.01f) << c.grade << " " << c.mu0;
        else
            EXPECT_LT(h.finalTravel, -10.0f) << c.grade << " " << c.mu0;
    }
}

TEST(Validation, StepSizeDoesNotChangeTheRun) {
    // Straight and weaving 20 s at every step the timing allows: the same
    // distances within 1 %, and the car stays on the ground.
    const StepSizeRun reference = RunStepSize("", 0.001f, 20);
    ASSERT_GT(reference.straight, 100.0f);
    for (const float dt : {0.004f, 0.01f, 0.02f, 0.05f, 0.1f}) {
        const StepSizeRun r = RunStepSize("", dt, 20);
        EXPECT_TRUE(r.finite) << dt;
        EXPECT_NEAR(r.straight, reference.straight, 0.01f * reference.straight) << dt;
        EXPECT_NEAR(r.weave, reference.weave, 0.01f * reference.weave) << dt;
        EXPECT_LT(r.maxHeight, 0.5f) << dt;
    }
}

TEST(Validation, FarFromTheOriginItTravelsAsNearIt) {
    // 20 m/s coasting for a quarter second, at short steps, at the origin and 9 km away.
    for (const float dt : {1e-5f, 1e-4f}) {
        float travelled[2];
        for (int far = 0; far < 2; ++far) {
            const float x0 = far ? 9000.0f : 0.0f;
            Car car("", Ground{10000});
            StartPose pose;
            pose.x = x0;
            car.model().PlaceVehicle(pose);
            car.Run(1, 0.004f, 0, 0);
            car.Launch(20);
            const float start = car.s().position(0, 0);
            car.Run(0.25f, dt, 0, 0);
            travelled[far] = car.s().position(0, 0) - start;
        }
        EXPECT_GT(travelled[0], 4.5f) << dt;
        EXPECT_NEAR(travelled[1], travelled[0], 0.002f * travelled[0]) << dt;
    }
}

namespace {

// Linear single-track model: yaw rate u delta / (L + K u^2), with the
// understeer gradient K = m / L (b / C_f - a / C_r), axle cornering stiffness
// two tires' worth, m the whole mass.
float SingleTrackYawRate(const VehicleParameters& p, float speed, float steer) {
    const double l = p.ALENGTH - p.BLENGTH;
    const double a = p.ALENGTH - p.CG_X, b = p.CG_X - p.BLENGTH;
    const double m = p.M + 4.0 * p.MT;
    const double k = m / l * (b / (2.0 * p.CA) - a / (2.0 * p.CA));
    return static_cast<float>(speed * steer / (l + k * speed * speed));
}

std::string Definition(const char* name) {
    return *name ? std::string(ZAVO_SOURCE_DIR) + "/data/vehicles/" + name : std::string();
}

}  // namespace

TEST(Validation, SteadyCirclesFollowTheSingleTrackModel) {
    // Yaw rate against the linear model at the speed held, below 0.4 g and
    // small steer angles. The built-in car at every speed; the vehicle set
    // above the tire model's blend (about 8 m/s), below which the tires carry
    // the side force without slip and the car turns as it is steered.
    struct Case {
        const char* vehicle;
        float speed, lateralG;
    } cases[] = {{"", 5, 0.1f},
                 {"", 10, 0.3f},
                 {"", 20, 0.3f},
                 {"", 30, 0.3f},
                 {"compact.def", 20, 0.3f},
                 {"compact.def", 30, 0.3f},
                 {"saloon.def", 20, 0.3f},
                 {"saloon.def", 30, 0.3f},
                 {"suv.def", 20, 0.3f},
                 {"suv.def", 30, 0.3f},
                 {"light_van.def", 20, 0.3f},
                 {"light_van.def", 30, 0.3f}};
    for (const Case& c : cases) {
        const std::string def = Definition(c.vehicle);
        const VehicleParameters p = Car(def).p();
        // The steer for the wanted lateral acceleration, by the same model.
        const float l = p.ALENGTH - p.BLENGTH;
        const float neutral = SingleTrackYawRate(p, c.speed, 1.0f);
        const float steer = c.lateralG * p.GRAVITY / (c.speed * neutral);
        ASSERT_LT(steer, 0.11f) << c.vehicle << " " << c.speed << " " << l;
        const SteadyCircle r = RunSteadyCircle(def, c.speed, steer);
        const float expected = SingleTrackYawRate(p, r.forwardSpeed, steer);
        EXPECT_NEAR(r.forwardSpeed, c.speed, 0.05f * c.speed) << c.vehicle;
        EXPECT_NEAR(r.yawRate, expected, 0.02f * expected) << c.vehicle << " " << c.speed;
    }
}

TEST(Validation, StepSteerSettlesOnTheSteadyGainWithoutOvershoot) {
    for (const char* vehicle : {"", "compact.def", "saloon.def", "suv.def", "light_van.def"}) {
        const std::string def = Definition(vehicle);
        const VehicleParameters p = Car(def).p();
        const StepSteer r = RunStepSteer(def, 20, 0.02f);
        const float expected = SingleTrackYawRate(p, r.speed, 0.02f);
        EXPECT_NEAR(r.steadyYawRate, expected, 0.02f * expected) << vehicle;
        EXPECT_LT(r.peakYawRate, 1.05f * r.steadyYawRate) << vehicle;
    }
}

TEST(Validation, StraightBrakingStopsWithinTheFrictionDistance) {
    // From 25 m/s on MU0 = 1: v^2 / (2 mu g), within 10 %.
    for (const char* vehicle : {"", "compact.def", "saloon.def", "suv.def", "light_van.def"}) {
        const std::string def = Definition(vehicle);
        const float g = Car(def).p().GRAVITY;
        const float textbook = 25.0f * 25.0f / (2 * 1.0f * g);
        const Braking r = RunBraking(def, 25, 1);
        EXPECT_NEAR(r.stoppingDistance, textbook, 0.1f * textbook) << vehicle;
    }
}

TEST(Validation, TheVehicleSetReadsAndStandsOnItsWheels) {
    // Each definition is complete, and its car settles level with every strut
    // carrying its share of the weight (axle loads from the centre of gravity).
    for (const char* vehicle : {"compact.def", "saloon.def", "suv.def", "light_van.def"}) {
        VehicleModel model;
        ASSERT_EQ(model.ReadVehicleFile(Definition(vehicle)), 1) << vehicle;
        EXPECT_NEAR(model.parameters().MU0, 1.0f, 0.15f) << vehicle;
        Car car(Definition(vehicle));
        car.Run(5, 0.004f, 0, 1);
        const VehicleParameters& p = car.p();
        const float l = p.ALENGTH - p.BLENGTH;
        const float front = p.M * p.GRAVITY * (p.CG_X - p.BLENGTH) / l / 2;
        const float rear = p.M * p.GRAVITY * (p.ALENGTH - p.CG_X) / l / 2;
        for (int w = 0; w < kWheelCount; ++w) {
            const float expected = w < 2 ? front : rear;
            EXPECT_NEAR(car.s().wheels[w].suspensionForce(2, 0), expected, 0.03f * expected)
                << vehicle << " " << w;
            EXPECT_LT(car.s().wheels[w].suspensionDeflection, p.MAX_SUSPENSION_DEFL) << vehicle;
        }
        EXPECT_NEAR(car.s().angles(0, 0), 0.0f, 0.01f) << vehicle;
        EXPECT_NEAR(car.s().angles(1, 0), 0.0f, 0.02f) << vehicle;
    }
}
