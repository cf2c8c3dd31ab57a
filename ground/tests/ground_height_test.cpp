/*
 * Tests the ground height queries on small hand-built stores and on random and generated worlds.
 * The Height helper runs every query through both the grid and the linear scan and demands
 * identical bits, so each hand-built case also checks the grid against the scan. Store gives each
 * triangle its own three vertices and builds the index. Tests that edit a store afterwards
 * exercise the stale-index fallback.
 */
#include "ground/ground_height.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "ground/scenery_reader.h"
#include "ground/testing/grid_world.h"

namespace {

// A store from triangles given as three (u, w, h) corners each, in stored order.
GroundStore Store(std::initializer_list<std::array<std::array<float, 3>, 3>> triangles) {
    // Each triangle gets three fresh vertices, so no vertex is shared, and the index is built at
    // the end.
    GroundStore store;
    for (const auto& t : triangles) {
        const auto base = static_cast<int32_t>(store.vertices.size());
        for (const auto& v : t) store.vertices.push_back(v);
        store.triangles.push_back({base, base + 1, base + 2});
    }
    store.BuildIndex();
    return store;
}

// Counter-clockwise in (u, w): the orientation of an upward face in the store.
std::array<std::array<float, 3>, 3> Flat(float h, float size = 10) {
    // Covers u + w ≤ size at a constant height; the corner order is counter-clockwise in (u, w).
    return {{{0, 0, h}, {size, 0, h}, {0, size, h}}};
}

// Both queries, which must agree bit for bit.
float Height(const GroundStore& store, float x, float y, float lower, float upper) {
    const float indexed = GroundHeight(store, x, y, lower, upper);
    const float linear = GroundHeightLinear(store, x, y, lower, upper);
    // Comparing bits rather than floats also tells +0 from -0 and compares NaN payloads, which
    // equality would not.
    EXPECT_EQ(std::bit_cast<uint32_t>(indexed), std::bit_cast<uint32_t>(linear))
        << "at " << x << ", " << y << " in (" << lower << ", " << upper << ")";
    return indexed;
}

TEST(GroundHeight, EmptyStoreAnswersZero) {
    // Never built, so the scan answers; after BuildIndex, a 1 by 1 grid with no entries answers.
    GroundStore store;
    EXPECT_EQ(Height(store, 1, 2, -1000, 1000), 0.0f);
    store.BuildIndex();
    EXPECT_EQ(Height(store, 1, 2, -1000, 1000), 0.0f);
}

TEST(GroundHeight, InterpolatesThePlaneOfTheTriangle) {
    // h = 1 + 0.1 u + 0.2 w at corners (0,0), (10,0), (0,10).
    const GroundStore store = Store({{{{0, 0, 1}, {10, 0, 2}, {0, 10, 3}}}});
    // x is w = 2 and y is u = 3, so 1 + 0.1 · 3 + 0.2 · 2 = 1.7.
    EXPECT_FLOAT_EQ(Height(store, /*x=w*/ 2, /*y=u*/ 3, -10, 10), 1 + 0.3f + 0.4f);
    EXPECT_FLOAT_EQ(Height(store, 0, 0, -10, 10), 1.0f);
    // u + w = 12 lies beyond the hypotenuse u + w = 10.
    EXPECT_EQ(Height(store, 6, 6, -10, 10), 0.0f);  // beyond the hypotenuse
}

TEST(GroundHeight, BoundsChooseBetweenOverlappingTriangles) {
    for (const bool roadFirst : {true, false}) {
        const GroundStore store = roadFirst ? Store({Flat(0), Flat(5)}) : Store({Flat(5), Flat(0)});
        // Only 0 lies inside (-2, 2) and only 5 inside (3, 7), whichever triangle comes first.
        EXPECT_EQ(Height(store, 2, 2, -2, 2), 0.0f) << roadFirst;
        EXPECT_EQ(Height(store, 2, 2, 3, 7), 5.0f) << roadFirst;
        // Neither inside the bounds: the last containing triangle's height.
        EXPECT_EQ(Height(store, 2, 2, 10, 20), roadFirst ? 5.0f : 0.0f);
    }
}

TEST(GroundHeight, OnlyCounterClockwiseTrianglesAreFound) {
    // The same corners in clockwise order are expected to contain no point.
    const GroundStore down = Store({{{{0, 0, 4}, {0, 10, 4}, {10, 0, 4}}}});
    EXPECT_EQ(Height(down, 2, 2, -10, 10), 0.0f);
    // The fallback is 3, not 4, because only the counter-clockwise triangle counts as containing
    // the point.
    const GroundStore both = Store({Flat(3), {{{0, 0, 4}, {0, 10, 4}, {10, 0, 4}}}});
    EXPECT_EQ(Height(both, 2, 2, 10, 20), 3.0f);
}

TEST(GroundHeight, SharedEdgeBelongsToBothTriangles) {
    // Two triangles of one square share the diagonal from (0,0) to (10,10).
    const GroundStore store =
        Store({{{{0, 0, 1}, {10, 0, 1}, {10, 10, 1}}}, {{{0, 0, 2}, {10, 10, 2}, {0, 10, 2}}}});
    // On the shared diagonal the first triangle's height 1 wins when it is inside the bounds; with
    // bounds (1.5, 3) only the second's 2 qualifies.
    EXPECT_EQ(Height(store, 5, 5, 0, 3), 1.0f);
    EXPECT_EQ(Height(store, 5, 5, 1.5f, 3), 2.0f);
    EXPECT_EQ(Height(store, 10, 10, 1.5f, 3), 2.0f);  // shared vertex
    EXPECT_EQ(Height(store, 0, 10, 0, 3), 1.0f);      // corner (10, 0) of the first
}

TEST(GroundHeight, DegenerateAndBrokenTrianglesNeverContainAPoint) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    GroundStore store = Store({
        {{{0, 0, 0}, {10, 0, 0}, {10, 0, 5}}},     // wall: no area seen from above
        {{{0, 0, 0}, {10, 0, 0}, {5, 0, 0}}},      // collinear corners
        {{{0, 0, 0}, {10, 0, 0}, {5, 1e-5f, 0}}},  // sliver too thin to interpolate
        {{{0, 0, nan}, {10, 0, 0}, {0, 10, 0}}},   // broken height
        {{{0, 0, 0}, {inf, 0, 0}, {0, 10, 0}}},    // broken corner
    });
    // These two triangles are dropped from the grid by the index range check and must contain
    // nothing in the scan as well.
    store.triangles.push_back({0, 1, 1000});  // index past the vertices
    store.triangles.push_back({-5, 1, 2});
    store.BuildIndex();
    // The queries run along and just off the w = 0 edge, where every degenerate triangle lies.
    for (const float y : {0.0f, 2.0f, 5.0f, 9.0f})
        for (const float x : {0.0f, 1e-6f, 1.0f})
            EXPECT_EQ(Height(store, x, y, -100, 100), 0.0f) << x << ", " << y;
}

