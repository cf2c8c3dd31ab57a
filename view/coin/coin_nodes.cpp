/*
 * Replaces some of Coin's VRML node types with subclasses that render the way VRML97 asks, and
 * rearranges lights in loaded graphs. InitZavoNodes registers the subclasses once, and
 * overrideType makes Coin create them in place of Shape, PointLight and SpotLight. It must
 * therefore run before worlds are read. The two light subclasses draw only while gGlobalLightPass
 * is set. ZavoGlobalLights, made per world by MakeGlobalLights, sets that flag around each light
 * it replays, so it must be drawn before the world.
 */
#include "view/coin/coin_nodes.h"

#include <Inventor/SbImage.h>
#include <Inventor/VRMLnodes/SoVRMLAppearance.h>
#include <Inventor/VRMLnodes/SoVRMLDirectionalLight.h>
#include <Inventor/VRMLnodes/SoVRMLImageTexture.h>
#include <Inventor/VRMLnodes/SoVRMLIndexedLineSet.h>
#include <Inventor/VRMLnodes/SoVRMLInline.h>
#include <Inventor/VRMLnodes/SoVRMLMaterial.h>
#include <Inventor/VRMLnodes/SoVRMLParent.h>
#include <Inventor/VRMLnodes/SoVRMLPixelTexture.h>
#include <Inventor/VRMLnodes/SoVRMLPointLight.h>
#include <Inventor/VRMLnodes/SoVRMLPointSet.h>
#include <Inventor/VRMLnodes/SoVRMLShape.h>
#include <Inventor/VRMLnodes/SoVRMLSpotLight.h>
#include <Inventor/VRMLnodes/SoVRMLSwitch.h>
#include <Inventor/VRMLnodes/SoVRMLTransform.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoLazyElement.h>
#include <Inventor/elements/SoModelMatrixElement.h>
#include <Inventor/elements/SoOverrideElement.h>
#include <Inventor/fields/SoMFNode.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/misc/SoState.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSubNode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <set>

namespace {

// Components of a VRML texture's image, 0 when unknown or not loaded.
int TextureComponents(const SoNode* texture) {
    SbVec2s size(0, 0);
    int components = 0;
    // A missing texture, or one of another type, counts as 0 components.
    if (!texture) return 0;
    if (texture->isOfType(SoVRMLImageTexture::getClassTypeId())) {
        const SbImage* image = static_cast<const SoVRMLImageTexture*>(texture)->getImage();
        // The image may not be loaded yet, and then size stays 0 by 0.
        if (image) image->getValue(size, components);
    } else if (texture->isOfType(SoVRMLPixelTexture::getClassTypeId())) {
        static_cast<const SoVRMLPixelTexture*>(texture)->image.getValue(size, components);
    }
    // An image with either dimension 0 gives 0, whatever component count it reports.
    return size[0] > 0 && size[1] > 0 ? components : 0;
}

// Sets the diffuse colour (r, g, b of 0..1, opacity from the transparency).
void UseColour(SoState* state, SoNode* node, const SbColor& colour, float transparency) {
    // Returns without change when something above has taken over the diffuse colour.
    if (SoOverrideElement::getDiffuseColorOverride(state)) return;
    // Opacity comes from the clamped transparency. For example, 0.25 gives lround(0.75·255) = 191.
    const auto alpha =
        static_cast<uint32_t>(std::lround((1.0f - std::clamp(transparency, 0.0f, 1.0f)) * 255.0f));
    static thread_local uint32_t packed;
    // The low byte of the packed colour is cleared for the alpha. The last argument marks the
    // colour as transparent whenever alpha is below 255.
    packed = colour.getPackedValue(0.0f) & 0xffffff00u;
    packed |= alpha;
    SoLazyElement::setPacked(state, node, 1, &packed, alpha != 255);
}

}  // namespace

// VRML97 colours, where Coin's differ. An RGB or RGBA texture replaces the
// material's diffuse colour (lighting stays), where Coin modulates it. A shape
// without a Material is unlit white, and lines and points are unlit in the
// material's emissive colour (white without a material), where Coin lights
// them grey or black. The fields keep their values; only the rendered colour
// changes. The reader makes these in place of Coin's Shape; the traversal is
// Coin's with that step after the appearance.
class ZavoVRMLShape : public SoVRMLShape {
    SO_NODE_HEADER(ZavoVRMLShape);

