// Pointer events of the scene: TouchSensor and Anchor.
#include <Inventor/SoPath.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/VRMLnodes/SoVRMLAnchor.h>
#include <Inventor/VRMLnodes/SoVRMLTouchSensor.h>
#include <Inventor/actions/SoGetMatrixAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/misc/SoChildList.h>
#include <Inventor/nodes/SoSeparator.h>

#include <algorithm>

#include "view/coin/coin_scene.h"
#include "view/world_files.h"

namespace {

// What Find returns: at most one of sensor and anchor is set, and both stay null when nothing was
// picked or nothing on the path qualifies.
struct Hit {
    SoVRMLTouchSensor* sensor = nullptr;
    SoVRMLAnchor* anchor = nullptr;
    // Filled only when a sensor is found; the sensor's coordinates are the local frame of the
    // group whose children hold it.
    SbVec3f point, normal;  // in the sensor's coordinates
};

// The sensor or Anchor the picked path leads to: an enabled TouchSensor among
// the children of the lowest group holding one, or the lowest Anchor,
// whichever is lower.
Hit Find(const SoPickedPoint* picked, const SbViewportRegion& region) {
    Hit hit;
    if (!picked) return hit;
    const SoPath* path = picked->getPath();
    // Walks from the picked leaf upward and returns at the first match, so the lowest qualifying
    // level wins.
    for (int i = path->getLength() - 1; i >= 0; --i) {
        SoNode* node = path->getNode(i);
        // The Anchor test comes before the child scan, so at the same level an Anchor beats a
        // TouchSensor among its own children.
        if (node->isOfType(SoVRMLAnchor::getClassTypeId())) {
            hit.anchor = static_cast<SoVRMLAnchor*>(node);
            return hit;
        }
        SoChildList* children = node->getChildren();
        for (int k = 0; children && k < children->getLength(); ++k) {
            SoNode* child = (*children)[k];
            if (!child->isOfType(SoVRMLTouchSensor::getClassTypeId())) continue;
            auto* sensor = static_cast<SoVRMLTouchSensor*>(child);
            // A disabled sensor is skipped, and the scan goes on to its siblings and then to
            // higher groups.
            if (!sensor->enabled.getValue()) continue;
            hit.sensor = sensor;
            // The path up to and including the group gives that group's local-to-world matrix; its
            // inverse maps the picked world point and normal into sensor coordinates. The ref
            // keeps the copied path alive during apply.
            SoPath* upTo = path->copy(0, i + 1);
            upTo->ref();
            SoGetMatrixAction matrix(region);
            matrix.apply(upTo);
            upTo->unref();
            matrix.getInverse().multVecMatrix(picked->getPoint(), hit.point);
            matrix.getInverse().multDirMatrix(picked->getNormal(), hit.normal);
            // A zero-length normal is left as it is, since normalizing it would divide by zero.
            if (hit.normal.length() > 0) hit.normal.normalize();
            return hit;
        }
    }
    return hit;
}

}  // namespace

// Takes the new reference before dropping the old one, so passing the node already in slot never
// lets its count reach zero.
void CoinScene::HoldNode(SoNode*& slot, SoNode* node) {
    if (node) node->ref();
    if (slot) slot->unref();
    slot = node;
}

std::string CoinScene::Pointer(int x, int y, int width, int height, bool pressed) {
    if (!HasWorld() || width < 1 || height < 1) return "";
    // Press and release are edges against the button state of the previous call.
    const bool press = pressed && !pressed_;
    const bool release = !pressed && pressed_;
    pressed_ = pressed;
    UpdateCamera(static_cast<float>(width) / static_cast<float>(height));
    const SbViewportRegion region(static_cast<short>(std::min(width, 32767)),
                                  static_cast<short>(std::min(height, 32767)));
    SoRayPickAction pick(region);
    // Coin picks from the bottom left, so y is flipped; with height 480, y 0 becomes 479.
    pick.setPoint(SbVec2s(static_cast<short>(std::clamp(x, 0, 32767)),
                          static_cast<short>(std::clamp(height - 1 - y, 0, 32767))));
    pick.setRadius(2);
    pick.apply(RenderRoot());
    const Hit hit = Find(pick.getPickedPoint(), region);

    // While a sensor is held, it alone follows the pointer (VRML97 drag).
    SoNode* over = activeSensor_ ? (hit.sensor == activeSensor_ ? hit.sensor : nullptr)
                                 : static_cast<SoNode*>(hit.sensor);
    // isOver changes only on a change of sensor: the old one is cleared before the new one is set.
    if (over != overSensor_) {
        if (overSensor_) static_cast<SoVRMLTouchSensor*>(overSensor_)->isOver = FALSE;
        if (over) static_cast<SoVRMLTouchSensor*>(over)->isOver = TRUE;
        HoldNode(overSensor_, over);
    }
    if (over) {
        auto* sensor = static_cast<SoVRMLTouchSensor*>(over);
        sensor->hitPoint_changed = hit.point;
        sensor->hitNormal_changed = hit.normal;
    }
    // Every press records its Anchor, and a null Anchor clears the previous one.
    if (press && hit.sensor) {
        HoldNode(activeSensor_, hit.sensor);
        hit.sensor->isActive = TRUE;
    }
    if (press) HoldNode(pressedAnchor_, hit.anchor);
    std::string open;
    if (release) {
        if (activeSensor_) {
            auto* sensor = static_cast<SoVRMLTouchSensor*>(activeSensor_);
            sensor->isActive = FALSE;
            // touchTime is set only when the release is still over the held sensor, and it takes
            // the scene clock.
            if (hit.sensor == sensor) sensor->touchTime = SbTime(Time());
            HoldNode(activeSensor_, nullptr);
        }
        // A click counts only when press and release land on the same Anchor.
        if (hit.anchor && hit.anchor == pressedAnchor_) {
            // The first address that works: a viewpoint here, or a world file.
            for (int i = 0; i < hit.anchor->url.getNum(); ++i) {
                const std::string url = hit.anchor->url[i].getString();
                if (url.rfind('#', 0) == 0) {
                    // A failed bind falls through to the next address.
                    if (BindViewpointNamed(DecodeUrlEscapes(url.substr(1)))) break;
                    continue;
                }
                const std::string file = ResolveWorldUrl(url, worldFolder_, home_);
                if (file.empty()) continue;
                const std::string fragment = UrlFragment(url);
                // The fragment is kept, so "other.wrl#Top" yields the resolved file followed by
                // "#Top".
                open = fragment.empty() ? file : file + "#" + fragment;
                break;
            }
        }
        HoldNode(pressedAnchor_, nullptr);
    }
    return open;
}