TEST(GroundHeight, NonFiniteQueriesFindNothing) {
    // One very large triangle, so every finite query point lies inside it.
    const GroundStore store = Store({Flat(3, 1e6f)});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float v : {nan, inf, -inf}) {
        EXPECT_EQ(Height(store, v, 1, -10, 10), 0.0f);
        EXPECT_EQ(Height(store, 1, v, -10, 10), 0.0f);
    }
    // NaN bounds fail both strict comparisons, so no height wins and the fallback 3 is returned.
    EXPECT_EQ(Height(store, 1, 1, nan, nan), 3.0f);
}

TEST(GroundHeight, StaleIndexFallsBackToTheScan) {
    // The triangle added after BuildIndex makes IndexCurrent false, so the scan finds the height 7
    // that the old grid would not list.
    GroundStore store = Store({Flat(1)});
    store.vertices.push_back({0, 0, 7});
    store.vertices.push_back({10, 0, 7});
    store.vertices.push_back({0, 10, 7});
    store.triangles.push_back({3, 4, 5});
    EXPECT_FLOAT_EQ(GroundHeight(store, 1, 1, 5, 10), 7.0f);
}

// Random worlds of overlapping triangles on a coarse lattice, so that queries
// often hit shared edges, vertices and bounding-box borders exactly.
GroundStore RandomWorld(std::mt19937& random, int triangles, float spread) {
    // Triangle anchors fall on multiples of spread / 8 between -spread and spread.
    std::uniform_int_distribution<int> lattice(-8, 8);
    std::uniform_real_distribution<float> height(-5, 5);
    std::uniform_real_distribution<float> jitter(-1, 1);
    GroundStore store;
    for (int t = 0; t < triangles; ++t) {
        // Two triangles in three have corners at offsets of 0, size / 2 or size from the anchor;
        // every third is jittered freely.
        const bool onLattice = t % 3 != 0;
        const float cu = spread * lattice(random) / 8, cw = spread * lattice(random) / 8;
        // The triangle size is one to four eighths of spread.
        const float size = spread / 8 * (1 + random() % 4);
        for (int k = 0; k < 3; ++k) {
            float u = cu + (onLattice ? size * (random() % 3) / 2 : size * jitter(random));
            float w = cw + (onLattice ? size * (random() % 3) / 2 : size * jitter(random));
            store.vertices.push_back({u, w, height(random)});
        }
        const auto base = static_cast<int32_t>(3 * t);
        store.triangles.push_back({base, base + 1, base + 2});
    }
    // Share some vertices between triangles.
    for (int t = 1; t < triangles; t += 4) store.triangles[t][0] = store.triangles[t - 1][2];
    // The reused vertex leaves vertex 3t of each such triangle unused, which the index has to
    // tolerate.
    store.BuildIndex();
    return store;
}

