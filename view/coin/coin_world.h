// One loaded world of a CoinScene and the browser state that goes with it:
// the bind stacks of viewpoints and navigation, the user's navigation, the
// scripts and sensors. Shared by the scene's source files only.
#pragma once

#include <Inventor/SbLinear.h>
#include <Inventor/SoPath.h>
#include <Inventor/VRMLnodes/SoVRMLFog.h>
#include <Inventor/VRMLnodes/SoVRMLNavigationInfo.h>
#include <Inventor/VRMLnodes/SoVRMLViewpoint.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoGetMatrixAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/fields/SoSFTime.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/sensors/SoFieldSensor.h>
#include <Inventor/sensors/SoNodeSensor.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "view/coin/coin_fields.h"
#include "view/coin/coin_scene.h"
#include "view/coin/coin_script.h"

// One loaded world: its graph and the browser state that goes with it.
struct CoinWorld {
    // One Viewpoint or NavigationInfo node found in the graph: a referenced copy of its path, used
    // to locate it and to compute its transform, and a sensor on its set_bind field.
    struct Bindable {
        SoPath* path = nullptr;
        SoNode* node = nullptr;
        std::string name;
        std::unique_ptr<SoFieldSensor> sensor;
    };

    CoinScene* scene = nullptr;
    SoSeparator* root = nullptr;
    std::vector<std::unique_ptr<Bindable>> viewpoints;
    std::vector<std::unique_ptr<Bindable>> navigation;
    // These hold raw pointers to Bindables owned by viewpoints and navigation, so the stacks must
    // not outlive those lists.
    std::vector<Bindable*> viewpointStack;  // back() is bound
    std::vector<Bindable*> navigationStack;
    std::unique_ptr<ScriptHost> scripts;
    std::unique_ptr<SoNodeSensor> changeSensor;
    bool changed = true;
    // While true, OnSetBind ignores set_bind events, so any raised while SetBound writes isBound
    // and bindTime do not start another bind.
    bool binding = false;
    // Camera relative to the bound viewpoint's frame, and the examine distance.
    SbVec3f navPosition{0, 0, 0};
    SbRotation navRotation;
    float examineDistance = 10;
    SbBox3f bounds;  // of the world as loaded, for the clipping planes

    // Every sensor is detached before the nodes it watches are released: the change sensor, fog
    // sensors and scripts first, then each bindable's sensor before its path, and the root last.
    ~CoinWorld() {
        changeSensor.reset();
        fogSensors.clear();
        scripts.reset();
        for (auto* list : {&viewpoints, &navigation}) {
            for (auto& b : *list) {
                b->sensor.reset();
                // Balances the ref taken in Collect.
                b->path->unref();
            }
        }
        if (root) root->unref();
    }

    // Coin fogs everything from the second frame on when visibilityRange is 0,
    // which in VRML means no fog; such a range is pushed out of sight instead.
    std::vector<std::unique_ptr<SoFieldSensor>> fogSensors;
    void WatchFogs() {
        const SoPathList fogs = FindAllOfType(root, SoVRMLFog::getClassTypeId());
        for (int i = 0; i < fogs.getLength(); ++i) {
            auto* fog = static_cast<SoVRMLFog*>(fogs[i]->getTail());
            auto sensor = std::make_unique<SoFieldSensor>(
                [](void*, SoSensor* s) {
                    auto* range =
                        static_cast<SoSFFloat*>(static_cast<SoFieldSensor*>(s)->getAttachedField());
                    // The negated test also replaces negative and NaN ranges.
                    if (!(range->getValue() > 0)) range->setValue(1e30f);
                },
                nullptr);
            // A priority-0 sensor fires at once on each change, so a zero range is replaced before
            // the next frame.
            sensor->setPriority(0);
            sensor->attach(&fog->visibilityRange);
            // The loaded value is fixed here as well, since the sensor sees only later changes.
            if (!(fog->visibilityRange.getValue() > 0)) fog->visibilityRange = 1e30f;
            fogSensors.push_back(std::move(sensor));
        }
    }

    // The first node found of the type is pushed as the bound one, without writing its isBound or
    // bindTime. A node with no set_bind field still gets a sensor, but it is never attached.
    void Collect(SoType type, std::vector<std::unique_ptr<Bindable>>& out,
                 std::vector<Bindable*>& stack) {
        const SoPathList paths = FindAllOfType(root, type);
        for (int i = 0; i < paths.getLength(); ++i) {
            auto b = std::make_unique<Bindable>();
            // The copy is referenced so it stays valid after the returned list is gone.
            b->path = paths[i]->copy();
            b->path->ref();
            b->node = b->path->getTail();
            b->name = b->node->getName().getString();
            SoField* bind = b->node->getField("set_bind");
            b->sensor = std::make_unique<SoFieldSensor>(
                [](void* data, SoSensor* sensor) {
                    auto* self = static_cast<CoinWorld*>(data);
                    self->OnSetBind(static_cast<SoFieldSensor*>(sensor));
                },
                this);
            b->sensor->setPriority(0);  // at once, in the order of the events
            if (bind) b->sensor->attach(bind);
            out.push_back(std::move(b));
        }
        if (!out.empty()) stack.push_back(out.front().get());
    }

