#include "view/coin/coin_scene.h"

#include <Inventor/SbLinear.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoPath.h>
#include <Inventor/SoRenderManager.h>
#include <Inventor/VRMLnodes/SoVRMLBackground.h>
#include <Inventor/VRMLnodes/SoVRMLFog.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/VRMLnodes/SoVRMLInline.h>
#include <Inventor/VRMLnodes/SoVRMLNavigationInfo.h>
#include <Inventor/VRMLnodes/SoVRMLScript.h>
#include <Inventor/VRMLnodes/SoVRMLViewpoint.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoGetMatrixAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/elements/SoGLCacheContextElement.h>
#include <Inventor/errors/SoDebugError.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/fields/SoSFBool.h>
#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/fields/SoSFInt32.h>
#include <Inventor/fields/SoSFRotation.h>
#include <Inventor/fields/SoSFTime.h>
#include <Inventor/fields/SoSFVec3f.h>
#include <Inventor/nodekits/SoNodeKit.h>
#include <Inventor/nodes/SoDirectionalLight.h>
#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/sensors/SoFieldSensor.h>
#include <Inventor/sensors/SoNodeSensor.h>
#include <Inventor/sensors/SoSensorManager.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "view/coin/coin_fields.h"
#include "view/coin/coin_load.h"
#include "view/coin/coin_nodes.h"
#include "view/coin/coin_script.h"
#include "view/world_files.h"
#include "view/world_guard.h"

#include <Inventor/SbImage.h>
#include <Inventor/VRMLnodes/SoVRMLAppearance.h>
#include <Inventor/VRMLnodes/SoVRMLAudioClip.h>
#include <Inventor/VRMLnodes/SoVRMLColor.h>
#include <Inventor/VRMLnodes/SoVRMLCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLFontStyle.h>
#include <Inventor/VRMLnodes/SoVRMLGeometry.h>
#include <Inventor/VRMLnodes/SoVRMLMaterial.h>
#include <Inventor/VRMLnodes/SoVRMLMovieTexture.h>
#include <Inventor/VRMLnodes/SoVRMLNormal.h>
#include <Inventor/VRMLnodes/SoVRMLParent.h>
#include <Inventor/VRMLnodes/SoVRMLPixelTexture.h>
#include <Inventor/VRMLnodes/SoVRMLShape.h>
#include <Inventor/VRMLnodes/SoVRMLTexture.h>
#include <Inventor/VRMLnodes/SoVRMLTextureCoordinate.h>
#include <Inventor/VRMLnodes/SoVRMLTextureTransform.h>
#include <Inventor/elements/SoLazyElement.h>
#include <Inventor/elements/SoOverrideElement.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/fields/SoSFNode.h>
#include <Inventor/lists/SoFieldList.h>
#include <Inventor/misc/SoChildList.h>
#include <map>
#include <set>

namespace {

// Messages of the scene being read or updated; Coin reports through globals.
ViewMessages* gMessages = nullptr;

// Points gMessages at some messages for a scope (nested scopes restore in turn).
class ScopedMessages {
  public:
    explicit ScopedMessages(ViewMessages* messages) : saved_(gMessages) { gMessages = messages; }
    ~ScopedMessages() { gMessages = saved_; }
    ScopedMessages(const ScopedMessages&) = delete;
    ScopedMessages& operator=(const ScopedMessages&) = delete;

  private:
    ViewMessages* saved_;
};

void OnCoinError(const SoError* error, void*) {
    const std::string text = error->getDebugString().getString();
    // Coin's own script engine is absent by design: scripts run in ScriptHost.
    if (text.find("No script language evaluation engine") != std::string::npos) return;
    if (gMessages) {
        gMessages->Report(text);
    } else {
        std::fprintf(stderr, "zavo view: %s\n", text.c_str());
    }
}

}  // namespace

