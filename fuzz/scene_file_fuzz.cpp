// Scene file reader on arbitrary bytes; a scene that loads is saved again
// (same bytes back) and written as a world.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

#include "scene_file.h"
#include "world_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Documents are a few megabytes; two are kept for all runs.
    static auto doc = std::make_unique<SceneDocument>();
    static auto again = std::make_unique<SceneDocument>();
    NewScene(*doc);
    if (!ParseSceneBytes(data, size, *doc)) return 0;

    const std::vector<uint8_t> saved = SerializeScene(*doc);
    NewScene(*again);
    if (!ParseSceneBytes(saved.data(), saved.size(), *again) || SerializeScene(*again) != saved)
        std::abort();

    static const WorldSources sources = [] {
        WorldSources s;
        s.libraryFolder = "/nonexistent/";
        s.skyboxName = "Images/side0.jpg";
        const double sizes[][2] = {{7, 2},
                                   {0, 0},
                                   {4, 50},
                                   {std::numeric_limits<double>::quiet_NaN(), 3},
                                   {1e300, std::numeric_limits<double>::quiet_NaN()}};
        for (size_t k = 0; k < std::size(sizes); ++k) {
            s.library.roads[k].name = "R" + std::to_string(k);
            s.library.roads[k].size[0] = sizes[k][0];
            s.library.roads[k].size[1] = sizes[k][1];
        }
        s.producedAt = 0;
        return s;
    }();
    WorldSources src = sources;
    src.options.followTerrain = size % 2 == 1;
    (void)BuildWorldText(*doc, src, size % 3 == 0 ? WorldForm::Preview : WorldForm::Export);
    return 0;
}