  public:
    static void initClass() {
        // Registered under Coin's own name, and the type override makes every Shape that Coin
        // creates an instance of this class.
        SO_NODE_INIT_CLASS(ZavoVRMLShape, SoVRMLShape, "VRMLShape");
        SoType::overrideType(SoVRMLShape::getClassTypeId(), &ZavoVRMLShape::createInstance);
    }
    ZavoVRMLShape() { SO_NODE_CONSTRUCTOR(ZavoVRMLShape); }

    void GLRender(SoGLRenderAction* action) override {
        auto* appearance = static_cast<SoVRMLAppearance*>(this->appearance.getValue());
        // A node of another type in the appearance field is treated as no appearance.
        if (appearance && !appearance->isOfType(SoVRMLAppearance::getClassTypeId())) {
            appearance = nullptr;
        }
        const SoNode* shape = geometry.getValue();
        auto* material =
            appearance ? static_cast<SoVRMLMaterial*>(appearance->material.getValue()) : nullptr;
        const bool lines = shape && (shape->isOfType(SoVRMLIndexedLineSet::getClassTypeId()) ||
                                     shape->isOfType(SoVRMLPointSet::getClassTypeId()));
        // Only RGB or RGBA textures (3 or 4 components) count. Grey textures keep Coin's
        // modulation.
        const bool colourTexture =
            appearance && TextureComponents(appearance->texture.getValue()) >= 3;
        // A shape with a material, solid geometry and no colour texture is drawn entirely by Coin.
        if (material && !lines && !colourTexture) {
            SoVRMLShape::GLRender(action);
            return;
        }
        SoState* state = action->getState();
        // The push and pop keep the light model and colour changes inside this shape.
        state->push();
        const auto colour = [&] {
            // Without a material, the shape is unlit and white. Lines and points are unlit in the
            // emissive colour.
            if (lines || !material) {
                SoLazyElement::setLightModel(state, SoLazyElement::BASE_COLOR);
                const SbColor c = material ? material->emissiveColor.getValue() : SbColor(1, 1, 1);
                UseColour(state, this, c, material ? material->transparency.getValue() : 0);
                return;
            }
            // Lit, white under the texture, with the material's ambient part.
            const float ambient = std::clamp(material->ambientIntensity.getValue(), 0.0f, 1.0f);
            const SbColor grey(ambient, ambient, ambient);
            SoLazyElement::setAmbient(state, &grey);
            UseColour(state, this, SbColor(1, 1, 1), material->transparency.getValue());
        };
        colour();
        SoChildList* children = getChildren();
        const auto visit = [&](int i) {
            SoNode* child = (*children)[i];
            child->GLRender(action);
            // Rendering the appearance sets Coin's own colours, so the VRML colour is applied
            // again right after it.
            if (child == appearance) colour();
        };
        int numIndices = 0;
        const int* indices = nullptr;
        const SoAction::PathCode code = action->getPathCode(numIndices, indices);
        if (code == SoAction::IN_PATH) {
            // With IN_PATH, only children up to the last index on the path are visited, and an
            // off-path child only if it affects state.
            const int last = indices[numIndices - 1];
            for (int i = 0; i <= last && i < children->getLength() && !action->hasTerminated();
                 ++i) {
                action->pushCurPath(i, (*children)[i]);
                if (action->getCurPathCode() != SoAction::OFF_PATH ||
                    (*children)[i]->affectsState()) {
                    visit(i);
                }
                action->popCurPath(code);
            }
        } else {
            action->pushCurPath();
            for (int i = 0; i < children->getLength() && !action->hasTerminated(); ++i) {
                action->popPushCurPath(i, (*children)[i]);
                visit(i);
            }
            action->popCurPath();
        }
        state->pop();
    }

  protected:
    ~ZavoVRMLShape() override = default;
};

SO_NODE_SOURCE(ZavoVRMLShape);

namespace {
// True while GlobalLights switches the world's point and spot lights on.
bool gGlobalLightPass = false;
}  // namespace