namespace {

void NoScriptEvaluation(void*, SoVRMLScript*) {
    // Scripts run through field sensors of their eventIns (ScriptHost).
}

SoField* Settable(SoNode* node, const std::string& name, SoType type) {
    SoField* f = CoinFieldByName(node, name);
    if (!f || !f->isOfType(type) || f->getFieldType() == SoField::EVENTOUT_FIELD) return nullptr;
    return f;
}

}  // namespace

SoField* CoinFieldByName(SoNode* node, const std::string& name) {
    if (SoField* f = node->getField(name.c_str())) return f;
    std::string base;
    if (name.rfind("set_", 0) == 0) {
        base = name.substr(4);
    } else if (name.size() > 8 && name.compare(name.size() - 8, 8, "_changed") == 0) {
        base = name.substr(0, name.size() - 8);
    } else {
        return nullptr;
    }
    SoField* f = node->getField(base.c_str());
    return f && f->getFieldType() == SoField::EXPOSED_FIELD ? f : nullptr;
}

void InitCoin() {
    static std::once_flag once;
    std::call_once(once, [] {
        SoVRMLScript::setScriptEvaluateCB(NoScriptEvaluation, nullptr);
        SoDB::init();
        SoNodeKit::init();
        SoVRMLScript::setScriptEvaluateCB(NoScriptEvaluation, nullptr);
        SoDB::enableRealTimeSensor(FALSE);
        SoRenderManager::enableRealTimeUpdate(FALSE);  // the clock is ours, not the wall's
        SoVRMLImageTexture::setDelayFetchURL(FALSE);
        SoVRMLInline::setReadAsSoFile(FALSE);  // LoadInlines reads them
        InitZavoNodes();
        SoReadError::setHandlerCallback(OnCoinError, nullptr);
        SoDebugError::setHandlerCallback(OnCoinError, nullptr);
        static_cast<SoSFTime*>(SoDB::getGlobalField("realTime"))->setValue(SbTime(0.0));
    });
}

// One loaded world: its graph and the browser state that goes with it.
struct CoinWorld {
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
    std::vector<Bindable*> viewpointStack;  // back() is bound
    std::vector<Bindable*> navigationStack;
    std::unique_ptr<ScriptHost> scripts;
    std::unique_ptr<SoNodeSensor> changeSensor;
    bool changed = true;
    bool binding = false;
    // Camera relative to the bound viewpoint's frame, and the examine distance.
    SbVec3f navPosition{0, 0, 0};
    SbRotation navRotation;
    float examineDistance = 10;
    SbBox3f bounds;  // of the world as loaded, for the clipping planes

    ~CoinWorld() {
        changeSensor.reset();
        fogSensors.clear();
        scripts.reset();
        for (auto* list : {&viewpoints, &navigation}) {
            for (auto& b : *list) {
                b->sensor.reset();
                b->path->unref();
            }
        }
        if (root) root->unref();
    }

    // Coin fogs everything from the second frame on when visibilityRange is 0,
    // which in VRML means no fog; such a range is pushed out of sight instead.
    std::vector<std::unique_ptr<SoFieldSensor>> fogSensors;
    void WatchFogs() {
        SoSearchAction search;
        search.setType(SoVRMLFog::getClassTypeId());
        search.setInterest(SoSearchAction::ALL);
        search.setSearchingAll(TRUE);
        search.apply(root);
        for (int i = 0; i < search.getPaths().getLength(); ++i) {
            // Coin ends the paths of nodes inside an Inline at the Inline.
            if (!search.getPaths()[i]->getTail()->isOfType(SoVRMLFog::getClassTypeId())) continue;
            auto* fog = static_cast<SoVRMLFog*>(search.getPaths()[i]->getTail());
            auto sensor = std::make_unique<SoFieldSensor>(
                [](void*, SoSensor* s) {
                    auto* range =
                        static_cast<SoSFFloat*>(static_cast<SoFieldSensor*>(s)->getAttachedField());
                    if (!(range->getValue() > 0)) range->setValue(1e30f);
                },
                nullptr);
            sensor->setPriority(0);
            sensor->attach(&fog->visibilityRange);
            if (!(fog->visibilityRange.getValue() > 0)) fog->visibilityRange = 1e30f;
            fogSensors.push_back(std::move(sensor));
        }
    }