    // The bindable that owns the firing sensor is found by a linear search of both lists, and the
    // field's new value decides whether it binds or unbinds.
    void OnSetBind(SoFieldSensor* sensor) {
        if (binding) return;
        for (const auto& pair : {std::make_pair(&viewpoints, &viewpointStack),
                                 std::make_pair(&navigation, &navigationStack)}) {
            for (auto& b : *pair.first) {
                if (b->sensor.get() != sensor) continue;
                const bool on = static_cast<SoSFBool*>(sensor->getAttachedField())->getValue();
                // Example: with stack [A, B], binding A makes [B, A], sends isBound false to B and
                // true to A. Unbinding A again leaves [B], and B is bound once more. Unbinding a
                // node that is not on top only removes it, so before equals after and nothing is
                // sent.
                Bind(*pair.second, b.get(), on);
                return;
            }
        }
    }

    // set_bind of a bindable node, with the VRML97 stack rules.
    void Bind(std::vector<Bindable*>& stack, Bindable* b, bool on) {
        Bindable* before = stack.empty() ? nullptr : stack.back();
        const auto it = std::find(stack.begin(), stack.end(), b);
        if (on) {
            if (before == b) return;
            if (it != stack.end()) stack.erase(it);
            stack.push_back(b);
        } else {
            if (it == stack.end()) return;
            stack.erase(it);
        }
        Bindable* after = stack.empty() ? nullptr : stack.back();
        if (before == after) return;
        binding = true;
        if (before) SetBound(before, false);
        if (after) SetBound(after, true);
        binding = false;
        // A new viewpoint clears the user's navigation offsets and recomputes the bounds and the
        // examine distance.
        if (&stack == &viewpointStack) ResetNavigation();
        changed = true;
    }

    void SetBound(Bindable* b, bool bound) {
        // getField returns null when the node has no such field, and that case skips the write.
        if (auto* f = static_cast<SoSFBool*>(b->node->getField("isBound"))) f->setValue(bound);
        if (bound) {
            if (auto* t = static_cast<SoSFTime*>(b->node->getField("bindTime"))) {
                t->setValue(SbTime(scene->Time()));
            }
        }
    }

    // Position and orientation of the bound viewpoint in world coordinates.
    bool ViewpointPose(SbVec3f& position, SbRotation& orientation, float& fov) const {
        if (viewpointStack.empty()) return false;
        const Bindable* b = viewpointStack.back();
        auto* vp = static_cast<SoVRMLViewpoint*>(b->node);
        SoGetMatrixAction action(SbViewportRegion(100, 100));
        action.apply(b->path);
        const SbMatrix& m = action.getMatrix();
        m.multVecMatrix(vp->position.getValue(), position);
        SbVec3f t, s;
        SbRotation r, so;
        m.getTransform(t, r, s, so);
        // The viewpoint's own orientation is applied first, then the rotation of its path; the
        // scale and scale orientation are dropped.
        orientation = vp->orientation.getValue() * r;
        fov = vp->fieldOfView.getValue();
        return true;
    }

    void ResetNavigation() {
        navPosition.setValue(0, 0, 0);
        navRotation = SbRotation::identity();
        // Examine around the middle of the world, or 10 m ahead.
        examineDistance = 10;
        SbVec3f pos;
        SbRotation rot;
        float fov;
        // Without a bound viewpoint, the default pose is (0, 0, 10) looking along -z.
        if (!ViewpointPose(pos, rot, fov)) pos.setValue(0, 0, 10), rot = SbRotation::identity();
        SoGetBoundingBoxAction box(SbViewportRegion(100, 100));
        box.apply(root);
        bounds = box.getBoundingBox();
        if (!box.getBoundingBox().isEmpty()) {
            SbVec3f dir;
            rot.multVec(SbVec3f(0, 0, -1), dir);
            // d is the distance of the world's centre along the view direction. From (0, 0, 10)
            // looking along -z at a centre at the origin, d = 10. A centre behind the camera or
            // within 0.1 m keeps the distance at 10.
            const float d = dir.dot(box.getBoundingBox().getCenter() - pos);
            if (d > 0.1f) examineDistance = d;
        }
    }

    SoVRMLNavigationInfo* BoundNavigation() const {
        return navigationStack.empty()
                   ? nullptr
                   : static_cast<SoVRMLNavigationInfo*>(navigationStack.back()->node);
    }
};
