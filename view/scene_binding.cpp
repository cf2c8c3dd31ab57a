/*
 * Links a world's DEF-named nodes to a VehicleModel. BindScene looks the nodes up once through the
 * Viewer, and nodes the world lacks stay null and are skipped by every update. The update methods
 * then read the model's state vectors and write poses, wheel positions, traffic objects and light
 * and fog settings into those nodes. Model axes and angles are reordered into VRML ones in
 * SetPose. Only the main view writes back into the model, taking the car's Scale into GEO_SCALING.
 */
#include "view/scene_binding.h"

#include <string>

#include "model/rotation.h"
#include "model/state_index.h"
#include "model/vehicle_model.h"

namespace {

// Converts the three angles into the axis and angle that an SFRotation holds.
bool SetRotation(ViewNode& node, const std::string& field, const Vec& angles) {
    const auto r = AxisAngleFromAngles(angles);
    return node.SetSFRotation(field, r[0], r[1], r[2], r[3]);
}

// A model position (p0, p1, p2) and angles (roll, pitch, yaw) as VRML
// position (p1, p2, p0) and rotation of (pitch, roll, yaw).
bool SetPose(ViewNode& node, const char* posField, const char* rotField, const float p[3],
             const float o[3]) {
    // For example, model position (10, 2, 0.5) becomes VRML (2, 0.5, 10). The rotation is set only
    // when the position field exists.
    return node.SetSFVec3f(posField, p[1], p[2], p[0]) &&
           SetRotation(node, rotField, math::vector3(o[1], o[0], o[2]));
}

}  // namespace

SceneBinding::SceneBinding(Viewer& viewer, VehicleModel& model, Role role)
    : viewer_(viewer), model_(model), role_(role) {}

ViewNode* SceneBinding::Car(int index) const {
    // An index out of range gives nullptr, and every caller checks for it.
    return index >= 0 && index < kCars ? cars_[index].get() : nullptr;
}

void SceneBinding::BindScene(int vehicleIndex) {
    std::string name = "CAR0";
    for (int i = 0; i < kCars; ++i) {
        // Replaces the last character with the digit, giving CAR0, CAR1 and so on.
        name.back() = static_cast<char>('0' + i);
        cars_[i] = viewer_.FindNode(name);
    }
    scene_ = viewer_.FindNode("SCENE");
    fog_ = viewer_.FindNode("ZAVOFog");
    sun1_ = viewer_.FindNode("Sun1");
    sun2_ = viewer_.FindNode("Sun2");
    vehicleSwitch_ = viewer_.FindNode("Vehicle");
    for (int j = 0; j < kTraffic; ++j) {
        const std::string n = std::to_string(j);
        trafficSwitch_[j] = viewer_.FindNode("Traffic" + n);
        trafficCar_[j] = viewer_.FindNode("Traffic" + n + "CAR");
        coneSwitch_[j] = viewer_.FindNode("Cone" + n);
        cone_[j] = viewer_.FindNode("TrafficCone" + n);
    }
    // Resetting the shown flags keeps the traffic and cones of a newly bound world hidden until
    // they are placed.
    trafficShown_ = {};
    coneShown_ = {};
    SelectVehicle(vehicleIndex);
    ApplySceneSettings();
    if (role_ == Role::ExtraView) ready_ = true;
}

void SceneBinding::SelectVehicle(int vehicleIndex) {
    // The Vehicle Switch shows the geometry of the chosen car.
    if (vehicleSwitch_) vehicleSwitch_->SetSFInt32("whichChoice", vehicleIndex);
    if (ViewNode* car = Car(vehicleIndex)) car->SetSFBool("DriverView", true);
    // Only the main view writes the car's scale into the model.
    if (role_ == Role::MainView) ReadScale(vehicleIndex);
}

void SceneBinding::ReadScale(int vehicleIndex) {
    float scale = 0;
    // A car without a Scale field leaves GEO_SCALING as it was.
    if (ViewNode* car = Car(vehicleIndex); car && car->GetSFFloat("Scale", scale)) {
        model_.parameters().GEO_SCALING = scale;
    }
}

void SceneBinding::UpdateVehiclePose(int vehicleIndex) {
    ViewNode* car = Car(vehicleIndex);
    if (!car) return;
    float p[3], o[3];
    // If either state cannot be read, the car keeps its last pose.
    if (!model_.ReadVectorState(state_index::kPosition, p) ||
        !model_.ReadVectorState(state_index::kAngles, o)) {
        return;
    }
    SetPose(*car, "carPos", "carRot", p, o);
}

