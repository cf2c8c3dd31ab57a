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
#include <Inventor/VRMLnodes/SoVRMLTouchSensor.h>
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
#include <Inventor/misc/SoProtoInstance.h>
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
#include "view/coin/coin_world.h"
#include "view/world_files.h"
#include "view/world_guard.h"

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

namespace {

// A TouchSensor leaves its isOver and isActive outputs unset until its first
// event; they start false, quietly (no route fires at load).
void ClearTouchSensorOutputs(SoNode* root) {
    SoSearchAction search;
    search.setType(SoVRMLTouchSensor::getClassTypeId());
    search.setInterest(SoSearchAction::ALL);
    search.setSearchingAll(TRUE);
    search.apply(root);
    const SoPathList& paths = search.getPaths();
    for (int i = 0; i < paths.getLength(); ++i) {
        auto* sensor = static_cast<SoVRMLTouchSensor*>(paths[i]->getTail());
        for (SoSFBool* field : {&sensor->isOver, &sensor->isActive}) {
            const SbBool notify = field->enableNotify(FALSE);
            field->setValue(FALSE);
            field->enableNotify(notify);
        }
    }
}

}  // namespace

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
    ClearTouchSensorOutputs(root);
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
    // A name no node has needs no search of the graph.
    SoNodeList candidates;
    const int count = SoNode::getByName(SbName(defName.c_str()), candidates);
    if (count == 0) return nullptr;
    SoSearchAction search;
    search.setName(SbName(defName.c_str()));
    search.setInterest(SoSearchAction::FIRST);
    search.setSearchingAll(TRUE);
    search.apply(world_->root);
    SoNode* node = search.getPath() ? search.getPath()->getTail() : nullptr;
    if (node && node->getName() != SbName(defName.c_str())) node = nullptr;  // ends at an Inline
    {
        // A proto instance carries the DEF name but is not itself in the graph: take
        // the one whose body is in this world's graph (several views load the same
        // world), else the newest.
        SoNode* chosen = nullptr;
        for (int i = count - 1; i >= 0 && !chosen; --i) {
            if (!candidates[i]->isOfType(SoProtoInstance::getClassTypeId())) continue;
            auto* instance = static_cast<SoProtoInstance*>(candidates[i]);
            if (!instance->getRootNode()) continue;
            SoSearchAction inWorld;
            inWorld.setNode(instance->getRootNode());
            inWorld.setSearchingAll(TRUE);
            inWorld.apply(world_->root);
            if (inWorld.getPath()) chosen = instance;
        }
        SoNode* last = candidates[count - 1];
        if (!chosen && (!node || last->getTypeId().getName() == SbName("ProtoInstance")))
            chosen = last;
        if (chosen) node = chosen;
    }
    if (!node) return nullptr;
    return std::make_shared<CoinViewNode>(world_, node);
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

bool CoinScene::TakeChanged() {
    if (!world_) return false;
    const bool c = world_->changed;
    world_->changed = false;
    return c;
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