    void Collect(SoType type, std::vector<std::unique_ptr<Bindable>>& out,
                 std::vector<Bindable*>& stack) {
        SoSearchAction search;
        search.setType(type);
        search.setInterest(SoSearchAction::ALL);
        search.setSearchingAll(TRUE);
        search.apply(root);
        const SoPathList& paths = search.getPaths();
        for (int i = 0; i < paths.getLength(); ++i) {
            if (!paths[i]->getTail()->isOfType(type)) continue;  // ends at an Inline
            auto b = std::make_unique<Bindable>();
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

    void OnSetBind(SoFieldSensor* sensor) {
        if (binding) return;
        for (const auto& pair : {std::make_pair(&viewpoints, &viewpointStack),
                                 std::make_pair(&navigation, &navigationStack)}) {
            for (auto& b : *pair.first) {
                if (b->sensor.get() != sensor) continue;
                const bool on = static_cast<SoSFBool*>(sensor->getAttachedField())->getValue();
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
        if (&stack == &viewpointStack) ResetNavigation();
        changed = true;
    }

    void SetBound(Bindable* b, bool bound) {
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
        if (!ViewpointPose(pos, rot, fov)) pos.setValue(0, 0, 10), rot = SbRotation::identity();
        SoGetBoundingBoxAction box(SbViewportRegion(100, 100));
        box.apply(root);
        bounds = box.getBoundingBox();
        if (!box.getBoundingBox().isEmpty()) {
            SbVec3f dir;
            rot.multVec(SbVec3f(0, 0, -1), dir);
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

namespace {

class CoinViewNode : public ViewNode {
  public:
    CoinViewNode(std::shared_ptr<CoinWorld> world, SoNode* node)
        : world_(std::move(world)), node_(node) {
        node_->ref();
    }
    ~CoinViewNode() override { node_->unref(); }

    bool HasField(const std::string& field) const override {
        return CoinFieldByName(node_, field) != nullptr;
    }
    bool SetSFVec3f(const std::string& field, float x, float y, float z) override {
        return Set<SoSFVec3f>(field, x, y, z);
    }
    bool SetSFRotation(const std::string& field, float x, float y, float z, float angle) override {
        SbVec3f axis(x, y, z);
        if (!(axis.length() > 0) || !std::isfinite(angle)) axis.setValue(0, 0, 1), angle = 0;
        return Set<SoSFRotation>(field, SbRotation(axis, angle));
    }
    bool SetSFInt32(const std::string& field, int32_t value) override {
        return Set<SoSFInt32>(field, value);
    }
    bool SetSFBool(const std::string& field, bool value) override {
        return Set<SoSFBool>(field, value);
    }
    bool SetSFFloat(const std::string& field, float value) override {
        return Set<SoSFFloat>(field, value);
    }
    bool GetSFFloat(const std::string& field, float& value) const override {
        SoField* f = CoinFieldByName(node_, field);
        if (!f || !f->isOfType(SoSFFloat::getClassTypeId()) ||
            f->getFieldType() == SoField::EVENTIN_FIELD) {
            return false;
        }
        value = static_cast<SoSFFloat*>(f)->getValue();
        return true;
    }

  private:
    // Sets a field of class F; routes and scripts it triggers report into the
    // world's scene.
    template <class F, class... Values>
    bool Set(const std::string& field, Values&&... values) {
        auto* f = static_cast<F*>(Settable(node_, field, F::getClassTypeId()));
        if (!f) return false;
        ScopedMessages messages(world_->scene ? &world_->scene->Messages() : gMessages);
        f->setValue(std::forward<Values>(values)...);
        return true;
    }

    std::shared_ptr<CoinWorld> world_;
    SoNode* node_;
};

}  // namespace

CoinScene::CoinScene() {
    InitCoin();
    renderRoot_ = new SoSeparator;
    renderRoot_->ref();
    camera_ = new SoPerspectiveCamera;
    camera_->nearDistance = 0.1f;
    camera_->farDistance = 10000;
    headlight_ = new SoDirectionalLight;
    renderRoot_->addChild(camera_);
    renderRoot_->addChild(headlight_);
    // VRML's default background, black, drawn before the world's own. Coin
    // lights shapes only after some Background has been drawn in the frame, so
    // without it a world with none (or with one in an unchosen Switch branch)
    // would show its shapes unlit.
    renderRoot_->addChild(new SoVRMLBackground);
}

CoinScene::~CoinScene() {
    ClearWorld();
    renderRoot_->unref();
}

void CoinScene::ClearWorld() {
    if (world_) {
        world_->scene = nullptr;  // nodes handed out may outlive the scene
        world_.reset();
    }
    HoldNode(overSensor_, nullptr);
    HoldNode(activeSensor_, nullptr);
    HoldNode(pressedAnchor_, nullptr);
    pressed_ = false;
    while (renderRoot_->getNumChildren() > kFixedChildren) renderRoot_->removeChild(kFixedChildren);
    for (const std::string& dir : searchDirs_) SoInput::removeDirectory(dir.c_str());
    searchDirs_.clear();
}

bool CoinScene::Load(const std::string& path, std::string& error) {
    ClearWorld();
    messages_.Reset();
    ScopedMessages messages(&messages_);

    WorldGuardResult guard = CheckWorldReferences(path, home_);
    for (const std::string& w : guard.warnings) messages_.Report(w);
    if (!guard.ok) {
        error = guard.error;
        messages_.Report(error);
        return false;
    }
    std::string text = std::move(guard.worldText);
    if (!HasVrml2Header(text)) {
        error = path + ": not a VRML 2.0 world (no \"#VRML V2.0\" header)";
        messages_.Report(error);
        return false;
    }
    // Coin resolves relative addresses (textures, inlines, also late ones such
    // as Background images) through its search folders while the world lives.
    const std::string folder = FolderOf(path);
    worldFolder_ = folder;
    for (const std::string& dir : {folder, home_}) {
        if (dir.empty() ||
            std::find(searchDirs_.begin(), searchDirs_.end(), dir) != searchDirs_.end()) {
            continue;
        }
        SoInput::addDirectoryFirst(dir.c_str());
        searchDirs_.push_back(dir);
    }
    SoSeparator* root = ReadVrmlText(std::move(text), path, home_, messages_);
    if (!root) {
        error = path + ": the world could not be read";
        messages_.Report(error);
        return false;
    }
    root->ref();
    std::vector<LoadedFile> inlined;
    LoadInlines(root, folder, home_, messages_, inlined);
    for (const LoadedFile& file : inlined) {
        // Late addresses (Background images) of inlined worlds, too.
        if (file.folder.empty() ||
            std::find(searchDirs_.begin(), searchDirs_.end(), file.folder) != searchDirs_.end()) {
            continue;
        }
        SoInput::addDirectoryLast(file.folder.c_str());
        searchDirs_.push_back(file.folder);
    }
    auto world = std::make_shared<CoinWorld>();
    world->scene = this;
    world->root = root;
    world->WatchFogs();
    world->Collect(SoVRMLViewpoint::getClassTypeId(), world->viewpoints, world->viewpointStack);
    world->Collect(SoVRMLNavigationInfo::getClassTypeId(), world->navigation,
                   world->navigationStack);
    for (auto* stack : {&world->viewpointStack, &world->navigationStack}) {
        if (!stack->empty()) world->SetBound(stack->back(), true);
    }
    renderRoot_->addChild(MakeGlobalLights(root));
    renderRoot_->addChild(root);
    world_ = world;
    world->ResetNavigation();
    world->changeSensor = std::make_unique<SoNodeSensor>(
        [](void* data, SoSensor*) { static_cast<CoinWorld*>(data)->changed = true; }, world.get());
    world->changeSensor->attach(root);
    world->scripts = std::make_unique<ScriptHost>(messages_);
    world->scripts->SetTime(time_);
    std::vector<std::string> otherFolders;
    for (const std::string& file : guard.files) {
        const std::string dir = FolderOf(file);
        if (std::find(otherFolders.begin(), otherFolders.end(), dir) == otherFolders.end()) {
            otherFolders.push_back(dir);
        }
    }
    world->scripts->SetOtherFolders(std::move(otherFolders));
    // Scripts of inlined worlds find their files from their own folders.
    for (auto it = inlined.rbegin(); it != inlined.rend(); ++it) {
        world->scripts->Attach(it->root, it->folder, home_);  // innermost first
    }
    world->scripts->Attach(root, folder, home_);
    SoDB::getSensorManager()->processDelayQueue(TRUE);
    world->changed = true;
    return true;
}

ViewNodePtr CoinScene::FindNode(const std::string& defName) {
    if (!world_ || defName.empty()) return nullptr;
    // Names are global in Coin: prefer a node of this world's graph, then any
    // of the same name that is not a prototype's own copy (proto instances).
    SoSearchAction search;
    search.setName(SbName(defName.c_str()));
    search.setInterest(SoSearchAction::FIRST);
    search.setSearchingAll(TRUE);
    search.apply(world_->root);
    SoNode* node = search.getPath() ? search.getPath()->getTail() : nullptr;
    if (node && node->getName() != SbName(defName.c_str())) node = nullptr;  // ends at an Inline
    SoNodeList candidates;
    const int count = SoNode::getByName(SbName(defName.c_str()), candidates);
    if (count > 0) {
        // A proto instance carries the DEF name but is not itself in the graph.
        SoNode* last = candidates[count - 1];
        if (!node || last->getTypeId().getName() == SbName("ProtoInstance")) node = last;
    }
    if (!node) return nullptr;
    return std::make_shared<CoinViewNode>(world_, node);
}

bool CoinScene::BindViewpoint(const std::string& defName) {
    if (!world_) return false;
    for (size_t i = 0; i < world_->viewpoints.size(); ++i) {
        if (world_->viewpoints[i]->name == defName) return BindViewpointAt(i);
    }
    return false;
}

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
        auto* vp = static_cast<SoVRMLViewpoint*>(b->node);
        out.push_back({b->name, vp->description.getValue().getString()});
    }
    return out;
}

std::string CoinScene::BoundViewpointName() const {
    if (!world_ || world_->viewpointStack.empty()) return "";
    return world_->viewpointStack.back()->name;
}

void CoinScene::SetTime(double seconds) {
    if (!std::isfinite(seconds)) return;
    time_ = seconds;
    ScopedMessages messages(&messages_);
    if (world_ && world_->scripts) world_->scripts->SetTime(seconds);
    static_cast<SoSFTime*>(SoDB::getGlobalField("realTime"))->setValue(SbTime(seconds));
    SoDB::getSensorManager()->processTimerQueue();
    SoDB::getSensorManager()->processDelayQueue(TRUE);
}

NavigationMode CoinScene::Mode() const {
    const SoVRMLNavigationInfo* nav = world_ ? world_->BoundNavigation() : nullptr;
    if (!nav) return NavigationMode::Walk;  // the VRML97 default ("WALK", "ANY")
    for (int i = 0; i < nav->type.getNum(); ++i) {
        const std::string t = nav->type[i].getString();
        if (t == "EXAMINE") return NavigationMode::Examine;
        if (t == "WALK") return NavigationMode::Walk;
        if (t == "FLY") return NavigationMode::Fly;
        if (t == "NONE") return NavigationMode::None;
    }
    return NavigationMode::Walk;
}

float CoinScene::Speed() const {
    const SoVRMLNavigationInfo* nav = world_ ? world_->BoundNavigation() : nullptr;
    const float speed = nav ? nav->speed.getValue() : 1.0f;
    return std::isfinite(speed) && speed > 0 ? speed : 1.0f;
}

void CoinScene::Orbit(float yaw, float pitch) {
    if (!world_) return;
    CoinWorld& w = *world_;
    SbVec3f ahead;
    w.navRotation.multVec(SbVec3f(0, 0, -w.examineDistance), ahead);
    const SbVec3f focus = w.navPosition + ahead;
    SbVec3f right;
    w.navRotation.multVec(SbVec3f(1, 0, 0), right);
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
    if (Mode() == NavigationMode::Walk) {
        ahead[1] = 0;
        right[1] = 0;
        if (ahead.length() > 0) ahead.normalize();
        if (right.length() > 0) right.normalize();
    }
    w.navPosition += ahead * forward + right * sideways;
    if (Mode() == NavigationMode::Examine) {
        w.examineDistance = std::max(0.1f, w.examineDistance - forward);
    }
    w.changed = true;
}

void CoinScene::Turn(float yaw, float pitch) {
    if (!world_) return;
    CoinWorld& w = *world_;
    w.navRotation =
        SbRotation(SbVec3f(1, 0, 0), pitch) * w.navRotation * SbRotation(SbVec3f(0, 1, 0), yaw);
    w.changed = true;
}

void CoinScene::ResetNavigation() {
    if (!world_) return;
    world_->ResetNavigation();
    world_->changed = true;
}

bool CoinScene::TakeChanged() {
    if (!world_) return false;
    const bool c = world_->changed;
    world_->changed = false;
    return c;
}

void CoinScene::UpdateCamera(float aspect) {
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
        orientation.multVec(world_->navPosition, offset);
        position += offset;
        orientation = world_->navRotation * orientation;
        if (const SoVRMLNavigationInfo* nav = world_->BoundNavigation()) {
            headlight = nav->headlight.getValue();
        }
    }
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
            nearDistance = std::min(nav->avatarSize[0] * 0.5f, 1.0f);
        }
        if (!world_->bounds.isEmpty()) {
            const SbVec3f half = (world_->bounds.getMax() - world_->bounds.getMin()) * 0.5f;
            const float reach = (world_->bounds.getCenter() - position).length() + half.length();
            farDistance = std::max(2 * reach, 100.0f);
        }
        if (nav && nav->visibilityLimit.getValue() > 0) {
            farDistance = nav->visibilityLimit.getValue();
        }
        if (!std::isfinite(farDistance)) farDistance = 1e6f;
        nearDistance = std::max(nearDistance, farDistance * 1e-6f);
    }
    camera_->nearDistance = nearDistance;
    camera_->farDistance = std::max(farDistance, nearDistance * 2);
    headlight_->on = headlight;
}

CoinRenderer::CoinRenderer() {
    InitCoin();
    manager_ = new SoRenderManager;
    manager_->getGLRenderAction()->setCacheContext(
        SoGLCacheContextElement::getUniqueCacheContext());
    manager_->setAutoClipping(SoRenderManager::NO_AUTO_CLIPPING);  // the scene sets them
    // VRML's default sky is opaque black, also in pictures taken of the view.
    manager_->setBackgroundColor(SbColor4f(0, 0, 0, 1));
    manager_->getGLRenderAction()->setTransparencyType(SoGLRenderAction::SORTED_OBJECT_BLEND);
}

CoinRenderer::~CoinRenderer() {
    delete manager_;
}

void CoinRenderer::Render(CoinScene& scene, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    scene.UpdateCamera(static_cast<float>(width) / static_cast<float>(height));
    if (manager_->getSceneGraph() != scene.RenderRoot()) {
        manager_->setSceneGraph(scene.RenderRoot());
        manager_->setCamera(scene.Camera());
    }
    manager_->setWindowSize(SbVec2s(static_cast<short>(std::min(width, 32767)),
                                    static_cast<short>(std::min(height, 32767))));
    manager_->setViewportRegion(SbViewportRegion(static_cast<short>(std::min(width, 32767)),
                                                 static_cast<short>(std::min(height, 32767))));
    ScopedMessages messages(&scene.Messages());
    manager_->render(TRUE, TRUE);
}
