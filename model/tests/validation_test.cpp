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