// Point and spot lights light every shape in their radius (VRML97), not only
// those after them in their group: they do nothing where they stand in the
// graph, and GlobalLights switches them on before the world is drawn.
#define ZAVO_GLOBAL_LIGHT(Name, Base)                                            \
    class Name : public Base {                                                   \
        SO_NODE_HEADER(Name);                                                    \
                                                                                 \
      public:                                                                    \
        static void initClass() {                                                \
            SO_NODE_INIT_CLASS(Name, Base, #Base);                               \
            SoType::overrideType(Base::getClassTypeId(), &Name::createInstance); \
        }                                                                        \
        Name() { SO_NODE_CONSTRUCTOR(Name); }                                    \
        void GLRender(SoGLRenderAction* action) override {                       \
            if (gGlobalLightPass) Base::GLRender(action);                        \
        }                                                                        \
                                                                                 \
      protected:                                                                 \
        ~Name() override = default;                                              \
    };                                                                           \
    SO_NODE_SOURCE(Name)

ZAVO_GLOBAL_LIGHT(ZavoVRMLPointLight, SoVRMLPointLight);
ZAVO_GLOBAL_LIGHT(ZavoVRMLSpotLight, SoVRMLSpotLight);

// Switches on the point and spot lights of a world, each with the transform
// of its place in the world, for everything drawn after it.
class ZavoGlobalLights : public SoNode {
    SO_NODE_HEADER(ZavoGlobalLights);

  public:
    static void initClass() { SO_NODE_INIT_CLASS(ZavoGlobalLights, SoNode, "Node"); }
    ZavoGlobalLights() { SO_NODE_CONSTRUCTOR(ZavoGlobalLights); }

    // The lights of any previous world are released before the new world is searched.
    void SetWorld(SoNode* world) {
        Clear();
        int visits = 0;
        std::vector<SoVRMLTransform*> chain;
        Find(world, chain, visits);
    }

    void GLRender(SoGLRenderAction* action) override {
        SoState* state = action->getState();
        for (const Light& light : lights_) {
            SbMatrix m = SbMatrix::identity();
            // The transforms are taken from innermost to outermost. Each is multiplied on the
            // right, giving the light's transform in the world.
            for (auto it = light.transforms.rbegin(); it != light.transforms.rend(); ++it) {
                SbMatrix local;
                SoVRMLTransform* t = *it;
                local.setTransform(t->translation.getValue(), t->rotation.getValue(),
                                   t->scale.getValue(), t->scaleOrientation.getValue(),
                                   t->center.getValue());
                m.multRight(local);
            }
            SoModelMatrixElement::set(state, this, m);
            // The flag lets the light subclass's own GLRender reach Coin's rendering for this one
            // call.
            gGlobalLightPass = true;
            light.node->GLRender(action);
            gGlobalLightPass = false;
        }
        // The model matrix is reset so that the world drawn after is not placed under the last
        // light's transform.
        if (!lights_.empty()) SoModelMatrixElement::makeIdentity(state, this);
    }

  protected:
    ~ZavoGlobalLights() override { Clear(); }

  private:
    // GL has 8 lights; worlds that share groups (USE) are not walked for ever.
    static constexpr size_t kMaxLights = 8;
    static constexpr int kMaxVisits = 200000;

    struct Light {
        SoNode* node;
        std::vector<SoVRMLTransform*> transforms;  // outermost first
    };

    void Find(SoNode* node, std::vector<SoVRMLTransform*>& chain, int& visits) {
        // Every visit counts, repeats included, so shared groups stop the search at 200000 visits.
        // At most 8 lights are collected.
        if (!node || ++visits > kMaxVisits || lights_.size() >= kMaxLights) return;
        if (node->isOfType(SoVRMLPointLight::getClassTypeId()) ||
            node->isOfType(SoVRMLSpotLight::getClassTypeId())) {
            // The light and each transform in its chain get a reference while stored, and Clear
            // releases them.
            node->ref();
            lights_.push_back({node, chain});
            for (SoVRMLTransform* t : chain) t->ref();
            // A light's children, if any, are not searched.
            return;
        }
        const bool transform = node->isOfType(SoVRMLTransform::getClassTypeId());
        if (transform) chain.push_back(static_cast<SoVRMLTransform*>(node));
        // Only the chosen Switch branch is searched. A whichChoice of -1 or out of range searches
        // none.
        if (node->isOfType(SoVRMLSwitch::getClassTypeId())) {
            auto* sw = static_cast<SoVRMLSwitch*>(node);
            const int which = sw->whichChoice.getValue();
            if (which >= 0 && which < sw->choice.getNum()) Find(sw->choice[which], chain, visits);
        } else if (node->isOfType(SoVRMLInline::getClassTypeId())) {
            // An Inline is searched through the graph loaded for it. One not yet loaded gives null
            // and is skipped.
            Find(static_cast<SoVRMLInline*>(node)->getChildData(), chain, visits);
        } else if (SoChildList* children = node->getChildren()) {
            for (int i = 0; i < children->getLength(); ++i) Find((*children)[i], chain, visits);
        }
        if (transform) chain.pop_back();
    }

    void Clear() {
        for (const Light& light : lights_) {
            light.node->unref();
            for (SoVRMLTransform* t : light.transforms) t->unref();
        }
        lights_.clear();
    }
    std::vector<Light> lights_;
};

SO_NODE_SOURCE(ZavoGlobalLights);

void InitZavoNodes() {
    // call_once makes repeated or concurrent calls register the types only once.
    static std::once_flag once;
    std::call_once(once, [] {
        ZavoVRMLShape::initClass();
        ZavoVRMLPointLight::initClass();
        ZavoVRMLSpotLight::initClass();
        ZavoGlobalLights::initClass();
    });
}

namespace {

void Hoist(SoNode* node, std::set<SoNode*>& seen) {
    if (!node || !seen.insert(node).second) return;
    // Only nodes with a children field of nodes are reordered. Other nodes are still walked below.
    if (SoField* f = node->getField("children"); f && f->isOfType(SoMFNode::getClassTypeId())) {
        auto* children = static_cast<SoMFNode*>(f);
        std::vector<SoNode*> lights, others;
        for (int i = 0; i < children->getNum(); ++i) {
            SoNode* child = (*children)[i];
            if (!child) continue;
            (child->isOfType(SoVRMLDirectionalLight::getClassTypeId()) ? lights : others)
                .push_back(child);
        }
        // The order is kept when every light already sits in the first lights.size() places. For
        // example, [L1, S, L2] has L2 at index 2, which is not below 2, so it becomes [L1, L2, S].
        const bool inOrder = std::all_of(lights.begin(), lights.end(), [&](SoNode* light) {
            return children->find(light) < static_cast<int>(lights.size());
        });
        if (!inOrder) {
            // The references keep each node alive while overwriting an entry releases the node
            // that was there.
            for (SoNode* n : lights) n->ref();
            for (SoNode* n : others) n->ref();
            int i = 0;
            for (SoNode* n : lights) children->set1Value(i++, n);
            for (SoNode* n : others) children->set1Value(i++, n);
            for (SoNode* n : lights) n->unref();
            for (SoNode* n : others) n->unref();
        }
    }
    // Descends through Coin's child list too, and the seen set stops repeat visits.
    if (SoChildList* children = node->getChildren()) {
        for (int i = 0; i < children->getLength(); ++i) Hoist((*children)[i], seen);
    }
}

}  // namespace

void HoistDirectionalLights(SoNode* root) {
    std::set<SoNode*> seen;
    Hoist(root, seen);
    // The file's own top level is a plain group.
    if (root && root->isOfType(SoGroup::getClassTypeId())) {
        auto* group = static_cast<SoGroup*>(root);
        int front = 0;
        // Each directional light is moved to just after the lights before it, keeping their order.
        // For example, [A, L1, B, L2] becomes [L1, L2, A, B].
        for (int i = 0; i < group->getNumChildren(); ++i) {
            SoNode* child = group->getChild(i);
            if (!child->isOfType(SoVRMLDirectionalLight::getClassTypeId())) continue;
            if (i != front) {
                // The reference keeps the light alive between removeChild and insertChild.
                child->ref();
                group->removeChild(i);
                group->insertChild(child, front);
                child->unref();
            }
            ++front;
        }
    }
}

SoNode* MakeGlobalLights(SoNode* world) {
    auto* lights = new ZavoGlobalLights;
    // The light list is built once, here, from the world's state at this moment.
    lights->SetWorld(world);
    return lights;
}
