// Cost of a ground height query and of reading a world's ground.
//   ground_bench [--benchmark_filter=...]
// Worlds: 4 triangles, the bundled demo world (skipped when missing) and a
// generated 300 x 300 terrain (178,802 triangles), by grid and by scan.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ground/ground_height.h"
#include "ground/scenery_reader.h"
#include "ground/testing/grid_world.h"

namespace {

// One height query point: x and y in the ground's horizontal plane, passed as such to the height
// function.
struct Query {
    float x, y;
};

// Queries at random points over the store's horizontal extent (cold caches).
std::vector<Query> Queries(const GroundStore& store) {
    float minU = 1e30f, maxU = -1e30f, minW = 1e30f, maxW = -1e30f;
    for (const auto& v : store.vertices) {
        minU = std::min(minU, v[0]);
        maxU = std::max(maxU, v[0]);
        minW = std::min(minW, v[1]);
        maxW = std::max(maxW, v[1]);
    }
    // A fixed seed gives every run the same 4096 points; 4096 is a power of two, which the index
    // mask in RunQueries relies on.
    std::mt19937 random(1);
    std::uniform_real_distribution<float> u(minU, maxU), w(minW, maxW);
    std::vector<Query> queries(4096);
    for (auto& q : queries) q = {w(random), u(random)};
    return queries;
}

// Queries as the dynamics asks them: four wheels of a car driving a circle of
// 300 m radius at 25 m/s in 4 ms steps.
std::vector<Query> DrivingQueries() {
    std::vector<Query> queries;
    // Each step adds four wheel queries, so the loop stops after 16384 steps at 1 << 16 = 65536
    // queries, again a power of two.
    for (int step = 0; queries.size() < 1 << 16; ++step) {
        // At 25 m/s a 4 ms step covers 0.1 m of arc, which is 0.1 / 300 radians on the 300 m
        // circle.
        const double a = step * 0.1 / 300.0;
        // The radii put the wheels 1.2 m either side of the circle, and the lag of 2.6 m of arc
        // puts the rear pair behind the front pair.
        for (const double r : {298.8, 301.2})
            for (const double lag : {0.0, 2.6 / 300.0})
                queries.push_back({static_cast<float>(r * std::cos(a - lag)),
                                   static_cast<float>(r * std::sin(a - lag))});
    }
    return queries;
}

template <class Query>
void RunQueries(benchmark::State& state, const GroundStore& store, Query query,
                bool driving = false) {
    // ::Query names the point struct, because the template parameter Query hides it inside this
    // function.
    const std::vector<::Query> queries = driving ? DrivingQueries() : Queries(store);
    // Masking wraps the index because both sizes are powers of two; with 4096 queries, i = 4097
    // reads queries[1].
    const size_t mask = queries.size() - 1;
    size_t i = 0;
    for (auto _ : state) {
        const auto& q = queries[i++ & mask];
        benchmark::DoNotOptimize(query(store, q.x, q.y, -1000.0f, 1000.0f));
    }
    state.counters["triangles"] = static_cast<double>(store.triangles.size());
}

// A 20 m square split into four triangles around its raised centre.
const GroundStore& FourTriangles() {
    // Built once on first call and shared by every later run of the benchmark; BuildIndex runs
    // after the vertices and triangles are in place.
    static const GroundStore store = [] {
        GroundStore s;
        // Corners at heights 0, 1, 2 and 1 around a centre vertex 4 at height 3, each triangle
        // sharing that centre.
        s.vertices = {{-10, -10, 0}, {10, -10, 1}, {10, 10, 2}, {-10, 10, 1}, {0, 0, 3}};
        s.triangles = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
        s.BuildIndex();
        return s;
    }();
    return store;
}

const GroundStore& GridWorld() {
    static const GroundStore store = [] {
        GroundStore s;
        // The world text is generated in memory and parsed as a file's would be, so no file is
        // written.
        ReadSceneryGroundText(s, GridWorldText({.points = 300, .size = 1000, .hills = true}));
        return s;
    }();
    return store;
}

void BM_HeightFourTriangles(benchmark::State& state) {
    RunQueries(state, FourTriangles(), GroundHeight);
}
BENCHMARK(BM_HeightFourTriangles);

void BM_HeightDemoWorld(benchmark::State& state) {
    static GroundStore store;
    const std::string path = ZAVO_DATA_DIR "/demo/demo.wrl";
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("data/demo/demo.wrl is missing");
        return;
    }
    // The static store is read only while it has no triangles, so repeated runs read the file
    // once.
    if (store.triangles.empty()) ReadSceneryGround(store, path);
    RunQueries(state, store, GroundHeight);
}
BENCHMARK(BM_HeightDemoWorld);

void BM_HeightGridWorld(benchmark::State& state) {
    RunQueries(state, GridWorld(), GroundHeight);
}
BENCHMARK(BM_HeightGridWorld);

void BM_HeightGridWorldDriving(benchmark::State& state) {
    RunQueries(state, GridWorld(), GroundHeight, true);
}
BENCHMARK(BM_HeightGridWorldDriving);

void BM_HeightGridWorldScan(benchmark::State& state) {
    // The same random queries on the same grid as BM_HeightGridWorld, so the two figures compare
    // the indexed lookup with the linear one.
    RunQueries(state, GridWorld(), GroundHeightLinear);
}
BENCHMARK(BM_HeightGridWorldScan);

void BM_ReadGridWorld(benchmark::State& state) {
    std::string dir = (std::filesystem::temp_directory_path() / "zavo-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed.
    if (!mkdtemp(dir.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = dir + "/grid.wrl";
    WriteGridWorld(path, {.points = 300, .size = 1000, .hills = true});
    GroundStore store;
    // Each iteration reads the same file into the same store, timing the whole read.
    for (auto _ : state) ReadSceneryGround(store, path);
    state.counters["triangles"] = static_cast<double>(store.triangles.size());
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    // Removes the written world together with its folder.
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReadGridWorld)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
