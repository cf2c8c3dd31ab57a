// The bundled demo scene and its exported world: they agree with each other,
// refer only to files that ship with them, and carry what the simulator binds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "demo_scene.h"
#include "ground/ground_height.h"
#include "ground/ground_store.h"
#include "ground/road_course.h"
#include "ground/scenery_reader.h"
#include "scene_document.h"
#include "scene_file.h"
#include "view/name_index_viewer.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDemo = fs::path(ZAVO_TEST_DATA_DIR) / "demo";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The heights (VRML y) of the road strip of the road group `name`.
std::vector<double> RoadStripHeights(const std::string& world, const std::string& name) {
    std::vector<double> heights;
    const size_t def = world.find("DEF " + name + " ");
    if (def == std::string::npos) return heights;
    size_t pos = world.find("point [", def);
    const size_t end = world.find(']', pos);
    if (pos == std::string::npos || end == std::string::npos) return heights;
    std::istringstream list(world.substr(pos + 7, end - pos - 7));
    std::string triple;
    while (std::getline(list, triple, ',')) {
        double x, y, z;
        if (std::sscanf(triple.c_str(), "%lf %lf %lf", &x, &y, &z) == 3) heights.push_back(y);
    }
    return heights;
}

class DemoScene : public ::testing::Test {
  protected:
    void SetUp() override {
        doc_ = std::make_unique<SceneDocument>();
        std::string path = (kDemo / "demo.pvk").string();
        ASSERT_TRUE(LoadSceneFile(path, *doc_));
        world_ = ReadAll(kDemo / "demo.wrl");
        ASSERT_FALSE(world_.empty());
    }

    const RoadPoint& Point(int road, int k) const {
        return doc_->roads[static_cast<size_t>(road)][static_cast<size_t>(k)];
    }

    std::unique_ptr<SceneDocument> doc_;
    std::string world_;
};

TEST_F(DemoScene, HasAClosedLoopACrossingRoadTreesBuildingsAndALake) {
    EXPECT_EQ(doc_->terrainSize, 200.0);
    ASSERT_EQ(doc_->roadCount, 2);
    const int n = doc_->roadPointCounts[0];
    ASSERT_GT(n, 50);
    // Closed: the writer joins a road whose ends lie less than two road widths apart.
    EXPECT_LT(std::hypot(Point(0, n - 1).x - Point(0, 0).x, Point(0, n - 1).y - Point(0, 0).y),
              14.0);
    EXPECT_GE(doc_->treeCount, 30);
    EXPECT_GE(doc_->buildingCount, 5);

    bool lake = false;
    for (int i = 0; i < doc_->gridCount; ++i)
        for (int j = 0; j < doc_->gridCount; ++j) lake = lake || doc_->height(i, j) < -1.0;
    EXPECT_TRUE(lake);
}

// The shipped scene file is what the demo builder makes from the shipped
// library (run data/demo/rebuild.sh after changing either).
TEST_F(DemoScene, SceneFileIsWhatTheBuilderMakes) {
    SceneLibrary library;
    std::string skybox, error;
    ASSERT_EQ(
        LoadSceneLibrary((kDemo / ".." / "library" / "SceneLib.xml").string(), library, skybox),
        LibraryLoadResult::Complete);
    auto built = std::make_unique<SceneDocument>();
    ASSERT_TRUE(BuildDemoScene(*built, library, error)) << error;

    ASSERT_EQ(built->gridCount, doc_->gridCount);
    EXPECT_EQ(built->terrainSize, doc_->terrainSize);
    for (int i = 0; i < doc_->gridCount; ++i)
        for (int j = 0; j < doc_->gridCount; ++j)
            ASSERT_NEAR(built->height(i, j), doc_->height(i, j), 1e-9) << i << "," << j;
    ASSERT_EQ(built->roadCount, doc_->roadCount);
    for (int r = 0; r < doc_->roadCount; ++r) {
        ASSERT_EQ(built->roadPointCounts[r], doc_->roadPointCounts[r]);
        for (int k = 0; k < doc_->roadPointCounts[r]; ++k) {
            const RoadPoint& a = built->roads[r][k];
            const RoadPoint& b = Point(r, k);
            ASSERT_NEAR(a.x, b.x, 1e-9);
            ASSERT_NEAR(a.y, b.y, 1e-9);
            ASSERT_EQ(a.styleIndex, b.styleIndex);
        }
    }
    ASSERT_EQ(built->treeCount, doc_->treeCount);
    for (int k = 0; k < doc_->treeCount; ++k) {
        EXPECT_NEAR(built->trees[k].x, doc_->trees[k].x, 1e-9);
        EXPECT_NEAR(built->trees[k].y, doc_->trees[k].y, 1e-9);
        EXPECT_EQ(built->trees[k].kind, doc_->trees[k].kind);
    }
    ASSERT_EQ(built->buildingCount, doc_->buildingCount);
    for (int k = 0; k < doc_->buildingCount; ++k) {
        EXPECT_NEAR(built->buildings[k].x, doc_->buildings[k].x, 1e-9);
        EXPECT_NEAR(built->buildings[k].y, doc_->buildings[k].y, 1e-9);
        EXPECT_NEAR(built->buildings[k].rotation, doc_->buildings[k].rotation, 1e-9);
        EXPECT_EQ(built->buildings[k].modelIndex, doc_->buildings[k].modelIndex);
    }
}

