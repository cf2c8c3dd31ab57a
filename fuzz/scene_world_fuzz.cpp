// Property: a scene file that loads exports a world (with the bundled object
// library) that the simulator reads: its ground and road readers find finite
// numbers only, the start pose is there, and the viewer's index reads it.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "ground/ground_store.h"
#include "ground/road_course.h"
#include "ground/scenery_reader.h"
#include "scene_file.h"
#include "scene_library.h"
#include "view/view_messages.h"
#include "view/vrml_index.h"
#include "world_writer.h"

namespace {

WorldSources BundledSources() {
    WorldSources s;
    std::ifstream in(ZAVO_TEST_DATA_DIR "/library/SceneLib.xml", std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (xml.empty()) abort();
    LoadSceneLibraryFromMemory(xml.data(), xml.size(), s.library, s.skyboxName);
    // Prototype addresses that name no file: the viewer's index reads nothing from disk.
    s.libraryFolder = "/nonexistent/";
    s.producedAt = 0;
    return s;
}

// Where a number token that the simulator's readers do not take (nan, inf,
// infinity) starts, or npos.
size_t NonFiniteToken(std::string_view text) {
    auto lower = [](char c) { return static_cast<char>(c | 0x20); };
    for (size_t i = 0; i + 3 <= text.size(); ++i) {
        const char c = lower(text[i]);
        if (c != 'n' && c != 'i') continue;
        const bool start = i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]));
        if (!start) continue;
        size_t end = i;
        while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
        std::string word;
        for (size_t k = i; k < end; ++k) word += lower(text[k]);
        if (word == "nan" || word == "inf" || word == "infinity") return i;
    }
    return std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const WorldSources sources = BundledSources();
    // A fresh document, as the scene file loader uses.
    auto doc = std::make_unique<SceneDocument>();
    if (!ParseSceneBytes(data, size, *doc)) return 0;

    WorldSources src = sources;
    src.options.followTerrain = size % 2 == 1;
    const std::string world = BuildWorldText(*doc, src, WorldForm::Export);
    if (const size_t at = NonFiniteToken(world); at != std::string_view::npos) {
        const size_t from = at < 200 ? 0 : at - 200;
        fprintf(stderr, "non-finite number in the world: ...%s...\n",
                world.substr(from, 260).c_str());
        abort();
    }

    GroundStore ground;
    ReadSceneryGroundText(ground, world);
    if (doc->gridCount >= 2 && ground.triangles.empty()) abort();
    for (const auto& v : ground.vertices)
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) abort();

    RoadCourse road;
    StartPose pose{1e9f, 1e9f, 1e9f};
    if (ReadRoadCourseText(road, world, pose) &&
        (!std::isfinite(pose.x) || !std::isfinite(pose.y) || !std::isfinite(pose.yaw)))
        abort();
    for (size_t k = 0; k < road.Count(); ++k)
        if (!std::isfinite(road.x[k]) || !std::isfinite(road.y[k]) || !std::isfinite(road.z[k]))
            abort();

    ViewMessages messages;
    messages.SetSink([](const std::string&) {});
    try {
        IndexWorldText(world, "/nonexistent/world.wrl", "", messages);
    } catch (const VrmlIndexError&) {
        abort();
    }
    return 0;
}
