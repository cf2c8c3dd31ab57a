/*
 * Unit tests of the editor operations, run straight on a SceneDocument and an EditorState without
 * widgets. They cover road resampling, finishing, smoothing and deleting, the terrain brush, hit
 * testing, the recent file list, save-path and dialog-field rules, undo snapshots and the canvas
 * coordinate mapping. SetRoad writes roads into fixed slots. A slot counts as a finished road only
 * when its index is below roadCount, and SetRoad leaves roadCount for each test to set.
 */
#include "editor_ops.h"

#include <gtest/gtest.h>

#include <cmath>

#include "field_parse.h"

namespace {

// Each point is reset to a default RoadPoint before x and y are set, and the slot's point count is
// set to match. roadCount is left to the caller.
void SetRoad(SceneDocument& doc, int slot, const std::vector<std::pair<double, double>>& points) {
    for (size_t k = 0; k < points.size(); ++k) {
        doc.roads[slot][k] = RoadPoint{};
        doc.roads[slot][k].x = points[k].first;
        doc.roads[slot][k].y = points[k].second;
    }
    doc.roadPointCounts[slot] = static_cast<int32_t>(points.size());
}

std::vector<std::pair<double, double>> StraightRoad() {
    std::vector<std::pair<double, double>> points;
    // Eleven points 4 m apart on y 0, running from x 0 to x 40.
    for (int k = 0; k <= 10; ++k) points.emplace_back(4.0 * k, 0.0);
    return points;
}

TEST(RoadOperations, StraightRoadIsResampledTwoMetresApartThenThinnedByTheSpacingPass) {
    SceneDocument doc;
    SetRoad(doc, 0, StraightRoad());
    ResampleRoad(doc, 0);
    // 40 m at 2 m spacing gives 0, 2, …, 36 for the first 19 points, then the exact end point 40
    // as the 20th.
    ASSERT_EQ(doc.roadPointCounts[0], 20);
    for (int k = 0; k < 19; ++k) EXPECT_NEAR(doc.roads[0][k].x, 2.0 * k, 1e-9) << k;
    EXPECT_DOUBLE_EQ(doc.roads[0][19].x, 40.0);

    SceneDocument finished;
    EditorState state;
    state.roadDrawState = kRoadRubberBand;
    SetRoad(finished, 0, StraightRoad());
    FinishRoad(finished, state, 0);
    EXPECT_EQ(finished.roadCount, 1);
    EXPECT_EQ(state.roadDrawState, kRoadIdle);
    ASSERT_EQ(finished.roadPointCounts[0], 11);
    // Finishing ends with 11 points and pulls the ends inward to about 0.42 and 39.1, so it does
    // more than the resample alone.
    EXPECT_NEAR(finished.roads[0][0].x, 0.42, 0.01);
    EXPECT_NEAR(finished.roads[0][10].x, 39.1, 0.05);
    for (int k = 1; k < 10; ++k) {
        const double gap = finished.roads[0][k].x - finished.roads[0][k - 1].x;
        EXPECT_GT(gap, 3.5) << k;  // a point that moved into a freed slot is not examined again
        EXPECT_LT(gap, 4.5) << k;
    }
}

TEST(RoadOperations, SmoothingWeightsForwardThenBackward) {
    SceneDocument doc;
    SetRoad(doc, 2, {{0, 0}, {10, 0}});
    // The expected values fit a forward pass that makes the second point 0.8·10 + 0.2·0 = 8. A
    // backward pass then makes the first point 0.8·0 + 0.2·8 = 1.6, using the already updated 8.
    SmoothRoad(doc, 2);
    EXPECT_DOUBLE_EQ(doc.roads[2][1].x, 8.0);
    EXPECT_NEAR(doc.roads[2][0].x, 1.6, 1e-12);
}

TEST(RoadOperations, ShortRoadIsDroppedAndLoopIsClosed) {
    SceneDocument doc;
    EditorState state;
    SetRoad(doc, 0, {{0, 0}, {1, 1}});
    // Two points about 1.4 m apart are too short for a road: the slot is emptied and roadCount
    // does not grow.
    FinishRoad(doc, state, 0);
    EXPECT_EQ(doc.roadPointCounts[0], 0);
    EXPECT_EQ(doc.roadCount, 0);

    // A square of side 40 whose end comes back to 3 m from its start.
    SetRoad(doc, 0,
            {{0, 0}, {20, 0}, {40, 0}, {40, 20}, {40, 40}, {20, 40}, {0, 40}, {0, 20}, {0, 3}});
    FinishRoad(doc, state, 0);
    EXPECT_EQ(doc.roadCount, 1);
    const int n = doc.roadPointCounts[0];
    ASSERT_GT(n, 10);
    // The loop is closed by making the last point exactly equal to the first.
    EXPECT_EQ(doc.roads[0][n - 1].x, doc.roads[0][0].x);
    EXPECT_EQ(doc.roads[0][n - 1].y, doc.roads[0][0].y);

    // Editing the finished road keeps its number.
    FinishRoad(doc, state, 0);
    EXPECT_EQ(doc.roadCount, 1);
}

TEST(TerrainBrush, RaiseAtCentreAndFlattenWithinRadius) {
    SceneDocument doc;  // 50 x 50 over 200 m: grid point (25, 25) is the centre
    ApplyTerrainBrush(doc, 0.0, 0.0, 3.0, 5.0, false);
    // At the centre the distance term is zero, so strength 5 raises the point by 5 / (e^0 + 1) =
    // 2.5.
    EXPECT_DOUBLE_EQ(doc.height(25, 25), 2.5);
    EXPECT_LT(doc.height(26, 25), 2.5);
    EXPECT_GT(doc.height(26, 25), 0.0);

    for (int i = 0; i < 50; ++i)
        for (int j = 0; j < 50; ++j) doc.height(i, j) = 1.0;
    // This call flattens. The strength of 123 has no effect on the expected heights.
    ApplyTerrainBrush(doc, 0.0, 0.0, 3.0, 123.0, true);
    // Cells are 4 m apart: 16 m (4 cells) lies inside 10*sqrt(3) = 17.32 m, 20 m outside.
    EXPECT_EQ(doc.height(29, 25), 0.0);
    EXPECT_EQ(doc.height(21, 25), 0.0);
    EXPECT_EQ(doc.height(30, 25), 1.0);
    EXPECT_EQ(doc.height(28, 28), 0.0);  // 16.97 m
    EXPECT_EQ(doc.height(29, 28), 1.0);  // 20 m
}

TEST(HitTesting, HighestIndexWinsAndDistanceIsStrict) {
    SceneDocument doc;
    doc.treeCount = 3;
    doc.trees[0].x = 0;
    doc.trees[1].x = 1;
    doc.trees[2].x = 50;
    // Trees 0 and 1 are both 0.5 m away, and the higher index wins the tie.
    EXPECT_EQ(HitTest(doc, 0.5, 0, kModeTrees, 5.0), 1);
    EXPECT_EQ(HitTest(doc, 55, 0, kModeTrees, 5.0), -1);  // exactly 5 m is not closer
    EXPECT_EQ(HitTest(doc, 54.9, 0, kModeTrees, 5.0), 2);
    EXPECT_EQ(HitTest(doc, 0, 0, kModeTerrain, 5.0), -1);
    SetRoad(doc, 0, {{0, 0}, {10, 0}});
    SetRoad(doc, 1, {{10, 2}, {20, 2}});
    SetRoad(doc, 2, {{10, 1}, {20, 1}});  // not finished: never hit
    doc.roadCount = 2;
    // Road 2 passes through the point itself but lies past roadCount. Roads 0 and 1 are each 1 m
    // away, and the higher index, 1, wins.
    EXPECT_EQ(HitTest(doc, 10, 1, kModeRoads, 5.0), 1);
    EXPECT_EQ(HitTest(doc, 0, 3, kModeRoads, 5.0), 0);
}

TEST(Deleting, LaterObjectsMoveDownAndRoadSlotIsEmptied) {
    SceneDocument doc;
    EditorState state;
    SetRoad(doc, 0, {{0, 0}, {1, 0}});
    SetRoad(doc, 1, {{5, 5}, {6, 5}, {7, 5}});
    SetRoad(doc, 2, {{9, 9}});  // being drawn
    doc.roadCount = 2;
    state.editMode = kModeRoads;
    state.selection = 0;
    ASSERT_TRUE(DeleteSelected(doc, state));
    EXPECT_EQ(doc.roadCount, 1);
    // Road 1 moved down into slot 0 with its three points and slot 1 was emptied. Slot 2, the road
    // still being drawn, is untouched.
    EXPECT_EQ(doc.roadPointCounts[0], 3);
    EXPECT_EQ(doc.roads[0][0].x, 5);
    EXPECT_EQ(doc.roadPointCounts[1], 0);
    EXPECT_EQ(doc.roadPointCounts[2], 1);

    state.editMode = kModeBuildings;
    doc.buildingCount = 2;
    doc.buildings[1].x = 42;
    // The selection is still 0, so building 0 is removed and building 1 (x 42) moves down into its
    // place.
    ASSERT_TRUE(DeleteSelected(doc, state));
    EXPECT_EQ(doc.buildingCount, 1);
    EXPECT_EQ(doc.buildings[0].x, 42);
    state.selection = 5;
    // DeleteSelected refuses both an out-of-range selection and Terrain mode, and returns false.
    EXPECT_FALSE(DeleteSelected(doc, state));
    state.editMode = kModeTerrain;
    state.selection = 0;
    EXPECT_FALSE(DeleteSelected(doc, state));
}

TEST(RecentFiles, PushMovesAnExistingEntryToTheFrontOrDropsTheOldest) {
    RecentFileList list;
    for (int k = 0; k < 10; ++k) list[k] = "f" + std::to_string(k);
    PushRecentFile(list, "f4");
    // A repeated entry jumps to the front while the others keep their order. A new entry pushes f9
    // off the end of the ten slots.
    EXPECT_EQ(list, (RecentFileList{"f4", "f0", "f1", "f2", "f3", "f5", "f6", "f7", "f8", "f9"}));
    PushRecentFile(list, "new");
    EXPECT_EQ(list, (RecentFileList{"new", "f4", "f0", "f1", "f2", "f3", "f5", "f6", "f7", "f8"}));
    RecentFileList empty;
    PushRecentFile(empty, "a");
    PushRecentFile(empty, "b");
    PushRecentFile(empty, "a");
    EXPECT_EQ(empty[0], "a");
    EXPECT_EQ(empty[1], "b");
    EXPECT_EQ(empty[2], "");
}

TEST(SavePaths, ExtensionRules) {
    const struct {
        const char* chosen;
        const char* world;
        const char* sceneWithFilter;
    } cases[] = {
        {"C:/a/scene.pvk", "C:/a/scene.wrl", "C:/a/scene.pvk"},
        {"C:/a/scene", "C:/a/scene.wrl", "C:/a/scene.pvk"},
        {"/home/u.v/scene", "/home/u.v/scene.wrl", "/home/u.v/scene.pvk"},
        {"/tmp/x.wrl", "/tmp/x.wrl", "/tmp/x.wrl"},
        {"/tmp/a.pvk.d/b", "/tmp/a.pvk.d/b.wrl", "/tmp/a.pvk.d/b.pvk"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorldPathFor(c.chosen), c.world) << c.chosen;
        EXPECT_EQ(ScenePathFor(c.chosen, true), c.sceneWithFilter) << c.chosen;
        EXPECT_EQ(ScenePathFor(c.chosen, false), c.chosen) << c.chosen;
    }
    EXPECT_EQ(FileTitleOf("/a/b/c.pvk"), "c.pvk");
    // Both slash kinds separate folders, so the title is the last part either way.
    EXPECT_EQ(FileTitleOf("C:\\a\\c.pvk"), "c.pvk");
}

TEST(DialogFields, NumbersAndFolders) {
    EXPECT_EQ(ScanFloat("12.5 m"), 12.5f);
    EXPECT_EQ(ScanFloat("  -3"), -3.0f);
    EXPECT_EQ(ScanFloat("+2e1"), 20.0f);
    EXPECT_FALSE(ScanFloat("abc"));
    EXPECT_FALSE(ScanFloat(""));
    EXPECT_FALSE(ScanFloat("inf"));
    EXPECT_FALSE(ScanFloat("1e99"));
    // 98 spaces plus the digit make 99 characters, the most that is read. One more space pushes
    // the digit past that limit.
    EXPECT_EQ(ScanFloat(std::string(98, ' ') + "7"), 7.0f);
    EXPECT_FALSE(ScanFloat(std::string(99, ' ') + "7"));  // beyond the characters read
    EXPECT_EQ(ScanUnsigned("100x"), 100ul);
    EXPECT_FALSE(ScanUnsigned("x1"));
    EXPECT_EQ(NormaliseFolder("C:\\data\\lib"), "C:/data/lib/");
    EXPECT_EQ(NormaliseFolder("/srv/lib/"), "/srv/lib/");
    // Backslashes become slashes, exactly one trailing slash is kept, and the result is capped at
    // 200 characters.
    EXPECT_EQ(NormaliseFolder(std::string(300, 'a')).size(), 200u);
}

TEST(UndoSnapshots, RestoreBringsBackTheSceneWithoutTheCapacity) {
    SceneDocument doc;
    SetRoad(doc, 0, StraightRoad());
    doc.roadCount = 1;
    doc.treeCount = 1;
    doc.trees[0].x = 7;
    doc.height(3, 4) = 9.5;
    const SceneSnapshot snapshot = TakeSnapshot(doc);
    // The snapshot stores only the 11 points in use on road 0, not the slot's full capacity.
    EXPECT_EQ(snapshot.roads[0].size(), 11u);
    doc.roadCount = 0;
    doc.roadPointCounts[0] = 0;
    doc.roads[0][5].x = -1;
    doc.treeCount = 0;
    doc.height(3, 4) = 0;
    RestoreSnapshot(doc, snapshot);
    EXPECT_EQ(doc.roadCount, 1);
    EXPECT_EQ(doc.roadPointCounts[0], 11);
    EXPECT_EQ(doc.roads[0][5].x, 20);
    EXPECT_EQ(doc.treeCount, 1);
    EXPECT_EQ(doc.height(3, 4), 9.5);
}

}  // namespace

TEST(CanvasMapping, SceneAndPixelAgreeAndFarPointsStayInRange) {
    // A 1000 × 900 widget showing 50 cells over 200 m.
    const CanvasLayout l = ComputeCanvasLayout(1000, 900, 50, 200.0);
    int px = 0, py = 0;
    l.ToPixel(-100.0, -100.0, px, py);  // the terrain's corner
    EXPECT_EQ(px, l.x0);
    EXPECT_EQ(py, l.y0);
    double x = 0, y = 0;
    l.ToScene(px, py, x, y);
    EXPECT_NEAR(x, -100.0, 1e-9);
    EXPECT_NEAR(y, -100.0, 1e-9);
    l.ToPixel(1e300, -1e300, px, py);
    // Far points are clamped to ±1,000,000 pixels. Scene y and pixel y grow in the same direction.
    EXPECT_EQ(px, 1000000);
    EXPECT_EQ(py, -1000000);
}
