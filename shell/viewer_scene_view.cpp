/*
 * Binds the loop's scene interface to named nodes of a viewer's world and writes vehicle state
 * into their fields. bindScene has to run after the world has loaded, because it looks up the car
 * nodes and the Vehicle switch that the later calls use. Those calls reach a car only through
 * car(), which returns null for an index outside 0..kCars-1 or for a node that was not found. An
 * update on such an index does nothing.
 */
#include "shell/viewer_scene_view.h"

#include "shell/rotation_output.h"

ViewerSceneView::ViewerSceneView(Viewer& viewer, std::function<void(float)> setGeometryScale)
    : viewer_(viewer), setGeometryScale_(std::move(setGeometryScale)) {}

ViewNode* ViewerSceneView::car(int index) const {
    return index >= 0 && index < kCars ? cars_[index].get() : nullptr;
}

void ViewerSceneView::bindScene(int vehicleIndex) {
    // Each lookup replaces the previous binding, so a car missing from a newly loaded world
    // becomes null.
    for (int i = 0; i < kCars; ++i) cars_[i] = viewer_.FindNode("CAR" + std::to_string(i));
    vehicleSwitch_ = viewer_.FindNode("Vehicle");
    if (vehicleSwitch_) vehicleSwitch_->SetSFInt32("whichChoice", vehicleIndex);
    if (ViewNode* c = car(vehicleIndex)) c->SetSFBool("DriverView", true);
    readScale(vehicleIndex);
}

void ViewerSceneView::readScale(int vehicleIndex) {
    float scale = 0;
    // The callback runs only when the car exists and its Scale field could be read.
    if (ViewNode* c = car(vehicleIndex); c && c->GetSFFloat("Scale", scale))
        setGeometryScale_(scale);
}

void ViewerSceneView::updateVehiclePose(const float p[3], const float o[3], int vehicleIndex) {
    ViewNode* c = car(vehicleIndex);
    if (!c) return;
    // The vector is rotated for the scene: simulation x, y, z go to scene z, x, y.
    c->SetSFVec3f("carPos", p[1], p[2], p[0]);
    // The angles are passed in the order 1, 0, 2 to match the rotated axes.
    const auto r = AxisAngleOfAngles(o[1], o[0], o[2]);
    c->SetSFRotation("carRot", r[0], r[1], r[2], r[3]);
}

void ViewerSceneView::updateWheels(const float s[4], const float wheel[4], const float steer[4],
                                   int vehicleIndex) {
    ViewNode* c = car(vehicleIndex);
    if (!c) return;
    // Index f runs over RF, LF, RR, LR. For example, f = 0 writes RFPos and RFRot from s[0],
    // wheel[0] and steer[0].
    static const char* const kPrefix[4] = {"RF", "LF", "RR", "LR"};
    for (int f = 0; f < 4; ++f) {
        const std::string prefix = kPrefix[f];
        // Only the y component of the wheel position carries the scaled suspension value.
        c->SetSFVec3f(prefix + "Pos", 0, s[f], 0);
        const auto r = AxisAngleOfAngles(0, wheel[f], steer[f]);
        c->SetSFRotation(prefix + "Rot", r[0], r[1], r[2], r[3]);
    }
}
