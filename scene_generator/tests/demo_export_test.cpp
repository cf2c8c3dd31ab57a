// The bundled demo scene exported afresh with the bundled library: the world
// is the one shipped (apart from its date), and the simulator's ground and
// road readers find the start pose on the road with ground under it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "ground/ground_height.h"
#include "ground/ground_store.h"
#include "ground/road_course.h"
#include "ground/scenery_reader.h"
#include "scene_file.h"
#include "temp_dir.h"
#include "world_writer.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = ZAVO_TEST_DATA_DIR;

// Runs the export the way data/demo/rebuild.sh does: from the demo folder, with
// the library addressed as "../library/".
std::string ExportDemo(const std::string& out, SceneDocument& doc) {
    std::string scene = (kData / "demo/demo.pvk").string();
    if (!LoadSceneFile(scene, doc)) return "cannot load " + scene;
    WorldSources src;
    if (LoadSceneLibrary((kData / "library/SceneLib.xml").string(), src.library, src.skyboxName) !=
        LibraryLoadResult::Complete)
        return "cannot read the library";
    src.libraryFolder = "../library/";
    const fs::path previous = fs::current_path();
    fs::current_path(kData / "demo");
    const bool written = WriteWorld(out, WorldForm::Export, doc, src);
    fs::current_path(previous);
    return written ? "" : "cannot write " + out;
}

std::string WithoutDate(std::string world) {
    const size_t at = world.find("Produced by Plavik(T) on ");
    const size_t end = world.find('"', at);
    if (at != std::string::npos && end != std::string::npos) world.erase(at, end - at);
    return world;
}

}  // namespace

TEST(DemoExport, FreshExportIsTheShippedWorldAndCarriesTheCar) {
    if (!fs::exists(kData / "demo/demo.pvk")) GTEST_SKIP() << "no demo scene";
    TempDir dir;
    const std::string world = dir / "demo.wrl";
    auto doc = std::make_unique<SceneDocument>();
    ASSERT_EQ(ExportDemo(world, *doc), "");
    EXPECT_EQ(WithoutDate(ReadFile(world)),
              WithoutDate(ReadFile((kData / "demo/demo.wrl").string())))
        << "the writer's output changed: rebuild data/demo with data/demo/rebuild.sh";

    GroundStore ground;
    ASSERT_TRUE(ReadSceneryGround(ground, world, SceneryReadOptions{}));
    RoadCourse road;
    StartPose start;
    ASSERT_TRUE(ReadRoadCourse(road, world, start));
    ASSERT_GE(road.Count(), 4u);

    // Start pose: the second point of the first road, heading along it.
    const RoadPoint& p0 = doc->roads[0][0];
    const RoadPoint& p1 = doc->roads[0][1];
    EXPECT_NEAR(start.x, p1.y, 1e-4);
    EXPECT_NEAR(start.y, p1.x, 1e-4);

    // The road surface is under the start, and on both sides of the car.
    const double surface = TerrainHeightAt(*doc, p1.x, p1.y, true) + 0.5 + p1.lift;
    EXPECT_NEAR(GroundHeight(ground, start.x, start.y, -1000, 1000), surface, 0.1);
    const double along = std::atan2(p1.y - p0.y, p1.x - p0.x);  // scene frame
    for (double side : {-1.0, 1.0}) {
        const double sx = p1.x - side * 1.0 * std::sin(along),
                     sy = p1.y + side * 1.0 * std::cos(along);
        EXPECT_NEAR(GroundHeight(ground, static_cast<float>(sy), static_cast<float>(sx),
                                 surface - 2, surface + 2),
                    surface, 0.3);
    }

    // The simulator measures the start as on the road, heading along it.
    float lateral = 99, heading = 99;
    ASSERT_TRUE(RoadRelativeMeasures(road, start.x, start.y, static_cast<float>(surface), lateral,
                                     heading));
    EXPECT_LT(std::fabs(lateral), 0.5f);
}
