// A scene of our own, exported with plavik7 and driven by `zavo --headless`:
// the car climbs a straight road up a slope and stays on the ground.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "ground/ground_height.h"
#include "ground/ground_store.h"
#include "ground/scenery_reader.h"
#include "scene_file.h"
#include "temp_dir.h"
#include "world_test_support.h"

namespace {

const std::string kData = ZAVO_TEST_DATA_DIR;

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int RunCommand(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Rows of X, Y, Z from a run log (header up to the first CR).
std::vector<std::array<double, 3>> LoggedPositions(const std::string& path) {
    const std::string text = ReadFile(path);
    std::vector<std::array<double, 3>> rows;
    std::istringstream in(text.substr(std::min(text.size(), text.find('\r') + 1)));
    std::string line;
    while (std::getline(in, line)) {
        double t, x, y, z;
        if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &t, &x, &y, &z) == 4)
            rows.push_back({x, y, z});
    }
    return rows;
}

}  // namespace

TEST(DriveExport, CarClimbsTheExportedRoad) {
    TempDir dir;
    auto doc = std::make_unique<SceneDocument>();  // 50 x 50 grid over 200 m
    for (int i = 0; i < 50; ++i)
        for (int j = 0; j < 50; ++j) doc->height(i, j) = 0.2 * i;  // 5 % up along x
    doc->roadCount = 1;
    for (int k = 0; k <= 60; ++k) doc->roads[0][k] = {-60.0 + 2 * k, 0.0, 0.0, 0, 0};
    doc->roadPointCounts[0] = 61;
    const std::string scene = dir / "hill.pvk", world = dir / "hill.wrl", log = dir / "run.csv";
    ASSERT_TRUE(SaveSceneFile(scene, *doc));

    const std::string bin = ZAVO_BINARY_DIR;
    ASSERT_EQ(RunCommand(Quote(bin + "/scene_generator/plavik7") + " --export " + Quote(scene) +
                         " " + Quote(world) + " --library " + Quote(kData + "/library")),
              0);
    ASSERT_EQ(RunCommand("ZAVO_HOME=" + Quote(kData) + " " + Quote(bin + "/shell/zavo") +
                         " --headless --quiet --settings " + Quote(dir / "zavo.ini") + " --world " +
                         Quote(world) + " --vehicle " + Quote(kData + "/vehicles/default.def") +
                         " --duration 6 --pedal -0.7 --log " + Quote(log) + " >" +
                         Quote(dir / "out.txt") + " 2>&1"),
              0)
        << ReadFile(dir / "out.txt");

    GroundStore ground;
    ASSERT_TRUE(ReadSceneryGround(ground, world, SceneryReadOptions{}));
    const auto rows = LoggedPositions(log);
    ASSERT_GT(rows.size(), 10u);
    for (const auto& [x, y, z] : rows) {
        ASSERT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(z));
        const float g =
            GroundHeight(ground, static_cast<float>(x), static_cast<float>(y), -1000, 1000);
        EXPECT_GT(z, g - 0.2) << x << " " << y;  // not sunk into the ground
        EXPECT_LT(z, g + 2.0) << x << " " << y;  // not flying
    }
    // Model X is scene y, model Y is scene x: the car drove up the road along +Y.
    const double climbed = rows.back()[2] - rows.front()[2];
    const double along = rows.back()[1] - rows.front()[1];
    EXPECT_GT(along, 3.0);
    EXPECT_LT(std::fabs(rows.back()[0] - rows.front()[0]), 1.0);
    EXPECT_NEAR(climbed, 0.05 * along, 0.5);
}
