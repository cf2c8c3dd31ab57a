#include "view/follow_camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/vehicle_model.h"

namespace {

void ExpectNear(const Vec3f& a, const Vec3f& b, float tolerance = 1e-4f) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

TEST(FollowCamera, StaysBehindTheCarAndSwingsAfterItsHeading) {
    FollowCamera camera;  // 7 m behind, 2.5 m up, looking 1 m above the car
    const Vec3f origin{0, 0, 0};
    FollowCamera::Pose pose = camera.Update(origin, {0, 0, 1}, 0);
    ExpectNear(pose.position, {0, 2.5f, -7});
    ExpectNear(pose.target, {0, 1, 0});

    // The car pitched nose up keeps the camera level behind it.
    pose = camera.Update({0, 0, 1}, {0, 0.6f, 0.8f}, 0.04);
    ExpectNear(pose.position, {0, 2.5f, -6});

    // A turn to +x: after one time constant the camera has swung 63 % of the way.
    pose = camera.Update({0, 0, 1}, {1, 0, 0}, camera.lagSeconds);
    const float swung = (1 - std::exp(-1.0f)) * 3.14159265f / 2;
    ExpectNear(pose.position, {-7 * std::sin(swung), 2.5f, 1 - 7 * std::cos(swung)});
    for (int i = 0; i < 100; ++i) pose = camera.Update({0, 0, 1}, {1, 0, 0}, 0.04);
    ExpectNear(pose.position, {-7, 2.5f, 1}, 1e-3f);

    pose = camera.Update({0, 0, 1}, {0, 0, -1}, 0);  // no time: no swing
    ExpectNear(pose.position, {-7, 2.5f, 1}, 1e-3f);
    for (int i = 0; i < 200; ++i) pose = camera.Update({0, 0, 1}, {0, 0, -1}, 0.04);
    ExpectNear(pose.position, {0, 2.5f, 8}, 1e-3f);
    // From heading -z to -x it swings the short way, across +-180 degrees: the
    // camera passes the car's +x side, not its -x side.
    pose = camera.Update({0, 0, 1}, {-1, 0, 0}, camera.lagSeconds);
    EXPECT_GT(pose.position[0], 4.0f);

    // A jump of the car (a reset) takes the new heading at once.
    pose = camera.Update({500, 0, 500}, {1, 0, 0}, 0.04);
    ExpectNear(pose.position, {493, 2.5f, 500});
    // Pointing straight up keeps the heading it had.
    pose = camera.Update({500, 0, 500}, {0, 1, 0}, 0.04);
    ExpectNear(pose.position, {493, 2.5f, 500});
}

TEST(FollowCamera, CarPoseInTheWorldAsTheSceneShowsIt) {
    VehicleModel model;
    model.UseBuiltInParameters();
    model.PrepareModel();
    Vec3f position, forward;
    model.state().position(0, 0) = 10;  // model X is the world's z
    model.state().position(1, 0) = 20;  // model Y its x
    model.state().position(2, 0) = 1.5f;
    model.state().angles(2, 0) = static_cast<float>(M_PI / 2);  // heading along model Y
    ASSERT_TRUE(CarPoseInWorld(model, position, forward));
    ExpectNear(position, {20, 1.5f, 10});
    ExpectNear(forward, {1, 0, 0});
    model.state().angles(2, 0) = 0;
    ASSERT_TRUE(CarPoseInWorld(model, position, forward));
    ExpectNear(forward, {0, 0, 1});
    model.state().position(0, 0) = NAN;
    EXPECT_FALSE(CarPoseInWorld(model, position, forward));
}

}  // namespace
