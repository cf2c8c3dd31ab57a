// Time to write the world of a large scene: a 300 x 300 grid with ten roads of
// 2,000 points each (target: under 1 s). Prints its figures.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "world_writer.h"

int main() {
    auto doc = std::make_unique<SceneDocument>();
    doc->gridCount = 300;
    doc->terrainSize = 1200.0;
    // A fixed seed makes every run export the same heights.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> bump(-0.5, 0.5);
    for (int i = 0; i < 300; ++i)
        for (int j = 0; j < 300; ++j)
            doc->height(i, j) = 10.0 * std::sin(i * 0.05) * std::cos(j * 0.04) + bump(rng);

    // Ten winding roads at 2 m spacing that cross one another.
    doc->roadCount = 10;
    for (int r = 0; r < 10; ++r) {
        // Road r starts at x = -500 + 100 r, so road 9 starts at (400, -500), with heading 1.2 +
        // 0.05 r radians.
        double x = -500.0 + 100.0 * r, y = -500.0, heading = 1.2 + 0.05 * r;
        for (int k = 0; k < 2000; ++k) {
            doc->roads[r][k] = {x, y, 0.0, 0, 0};
            heading += 0.02 * std::sin(k * 0.01 + r);
            // Each point lies 2 m on from the last along the drifting heading, held within ±590 m
            // on both axes.
            x = std::clamp(x + 2.0 * std::cos(heading), -590.0, 590.0);
            y = std::clamp(y + 2.0 * std::sin(heading), -590.0, 590.0);
        }
        doc->roadPointCounts[r] = 2000;
    }
    doc->treeCount = 100;
    // One hundred trees in a row at y = 300, at x from -400 to 392 in 8 m steps.
    for (int t = 0; t < 100; ++t) doc->trees[t] = {-400.0 + 8 * t, 300.0, 0.0, uint32_t(t % 5), 0};

    WorldSources src;
    src.libraryFolder = "/nonexistent/";
    src.skyboxName = "Images/side0.jpg";
    src.library.roads[0] = {{7.0, 2.0}, "", "Images/asphalt.jpg", "Asphalt", ""};

    const std::string path =
        (std::filesystem::temp_directory_path() / "zavo-bench-world.wrl").string();
    std::vector<double> ms;
    size_t bytes = 0;
    // Five runs; after sorting, ms[2] is the median and ms.front() the best.
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        WriteWorld(path, WorldForm::Export, *doc, src);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    bytes = std::filesystem::file_size(path);
    std::filesystem::remove(path);
    std::sort(ms.begin(), ms.end());
    std::printf(
        "scene export, 300 x 300 grid, 10 roads x 2000 points: median %.1f ms, best %.1f ms "
        "(target < 1000 ms), %zu bytes\n",
        ms[ms.size() / 2], ms.front(), bytes);
    // Exit status 1 when the median reaches 1000 ms.
    return ms[ms.size() / 2] < 1000.0 ? 0 : 1;
}
