// The editor's scene operations on a loaded scene: the data's last bytes are
// a list of canvas actions (brush, road drawing with arcs, finishing,
// smoothing, hit tests, deletion, undo), the rest a scene file (an empty scene
// when it does not load). The document stays a file that loads back to the
// same bytes, its counts stay within capacity, an undo gives back the exact
// earlier document, and a scene that loaded with finite numbers keeps them.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "editor_ops.h"
#include "scene_document.h"
#include "scene_file.h"

namespace {

bool AllFinite(const SceneDocument& doc) {
    if (!std::isfinite(doc.terrainSize)) return false;
    for (int r = 0; r < kMaxRoads; ++r)
        for (int k = 0; k < std::min(doc.roadPointCounts[r], kMaxRoadPoints); ++k) {
            const RoadPoint& p = doc.roads[r][k];
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.lift)) return false;
        }
    for (int t = 0; t < doc.treeCount; ++t)
        if (!std::isfinite(doc.trees[t].x) || !std::isfinite(doc.trees[t].y)) return false;
    for (int b = 0; b < doc.buildingCount; ++b)
        if (!std::isfinite(doc.buildings[b].x) || !std::isfinite(doc.buildings[b].y) ||
            !std::isfinite(doc.buildings[b].rotation))
            return false;
    for (int i = 0; i < doc.gridCount; ++i)
        for (int j = 0; j < doc.gridCount; ++j)
            if (!std::isfinite(doc.height(i, j))) return false;
    return true;
}

struct Action {
    uint8_t kind;
    double x, y, a;
    uint8_t b;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    std::vector<Action> actions(fdp.ConsumeIntegralInRange<uint8_t>(0, 24));
    for (Action& a : actions) {
        a.kind = fdp.ConsumeIntegralInRange<uint8_t>(0, 9);
        a.x = fdp.ConsumeIntegralInRange<int16_t>(-400, 400) * 0.5;
        a.y = fdp.ConsumeIntegralInRange<int16_t>(-400, 400) * 0.5;
        a.a = fdp.ConsumeIntegralInRange<int16_t>(-200, 200) * 0.25;
        a.b = fdp.ConsumeIntegral<uint8_t>();
    }
    const std::vector<uint8_t> scene = fdp.ConsumeRemainingBytes<uint8_t>();
    // Fresh documents, as the scene file loader uses.
    auto doc = std::make_unique<SceneDocument>();
    if (!ParseSceneBytes(scene.data(), scene.size(), *doc)) doc = std::make_unique<SceneDocument>();
    const bool finite = AllFinite(*doc);

    EditorState st;
    st.editMode = kModeRoads;
    std::unique_ptr<SceneSnapshot> saved;
    std::vector<uint8_t> savedBytes;
    for (const Action& a : actions) {
        st.currentItem = a.b % 6;
        switch (a.kind) {
            case 0:  // brush
                ApplyTerrainBrush(*doc, a.x, a.y, a.a, a.b - 128.0, a.b % 7 == 0);
                break;
            case 1: {  // left press in road mode: a new road, or reopen the one hit
                if (st.roadDrawState != kRoadIdle && !SelectedRoadValid(*doc, st))
                    st.roadDrawState = kRoadIdle;
                if (st.roadDrawState == kRoadIdle) {
                    const int hit = HitTest(*doc, a.x, a.y, kModeRoads, kHitDistance);
                    if (hit < -1 || hit >= doc->roadCount) abort();
                    if (hit == -1 && doc->roadCount < kMaxRoads) {
                        st.selection = doc->roadCount;
                        doc->roads[st.selection][0] = RoadPoint{a.x, a.y, 0, st.currentItem, 0};
                        doc->roadPointCounts[st.selection] = 1;
                        st.roadDrawState = kRoadDrawing;
                    } else if (hit != -1) {
                        st.selection = hit;
                        if (doc->roadPointCounts[hit] > 0) --doc->roadPointCounts[hit];
                        st.roadDrawState = kRoadDrawing;
                    }
                    break;
                }
                [[fallthrough]];
            }
            case 2: {  // a point added to the road being drawn
                if (!SelectedRoadValid(*doc, st)) break;
                int& count = doc->roadPointCounts[st.selection];
                if (count >= 0 && count < kMaxRoadPoints)
                    doc->roads[st.selection][count++] = RoadPoint{a.x, a.y, 0, st.currentItem, 0};
                st.roadDrawState = kRoadDrawing;
                break;
            }
            case 3:  // an arc to the cursor
                if (SelectedRoadValid(*doc, st)) {
                    st.arcPointCount = 2 + a.b % 30;
                    const int count = doc->roadPointCounts[st.selection];
                    const int base =
                        st.roadDrawState == kRoadArc ? count - st.arcPointCount : count;
                    if (ComputeArc(*doc, st, base, a.x, a.y, a.b & 1)) st.roadDrawState = kRoadArc;
                }
                break;
            case 4:  // right press: the road is finished
                if (SelectedRoadValid(*doc, st)) FinishRoad(*doc, st, st.selection);
                break;
            case 5:
                if (doc->roadCount > 0) SmoothRoad(*doc, a.b % doc->roadCount);
                break;
            case 6: {  // selection and deletion in some mode
                st.editMode = a.b % kEditModeCount;
                st.roadDrawState = kRoadIdle;
                st.selection = HitTest(*doc, a.x, a.y, st.editMode, std::fabs(a.a) + 1);
                DeleteSelected(*doc, st);
                st.editMode = kModeRoads;
                st.selection = -1;
                break;
            }
            case 7:  // a snapshot for undo
                saved = std::make_unique<SceneSnapshot>(TakeSnapshot(*doc));
                savedBytes = SerializeScene(*doc);
                break;
            case 8:  // undo
                if (saved) {
                    RestoreSnapshot(*doc, *saved);
                    if (SerializeScene(*doc) != savedBytes) abort();
                    st = EditorState{};
                    st.editMode = kModeRoads;
                }
                break;
            default:
                if (doc->roadCount > 0) ResampleRoad(*doc, a.b % doc->roadCount);
                break;
        }
        if (doc->roadCount < 0 || doc->roadCount > kMaxRoads || doc->treeCount < 0 ||
            doc->treeCount > kMaxTrees || doc->buildingCount < 0 ||
            doc->buildingCount > kMaxBuildings)
            abort();
        for (int r = 0; r < kMaxRoads; ++r)
            if (doc->roadPointCounts[r] < 0 || doc->roadPointCounts[r] > kMaxRoadPoints) abort();
    }
    if (finite && !AllFinite(*doc)) abort();

    // Drawing left unfinished is not part of the file; what is stored loads back.
    const std::vector<uint8_t> bytes = SerializeScene(*doc);
    auto again = std::make_unique<SceneDocument>();
    if (!ParseSceneBytes(bytes.data(), bytes.size(), *again)) abort();
    if (SerializeScene(*again) != bytes) abort();
    return 0;
}