// Gives the suspension deflection in view units: 0.05 with GEO_SCALING 0.5 gives 0.1.
std::array<float, 4> SceneBinding::ScaledSuspension(const VehicleModel& model) {
    std::array<float, 4> h{};
    const float scale = model.parameters().GEO_SCALING;
    for (int f = 0; f < 4; ++f) {
        float deflection = 0;
        model.ReadScalarState(state_index::Wheel(f, state_index::kWheelSuspensionDeflection),
                              deflection);
        h[f] = deflection / scale;  // not finite while the scale is 0, as the view expects
    }
    return h;
}

void SceneBinding::UpdateWheels(int vehicleIndex, const std::array<float, 4>& scaledSuspension) {
    ViewNode* car = Car(vehicleIndex);
    if (!car) return;
    // Field names are indexed by f, the same wheel index passed to state_index::Wheel.
    static const std::string kPos[4] = {"RFPos", "LFPos", "RRPos", "LRPos"};
    static const std::string kRot[4] = {"RFRot", "LFRot", "RRRot", "LRRot"};
    for (int f = 0; f < 4; ++f) {
        // Stops at the first wheel field the car lacks and leaves the later wheels as they were.
        if (!car->SetSFVec3f(kPos[f], 0, scaledSuspension[f], 0)) return;
        float rotation = 0, steer = 0;
        model_.ReadScalarState(state_index::Wheel(f, state_index::kWheelRotationAngle), rotation);
        model_.ReadScalarState(state_index::Wheel(f, state_index::kWheelSteerAngle), steer);
        // The spin goes into the pitch slot of the angles and the steering into the yaw slot.
        if (!SetRotation(*car, kRot[f], math::vector3(0.0f, rotation, steer))) return;
    }
}

void SceneBinding::UpdateTraffic() {
    auto update = [&](const ViewNodePtr& sw, const ViewNodePtr& node, bool& shown, int posIndex,
                      int rotIndex) {
        if (!node) return;
        float p[3], o[3];
        if (!model_.ReadVectorState(posIndex, p) || !model_.ReadVectorState(rotIndex, o)) return;
        if (!shown) {
            // Hidden until a plug-in has placed it somewhere.
            const bool placed =
                p[0] != 0 || p[1] != 0 || p[2] != 0 || o[0] != 0 || o[1] != 0 || o[2] != 0;
            if (!placed) return;
            // Once shown, an object stays shown even if its pose later returns to all zeros.
            shown = true;
            if (sw) sw->SetSFInt32("whichChoice", 1);
        }
        // Nodes with carPos and carRot fields get those. Otherwise the pose goes into translation
        // and rotation.
        if (!SetPose(*node, "carPos", "carRot", p, o)) {
            SetPose(*node, "translation", "rotation", p, o);
        }
    };
    for (int j = 0; j < kTraffic; ++j) {
        update(trafficSwitch_[j], trafficCar_[j], trafficShown_[j], state_index::TrafficPosition(j),
               state_index::TrafficOrientation(j));
        update(coneSwitch_[j], cone_[j], coneShown_[j], state_index::ConePosition(j),
               state_index::ConeOrientation(j));
    }
}

void SceneBinding::DriverCommand(int vehicleIndex) {
    if (ViewNode* car = Car(vehicleIndex)) car->SetSFBool("DriverView", true);
}

void SceneBinding::ChaseCommand() {
    viewer_.BindViewpoint("Chase_View");
}

void SceneBinding::SetSceneSettings(int brightness, int density) {
    brightness_ = brightness;
    density_ = density;
    ApplySceneSettings();
}

void SceneBinding::ApplySceneSettings() {
    // A negative setting means unset and leaves the world's lights as they are.
    if (brightness_ >= 0) {
        // Brightness is capped at 100: 40 gives 0.4 and 150 gives 1.0.
        const float intensity = static_cast<float>(brightness_ > 100 ? 100 : brightness_) / 100.0f;
        if (sun1_) sun1_->SetSFFloat("intensity", intensity);
        if (sun2_) sun2_->SetSFFloat("intensity", intensity);
    }
    if (density_ >= 0 && fog_) {
        // Denser fog, shorter sight: density 1 sees 10 km, 499 about 20 m; 0 is no fog.
        const float range = density_ == 0 ? 0.0f : 10000.0f / static_cast<float>(density_);
        fog_->SetSFFloat("visibilityRange", range);
    }
}