TEST(GroundHeight, GridAnswersExactlyAsTheScan) {
    std::mt19937 random(12345);
    long found = 0;
    for (int world = 0; world < 40; ++world) {
        // Alternates between a large and a tiny scale, so float rounding is exercised at both.
        const float spread = world % 2 ? 100.0f : 0.37f;
        const GroundStore store = RandomWorld(random, 5 + world * 15, spread);
        std::uniform_int_distribution<int> lattice(-20, 20);
        std::uniform_real_distribution<float> free(-1.3f * spread, 1.3f * spread);
        std::uniform_real_distribution<float> bound(-6, 6);
        for (int q = 0; q < 2000; ++q) {
            float x, y;
            if (q % 2) {
                // Steps of spread / 16 hit the anchors, the half-size corners and the cell
                // borders.
                x = spread * lattice(random) / 16;
                y = spread * lattice(random) / 16;
            } else if (q % 4 == 0) {
                // A vertex, nudged by an ulp or not.
                const auto& v = store.vertices[random() % store.vertices.size()];
                const int nudge = static_cast<int>(random() % 3) - 1;
                // nextafter towards ±1e30 moves one ulp up or down; u and w are nudged in opposite
                // directions.
                y = nudge == 0 ? v[0] : std::nextafter(v[0], nudge * 1e30f);
                x = nudge == 0 ? v[1] : std::nextafter(v[1], -nudge * 1e30f);
            } else {
                x = free(random);
                y = free(random);
            }
            const float lower = bound(random);
            // The bound width is 0, 2 or 4; width 0 lets no height win and forces the fallback.
            const float upper = lower + (q % 3) * 2.0f;
            const float indexed = GroundHeight(store, x, y, lower, upper);
            const float linear = GroundHeightLinear(store, x, y, lower, upper);
            ASSERT_EQ(std::bit_cast<uint32_t>(indexed), std::bit_cast<uint32_t>(linear))
                << "world " << world << " query " << x << ", " << y;
            // Counts answers other than 0, taken as queries that hit a triangle.
            found += linear != 0.0f;
        }
    }
    EXPECT_GT(found, 10000);  // the queries do hit triangles
}

TEST(GroundHeight, GridOfAGeneratedWorldAnswersAsTheScan) {
    GroundStore store;
    // A 60 by 60 generated grid over 300 m, read by the scenery reader, which builds the index
    // itself.
    ReadSceneryGroundText(store, GridWorldText({.points = 60, .size = 300, .hills = true}));
    ASSERT_TRUE(store.IndexCurrent());
    std::mt19937 random(99);
    std::uniform_int_distribution<int> node(-59, 59);
    std::uniform_real_distribution<float> free(-160, 160);
    for (int q = 0; q < 4000; ++q) {
        // Grid lines and nodes lie at multiples of 300 / 59 / 2.
        const float x = q % 2 ? node(random) * (300.0f / 118) : free(random);
        const float y = q % 3 ? node(random) * (300.0f / 118) : free(random);
        // A lower bound of 100 is above every generated height (at most 10), so these queries take
        // the fallback path.
        const float lower = q % 5 ? -2.0f : 100.0f;
        ASSERT_EQ(std::bit_cast<uint32_t>(GroundHeight(store, x, y, lower, lower + 4)),
                  std::bit_cast<uint32_t>(GroundHeightLinear(store, x, y, lower, lower + 4)))
            << x << ", " << y;
    }
}

// Four points a wheelbase apart, as a vehicle's wheels ask: together in one
// cell or spread over several, on a current grid and on a stale one.
TEST(GroundHeight, BatchAnswersAsOnePointAtATime) {
    GroundStore store;
    ReadSceneryGroundText(store, GridWorldText({.points = 60, .size = 300, .hills = true}));
    // One extra vertex makes the copy stale, so the batch takes its linear branch.
    GroundStore stale = store;
    stale.vertices.push_back({0, 0, 0});
    ASSERT_FALSE(stale.IndexCurrent());
    std::mt19937 random(7);
    std::uniform_real_distribution<float> centre(-170, 170);
    std::uniform_real_distribution<float> bound(-3, 1);
    for (const float spread : {0.0f, 0.5f, 3.0f, 40.0f}) {
        for (const GroundStore* s : {&store, &stale}) {
            for (int q = 0; q < 300; ++q) {
                const float cx = centre(random), cy = centre(random);
                std::array<GroundPoint, 4> points;
                for (int k = 0; k < 4; ++k) {
                    const float lower = bound(random);
                    // The corners of a square of side 2 · spread; spread 0 puts all four on one
                    // point, so the cached cell is reused.
                    points[k] = {cx + (k < 2 ? spread : -spread), cy + (k % 2 ? spread : -spread),
                                 lower, lower + 4};
                }
                GroundHeightsFound(*s, points.data(), 4);
                for (const GroundPoint& p : points) {
                    // Starts as the opposite of the batch's answer, so the assertion fails unless
                    // GroundHeightFound sets found.
                    bool found = !p.found;
                    const float one = GroundHeightFound(*s, p.x, p.y, p.lower, p.upper, found);
                    ASSERT_EQ(std::bit_cast<uint32_t>(p.height), std::bit_cast<uint32_t>(one))
                        << p.x << ", " << p.y << " spread " << spread;
                    ASSERT_EQ(p.found, found) << p.x << ", " << p.y;
                }
            }
        }
    }
}

}  // namespace
