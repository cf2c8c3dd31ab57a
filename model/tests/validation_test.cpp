// The model against textbook vehicle dynamics: each manoeuvre runs on a small
// generated world and is checked against figures worked out here from the
// vehicle's parameters alone.
#include <gtest/gtest.h>

#include <cmath>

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
