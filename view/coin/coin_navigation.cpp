// The viewpoint bind stack and the user's navigation of a CoinScene, and the
// camera built from them.
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>

#include <cmath>

#include "view/coin/coin_scene.h"
#include "view/coin/coin_world.h"

// Viewpoints are matched by DEF name, and the first match in list order wins. Without a world
// nothing can be bound.
bool CoinScene::BindViewpoint(const std::string& defName) {
    if (!world_) return false;
    for (size_t i = 0; i < world_->viewpoints.size(); ++i) {
        if (world_->viewpoints[i]->name == defName) return BindViewpointAt(i);
    }
    return false;
}

// Falls back to matching the description. The index from Viewpoints() fits BindViewpointAt because
// that list is built in the same order as world_->viewpoints.
bool CoinScene::BindViewpointNamed(const std::string& nameOrDescription) {
    if (BindViewpoint(nameOrDescription)) return true;
    const std::vector<ViewpointInfo> list = Viewpoints();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].description == nameOrDescription) return BindViewpointAt(i);
    }
    return false;
}

bool CoinScene::BindViewpointAt(size_t index) {
    if (!world_ || index >= world_->viewpoints.size()) return false;
    auto& stack = world_->viewpointStack;
    auto* b = world_->viewpoints[index].get();
    // Binding the viewpoint that is already on top of the stack does not push it again.
    if (!stack.empty() && stack.back() == b) {
        // Bound already: binding again returns to the viewpoint.
        world_->ResetNavigation();
        world_->changed = true;
    } else {
        world_->Bind(stack, b, true);  // resets the navigation itself
    }
    return true;
}

std::vector<ViewpointInfo> CoinScene::Viewpoints() const {
    std::vector<ViewpointInfo> out;
    if (!world_) return out;
    for (const auto& b : world_->viewpoints) {
        // Each bound entry's node is read as a Viewpoint to take its description.
        auto* vp = static_cast<SoVRMLViewpoint*>(b->node);
        out.push_back({b->name, vp->description.getValue().getString()});
    }
    return out;
}

std::string CoinScene::BoundViewpointName() const {
    if (!world_ || world_->viewpointStack.empty()) return "";
    return world_->viewpointStack.back()->name;
}

NavigationMode CoinScene::Mode() const {
    const SoVRMLNavigationInfo* nav = world_ ? world_->BoundNavigation() : nullptr;
    // A world without a bound NavigationInfo is navigated in Walk mode.
    if (!nav) return NavigationMode::Walk;  // the VRML97 default ("WALK", "ANY")
    for (int i = 0; i < nav->type.getNum(); ++i) {
        const std::string t = nav->type[i].getString();
        if (t == "EXAMINE") return NavigationMode::Examine;
        if (t == "WALK") return NavigationMode::Walk;
        if (t == "FLY") return NavigationMode::Fly;
        if (t == "NONE") return NavigationMode::None;
    }
    // The first recognised type wins. For example, ["ANY", "FLY"] gives Fly, and a list with only
    // unknown types gives Walk.
    return NavigationMode::Walk;
}

float CoinScene::Speed() const {
    const SoVRMLNavigationInfo* nav = world_ ? world_->BoundNavigation() : nullptr;
    const float speed = nav ? nav->speed.getValue() : 1.0f;
    // A speed that is not finite, zero or negative becomes 1, so movement scaled by it always has
    // a usable step.
    return std::isfinite(speed) && speed > 0 ? speed : 1.0f;
}

void CoinScene::Orbit(float yaw, float pitch) {
    if (!world_) return;
    CoinWorld& w = *world_;
    SbVec3f ahead;
    // The focus is the point examineDistance straight ahead of the current navigation pose.
    // Orbiting turns the position around it.
    w.navRotation.multVec(SbVec3f(0, 0, -w.examineDistance), ahead);
    const SbVec3f focus = w.navPosition + ahead;
    SbVec3f right;
    w.navRotation.multVec(SbVec3f(1, 0, 0), right);
    // Pitch turns about the viewer's own right axis and yaw about the world's up axis. The offset
    // from the focus is turned by both.
    const SbRotation q = SbRotation(right, pitch) * SbRotation(SbVec3f(0, 1, 0), yaw);
    SbVec3f offset;
    q.multVec(w.navPosition - focus, offset);
    w.navPosition = focus + offset;
    w.navRotation = w.navRotation * q;
    w.changed = true;
}

void CoinScene::Move(float forward, float sideways) {
    if (!world_) return;
    CoinWorld& w = *world_;
    SbVec3f ahead, right;
    w.navRotation.multVec(SbVec3f(0, 0, -1), ahead);
    w.navRotation.multVec(SbVec3f(1, 0, 0), right);
    // Walk mode flattens both directions onto the horizontal plane, so moving never changes
    // height. A direction with zero length, as when looking straight up, is left unnormalised.
    if (Mode() == NavigationMode::Walk) {
        ahead[1] = 0;
        right[1] = 0;
        if (ahead.length() > 0) ahead.normalize();
        if (right.length() > 0) right.normalize();
    }
    w.navPosition += ahead * forward + right * sideways;
    if (Mode() == NavigationMode::Examine) {
        // In Examine mode, moving forward also brings the focus nearer, but never closer than 0.1.
        // For example, a distance of 1 and a forward of 2 give 0.1.
        w.examineDistance = std::max(0.1f, w.examineDistance - forward);
    }
    w.changed = true;
}

