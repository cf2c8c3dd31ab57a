/*
 * Turns a vehicle model's state into a pose in world coordinates and then into a chase-camera
 * pose. CarPoseInWorld reads the position and angle vectors, reorders their axes to match the
 * scene, and rotates the car's +z by the resulting axis-angle to get its forward direction.
 * FollowCamera::Update keeps a heading between calls, moves it toward the car's heading on the
 * ground with an exponential lag, and places the camera behind and above the car along that
 * heading.
 */
#include "view/follow_camera.h"

#include <cmath>

#include "model/rotation.h"
#include "model/state_index.h"
#include "model/vehicle_model.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// A rotation of v by `angle` about the unit `axis` (Rodrigues).
Vec3f Rotate(const Vec3f& v, const std::array<float, 4>& r) {
    const float len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    if (len == 0 || r[3] == 0) return v;
    const Vec3f k{r[0] / len, r[1] / len, r[2] / len};
    const float c = std::cos(r[3]), s = std::sin(r[3]);
    const float dot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const Vec3f cross{k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2],
                      k[0] * v[1] - k[1] * v[0]};
    Vec3f out;
    for (int i = 0; i < 3; ++i) out[i] = v[i] * c + cross[i] * s + k[i] * dot * (1 - c);
    return out;
}

}  // namespace

bool CarPoseInWorld(const VehicleModel& model, Vec3f& position, Vec3f& forward) {
    float p[3], o[3];
    if (!model.ReadVectorState(state_index::kPosition, p) ||
        !model.ReadVectorState(state_index::kAngles, o)) {
        return false;
    }
    // As the scene binding poses the car: position (p1, p2, p0), angles (o1, o0, o2).
    position = {p[1], p[2], p[0]};
    forward = Rotate({0, 0, 1}, AxisAngleFromAngles(math::vector3(o[1], o[0], o[2])));
    // NaN or infinite values in the states count as no pose, so the camera never receives them.
    for (float v : position)
        if (!std::isfinite(v)) return false;
    for (float v : forward)
        if (!std::isfinite(v)) return false;
    return true;
}

FollowCamera::Pose FollowCamera::Update(const Vec3f& position, const Vec3f& forward, double dt) {
    const float flat = std::hypot(forward[0], forward[2]);
    // Pointing straight up or down, the car keeps the heading it had.
    const float wanted = flat > 1e-3f ? std::atan2(forward[0], forward[2]) : heading_;
    const float jump = std::hypot(position[0] - last_[0], position[2] - last_[2]);
    // The heading is taken at once on the first call, on a jump of more than four distances (28 m
    // with the default 7 m), or when dt is negative or NaN.
    if (!started_ || jump > 4 * distance || !(dt >= 0)) {
        heading_ = wanted;
        started_ = true;
    } else {
        // remainder gives the shorter way round, in -pi..pi: with heading 3.0 and wanted -3.0,
        // turn is about 0.283 rather than -6.0.
        float turn = std::remainder(wanted - heading_, 2 * kPi);
        // The share of the turn taken this call: with dt 0.35 s and a lag of 0.35 s it is 1 -
        // e^-1, about 0.63. A lag of 0 or less turns all the way at once.
        const float share = lagSeconds > 0 ? 1 - std::exp(-static_cast<float>(dt) / lagSeconds) : 1;
        heading_ = std::remainder(heading_ + turn * share, 2 * kPi);
    }
    last_ = position;
    Pose pose;
    // At heading 0 the car faces +z, so the camera sits at z minus distance, behind the car.
    pose.position = {position[0] - distance * std::sin(heading_), position[1] + height,
                     position[2] - distance * std::cos(heading_)};
    pose.target = {position[0], position[1] + lookHeight, position[2]};
    return pose;
}
