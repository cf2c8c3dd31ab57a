/*
 * Tests ElevationAt, GroundExtent, ElevationDumpName and WriteElevationDump against ground stores
 * built by hand or read from generated scenery text. Overlapping() stacks two squares so that one
 * query point lies inside two triangles at different heights, which fixes which triangle wins and
 * how the z0 argument limits the choice. The ElevationAt checks run with the built index and again
 * with index.built cleared, and the grid test compares the two paths over thousands of random
 * queries. The dump test writes a store to a temporary directory and reads it back through the
 * strict and the loose reader.
 */
#include "elevation/elevation.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <random>

#include "ground/ground_height.h"
#include "ground/scenery_reader.h"
#include "ground/testing/grid_world.h"

namespace {

// Two squares over [0, 10] x [0, 10] in (u, w), at heights 1 and 5, stored
// counter-clockwise as the reader stores upward faces.
GroundStore Overlapping() {
    GroundStore store;
    for (const float h : {1.0f, 5.0f}) {
        // Vertex indices of the second square start at 4, so its triangles are numbered 2 and 3
        // and lie at height 5, above triangles 0 and 1 at height 1.
        const auto base = static_cast<int32_t>(store.vertices.size());
        store.vertices.push_back({0, 0, h});
        store.vertices.push_back({10, 0, h});
        store.vertices.push_back({10, 10, h});
        store.vertices.push_back({0, 10, h});
        store.triangles.push_back({base, base + 1, base + 2});
        store.triangles.push_back({base, base + 2, base + 3});
    }
    // Built once, after both squares, so the index covers all four triangles.
    store.BuildIndex();
    return store;
}

TEST(Elevation, VisitsFromTheLastTriangleAndStopsAboveZ0) {
    GroundStore store = Overlapping();
    for (const bool indexed : {true, false}) {
        // Once cleared in the second pass, ElevationAt must answer without the index, and the
        // expectations stay the same.
        if (!indexed) store.index.built = false;
        Elevation e = ElevationAt(store, 2, 8, 3);  // in triangles 1 and 3
        EXPECT_EQ(e.z, 5.0);
        EXPECT_EQ(e.triangle, 3);
        // Neither height 1 nor 5 exceeds 6, yet z still comes from the lower square while triangle
        // reports -1.
        e = ElevationAt(store, 8, 2, 6);  // in 0 and 2, none above 6: the lowest index's
        EXPECT_EQ(e.z, 1.0);
        EXPECT_EQ(e.triangle, -1);
        e = ElevationAt(store, 8, 2, 1e10);
        EXPECT_EQ(e.z, 1.0);
        // x = 20 lies outside both squares, so no triangle contains it and z falls back to 0.
        e = ElevationAt(store, 20, 2, 0);
        EXPECT_EQ(e.z, 0.0);
        EXPECT_EQ(e.triangle, -1);
    }
}

TEST(Elevation, ExtentOfTheVertices) {
    // With no vertices the extent keeps its starting values, so min exceeds max.
    const ElevationExtent empty = GroundExtent(GroundStore{});
    EXPECT_EQ(empty.minX, 1e10);
    EXPECT_EQ(empty.maxX, -1e10);
    const ElevationExtent e = GroundExtent(Overlapping());
    EXPECT_EQ(e.minX, 0);
    EXPECT_EQ(e.maxX, 10);
    // maxZ is 10 although no height exceeds 5, so the extent's Z follows the second vertex
    // component, not the third.
    EXPECT_EQ(e.maxZ, 10);
}

TEST(Elevation, DumpNameStaysBesideTheWorld) {
    // Everything from the first dot of the file name on becomes "_dump.wrl"; dots in directory
    // parts are kept, and a name without a dot simply gets the suffix.
    EXPECT_EQ(ElevationDumpName("demo.wrl"), "demo_dump.wrl");
    EXPECT_EQ(ElevationDumpName("my.world.wrl"), "my_dump.wrl");
    EXPECT_EQ(ElevationDumpName("../worlds/demo.wrl"), "../worlds/demo_dump.wrl");
    EXPECT_EQ(ElevationDumpName("./a.b/world"), "./a.b/world_dump.wrl");
}

TEST(Elevation, DumpReadsBackIntoTheSameGround) {
    GroundStore original;
    ReadSceneryGroundText(original, GridWorldText({.points = 40, .size = 123.4, .hills = true}));
    // A transformed second face set with awkward coordinates.
    GroundStore extra;
    ReadSceneryGroundText(
        extra,
        "x Transform { translation 0.1 3.33 -7 scale 1.7 1 0.3 children [ Shape { geometry "
        "IndexedFaceSet { coord Coordinate { point [ 0 0 0, 10 1e-7 0, 0 2 10, 10 0.123456789 10, "
        "] } "
        "coordIndex [\n 0, 1, 3, -1, 0, 3, 2, -1, ] } } ] }");
    // The extra triangles index their own vertices from 0, so each index is shifted by the vertex
    // count already in original.
    const auto base = static_cast<int32_t>(original.vertices.size());
    for (const auto& v : extra.vertices) original.vertices.push_back(v);
    for (auto t : extra.triangles)
        original.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
    original.BuildIndex();

    // mkdtemp rewrites the XXXXXX in place, which is why it is given the string's own buffer.
    std::string dir = (std::filesystem::temp_directory_path() / "zavo-elevation-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string path = dir + "/world_dump.wrl";
    ASSERT_TRUE(WriteElevationDump(original, path));
    GroundStore simulator, loose;
    ASSERT_TRUE(ReadSceneryGround(simulator, path, {}));
    ASSERT_TRUE(ReadSceneryGround(loose, path, {.requireShape = false}));
    EXPECT_FALSE(WriteElevationDump(original, dir + "/missing/folder/x.wrl"));
    std::filesystem::remove_all(dir);

    // Exact equality means the dump writes every coordinate with enough digits to read back the
    // same float.
    EXPECT_EQ(simulator.vertices, original.vertices);
    EXPECT_EQ(simulator.triangles, original.triangles);
    EXPECT_EQ(loose.triangles, original.triangles);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-70, 70);
    for (int q = 0; q < 2000; ++q) {
        const float x = coordinate(random), y = coordinate(random);
        EXPECT_EQ(GroundHeight(simulator, x, y, -50, 50), GroundHeight(original, x, y, -50, 50));
        // Arguments are given as (y, x) on both sides, so each comparison queries the same point
        // in both stores.
        EXPECT_EQ(ElevationAt(loose, y, x, 1e10).z, ElevationAt(original, y, x, 1e10).z);
    }
}

TEST(Elevation, GridAnswersAsTheScanOnAGeneratedWorld) {
    GroundStore store;
    ReadSceneryGroundText(store, GridWorldText({.points = 50, .size = 200, .hills = true}),
                          {.requireShape = false});
    GroundStore scan = store;
    scan.index.built = false;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> node(-98, 98);
    std::uniform_real_distribution<double> z0(-12, 12);
    for (int q = 0; q < 4000; ++q) {
        // Odd q takes multiples of 200/98 (node 49 gives 100.0), even q multiples of 1.0317, so
        // regular and irregular positions are both tried.
        const double x = q % 2 ? node(random) * (200.0 / 98) : node(random) * 1.0317;
        const double y = node(random) * (200.0 / 98);
        const double limit = z0(random);
        const Elevation a = ElevationAt(store, x, y, limit), b = ElevationAt(scan, x, y, limit);
        // ASSERT stops at the first mismatch and prints the point that caused it.
        ASSERT_EQ(a.z, b.z) << x << ", " << y;
        ASSERT_EQ(a.triangle, b.triangle) << x << ", " << y;
    }
}

}  // namespace