void CoinScene::Turn(float yaw, float pitch) {
    if (!world_) return;
    CoinWorld& w = *world_;
    // Pitch is combined on the left and yaw on the right of the current rotation, and the position
    // is unchanged.
    w.navRotation =
        SbRotation(SbVec3f(1, 0, 0), pitch) * w.navRotation * SbRotation(SbVec3f(0, 1, 0), yaw);
    w.changed = true;
}

void CoinScene::ResetNavigation() {
    if (!world_) return;
    world_->ResetNavigation();
    world_->changed = true;
}

void CoinScene::SetCameraOverride(const float position[3], const float target[3]) {
    for (int i = 0; i < 3; ++i) {
        overridePosition_[i] = position[i];
        overrideTarget_[i] = target[i];
    }
    // While this flag is set, UpdateCamera takes the position and aim from these values instead of
    // the viewpoint and navigation.
    override_ = true;
    if (world_) world_->changed = true;
}

void CoinScene::ClearCameraOverride() {
    // Clearing an override that was never set leaves the world unmarked, so no redraw is
    // requested.
    if (!override_) return;
    override_ = false;
    if (world_) world_->changed = true;
}

void CoinScene::UpdateCamera(float aspect) {
    // These defaults are what the camera uses without a world, or when no viewpoint pose is
    // available.
    SbVec3f position(0, 0, 10);
    SbRotation orientation = SbRotation::identity();
    float fov = 0.785398f;
    bool headlight = true;
    if (world_) {
        SbVec3f vpPos;
        SbRotation vpRot;
        if (world_->ViewpointPose(vpPos, vpRot, fov)) {
            position = vpPos;
            orientation = vpRot;
        }
        // The user's navigation, in the viewpoint's frame.
        SbVec3f offset;
        // The navigation offset is stored in the viewpoint's frame, so it is turned by the
        // viewpoint orientation before being added.
        orientation.multVec(world_->navPosition, offset);
        position += offset;
        orientation = world_->navRotation * orientation;
        if (const SoVRMLNavigationInfo* nav = world_->BoundNavigation()) {
            headlight = nav->headlight.getValue();
        }
    }
    if (override_) {
        position.setValue(overridePosition_);
        const SbVec3f d = SbVec3f(overrideTarget_) - position;
        const float flat = std::hypot(d[0], d[2]);
        // Turned about y to face the target, then tilted about its own x.
        const float yaw = flat > 0 ? std::atan2(-d[0], -d[2]) : 0.0f;
        const float pitch = std::atan2(d[1], flat);
        orientation = SbRotation(SbVec3f(1, 0, 0), pitch) * SbRotation(SbVec3f(0, 1, 0), yaw);
        fov = 0.8f;
    }
    // The negated test also replaces NaN, which fails both comparisons.
    if (!(fov > 0.01f && fov < 3.1f)) fov = 0.785398f;
    // VRML's fieldOfView is the smaller of the two angles; Coin's heightAngle is vertical.
    camera_->heightAngle = aspect >= 1 ? fov : 2 * std::atan(std::tan(fov / 2) / aspect);
    camera_->aspectRatio = aspect;
    camera_->position = position;
    camera_->orientation = orientation;
    SbVec3f dir;
    orientation.multVec(SbVec3f(0, 0, -1), dir);
    headlight_->direction = dir;
    // Clipping planes that hold the world as loaded wherever the camera is.
    float nearDistance = 0.1f, farDistance = 1000;
    if (world_) {
        const SoVRMLNavigationInfo* nav = world_->BoundNavigation();
        if (nav && nav->avatarSize.getNum() > 0 && nav->avatarSize[0] > 0) {
            // The near plane is half the avatar size, capped at 1. For example, 0.25 gives 0.125,
            // and 4 gives 1.
            nearDistance = std::min(nav->avatarSize[0] * 0.5f, 1.0f);
        }
        if (!world_->bounds.isEmpty()) {
            const SbVec3f half = (world_->bounds.getMax() - world_->bounds.getMin()) * 0.5f;
            // No point of the bounds is farther than the distance to their centre plus half the
            // diagonal. For example, a centre 30 away and a half diagonal of 20 give a reach of 50
            // and a far distance of 100.
            const float reach = (world_->bounds.getCenter() - position).length() + half.length();
            farDistance = std::max(2 * reach, 100.0f);
        }
        if (nav && nav->visibilityLimit.getValue() > 0) {
            // A positive visibilityLimit replaces the far distance derived from the bounds.
            farDistance = nav->visibilityLimit.getValue();
        }
        if (!std::isfinite(farDistance)) farDistance = 1e6f;
        // Near is kept at least a millionth of far, so a far distance of 1e6 makes near at least
        // 1.
        nearDistance = std::max(nearDistance, farDistance * 1e-6f);
    }
    camera_->nearDistance = nearDistance;
    // Far is kept at least twice near, even when visibilityLimit is smaller than near.
    camera_->farDistance = std::max(farDistance, nearDistance * 2);
    headlight_->on = headlight;
}