TEST_F(DemoScene, ExportedWorldMatchesTheSceneFile) {
    // Start pose from the loop's first two points, as the writer puts it.
    const RoadPoint& p0 = Point(0, 0);
    const RoadPoint& p1 = Point(0, 1);
    const size_t at = world_.find("# Start:");
    ASSERT_NE(at, std::string::npos);
    float x = 0, y = 0, yaw = 0;
    ASSERT_EQ(std::sscanf(world_.c_str() + at + 8, "%f %f %f", &x, &y, &yaw), 3);
    EXPECT_NEAR(x, p1.y, 1e-4);
    EXPECT_NEAR(y, p1.x, 1e-4);
    EXPECT_NEAR(yaw, 90 - std::atan2(p1.y - p0.y, p1.x - p0.x) * 57.29577951308232, 1e-4);

    // The loop lies on the ground; the second road is lifted over it where they cross.
    std::vector<double> loop = RoadStripHeights(world_, "ROAD_A");
    std::vector<double> lane = RoadStripHeights(world_, "ROAD_B");
    ASSERT_GT(loop.size(), 100u);
    ASSERT_GT(lane.size(), 20u);
    for (size_t k = 0; k < loop.size(); ++k) {
        const RoadPoint& p = Point(0, static_cast<int>(k / 2) % doc_->roadPointCounts[0]);
        EXPECT_NEAR(loop[k], TerrainHeightAt(*doc_, p.x, p.y, true) + 0.5, 0.06) << k;
    }
    double highest = 0;
    for (size_t k = 0; k < lane.size(); ++k) {
        const RoadPoint& p = Point(1, static_cast<int>(k / 2));
        highest = std::max(highest, lane[k] - TerrainHeightAt(*doc_, p.x, p.y, true));
    }
    EXPECT_NEAR(highest, 8.5, 0.1);
}

// What the simulator reads from the world: the ground carries the car at the
// start pose and all along the loop, and the start lies in the road's middle.
TEST_F(DemoScene, GroundAndRoadCourseCarryTheCarFromTheStartPose) {
    const std::string path = (kDemo / "demo.wrl").string();
    GroundStore ground;
    ASSERT_TRUE(ReadSceneryGround(ground, path, SceneryReadOptions{}));
    EXPECT_LT(ground.vertices.size(), 20000u);  // the simulator's capacity
    EXPECT_LT(ground.triangles.size(), 20000u);

    RoadCourse road;
    StartPose start;
    ASSERT_TRUE(ReadRoadCourse(road, path, start));
    const int n = doc_->roadPointCounts[0];
    EXPECT_EQ(road.Count(), 2u * static_cast<size_t>(n + 1));  // closed: one more section
    const RoadPoint& p1 = Point(0, 1);
    EXPECT_NEAR(start.x, p1.y, 1e-4);
    EXPECT_NEAR(start.y, p1.x, 1e-4);

    // Placement asks with a wide window: the first face under the point is the road.
    const double surface = TerrainHeightAt(*doc_, p1.x, p1.y, true) + 0.5;
    EXPECT_NEAR(GroundHeight(ground, start.x, start.y, -1000, 1000), surface, 0.1);

    // The four wheels (axles 1.225 m from the origin, track 1.62 m) stand on the road.
    for (float ax : {1.225f, -1.225f}) {
        for (float ay : {0.81f, -0.81f}) {
            const float x = start.x + ax * std::cos(start.yaw) - ay * std::sin(start.yaw);
            const float y = start.y + ax * std::sin(start.yaw) + ay * std::cos(start.yaw);
            EXPECT_NEAR(GroundHeight(ground, x, y, surface - 2, surface + 2), surface, 0.3);
        }
    }

    // No holes along the loop: every centre-line point finds the road surface.
    for (int k = 0; k < n; ++k) {
        const RoadPoint& p = Point(0, k);
        const double h = TerrainHeightAt(*doc_, p.x, p.y, true) + 0.5;
        EXPECT_NEAR(GroundHeight(ground, static_cast<float>(p.y), static_cast<float>(p.x),
                                 static_cast<float>(h - 2), static_cast<float>(h + 2)),
                    h, 0.15)
            << "loop point " << k;
    }

    float lateral = 99, heading = 99;
    ASSERT_TRUE(RoadRelativeMeasures(road, start.x, start.y, static_cast<float>(surface), lateral,
                                     heading));
    EXPECT_LT(std::fabs(lateral), 0.5);
}

TEST_F(DemoScene, WorldRefersOnlyToShippedFilesByRelativeAddress) {
    int checked = 0;
    for (size_t q = world_.find('"'); q != std::string::npos; q = world_.find('"', q + 1)) {
        const size_t close = world_.find('"', q + 1);
        if (close == std::string::npos) break;
        const std::string text = world_.substr(q + 1, close - q - 1);
        q = close;
        const std::string ext = fs::path(text).extension().string();
        if (ext != ".wrl" && ext != ".jpg" && ext != ".gif" && ext != ".png") continue;
        EXPECT_EQ(text.rfind("../library/", 0), 0u) << text;
        EXPECT_TRUE(fs::is_regular_file(kDemo / text)) << text;
        ++checked;
    }
    EXPECT_GT(checked, 20);
}

// The simulator's scene view binds these through the viewer; the headless
// viewer must find them as well.
TEST(DemoWorld, CarriesTheNodesTheSimulatorBinds) {
    NameIndexViewer viewer;
    bool loaded = false;
    viewer.SetWorldLoadedHandler([&](bool ok) { loaded = ok; });
    viewer.LoadWorld((kDemo / "demo.wrl").string());
    ASSERT_TRUE(viewer.Pump());
    ASSERT_TRUE(loaded) << viewer.LoadError();

    ViewNodePtr car = viewer.FindNode("CAR0");
    ASSERT_NE(car, nullptr);
    EXPECT_TRUE(car->SetSFVec3f("carPos", 1, 2, 3));
    EXPECT_TRUE(car->SetSFRotation("carRot", 0, 1, 0, 0.5f));
    for (const char* wheel : {"RF", "LF", "RR", "LR"}) {
        EXPECT_TRUE(car->SetSFVec3f(std::string(wheel) + "Pos", 0, 0.1f, 0)) << wheel;
        EXPECT_TRUE(car->SetSFRotation(std::string(wheel) + "Rot", 0, 0, 1, 0.2f)) << wheel;
    }
    EXPECT_TRUE(car->SetSFBool("DriverView", true));
    float scale = 0;
    EXPECT_TRUE(car->GetSFFloat("Scale", scale));
    EXPECT_EQ(scale, 1.0f);
    EXPECT_NE(viewer.FindNode("CAR1"), nullptr);

    ViewNodePtr vehicle = viewer.FindNode("Vehicle");
    ASSERT_NE(vehicle, nullptr);
    EXPECT_TRUE(vehicle->SetSFInt32("whichChoice", 1));
    EXPECT_TRUE(viewer.BindViewpoint("Chase_View"));
    for (const char* name : {"SCENE", "ZAVOFog", "Sun1", "Sun2", "Traffic0", "Cone0", "Traffic0CAR",
                             "TrafficCone0", "ZAVO_SCRIPT", "Vehicles"})
        EXPECT_NE(viewer.FindNode(name), nullptr) << name;
}

}  // namespace
