// Builds the bundled demo scene and saves it as a scene file:
//   make_demo_scene OUT.pvk [--library DIR]
// data/demo/rebuild.sh runs it and exports the world with plavik7.
#include <cstdio>
#include <memory>
#include <string>

#include "demo_scene.h"
#include "scene_file.h"

namespace {

// Prints the message on standard error under the tool's name and gives 1, which main returns as
// the exit status.
int Fail(const std::string& text) {
    std::fprintf(stderr, "make_demo_scene: %s\n", text.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The library folder defaults to library/ under the data directory fixed at build time by
    // ZAVO_SOURCE_DATA_DIR; the output path has no default.
    std::string out, library = std::string(ZAVO_SOURCE_DATA_DIR) + "/library/";
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        // A trailing "--library" with no value falls through to the usage error, since it starts
        // with "--" and cannot be taken as the output.
        if (a == "--library" && k + 1 < argc) {
            library = argv[++k];
            // File names are appended straight to this prefix, so a missing final slash is added.
            if (library.back() != '/') library += '/';
        } else if (out.empty() && a.rfind("--", 0) != 0) {
            out = a;
        } else {
            return Fail("usage: make_demo_scene OUT.pvk [--library DIR]");
        }
    }
    if (out.empty()) return Fail("usage: make_demo_scene OUT.pvk [--library DIR]");

    SceneLibrary lib;
    std::string skybox, error;
    // A partial load counts as failure too; the skybox name is read but not used here.
    if (LoadSceneLibrary(library + "SceneLib.xml", lib, skybox) != LibraryLoadResult::Complete)
        return Fail("cannot read " + library + "SceneLib.xml");
    auto doc = std::make_unique<SceneDocument>();
    if (!BuildDemoScene(*doc, lib, error)) return Fail(error);
    if (!SaveSceneFile(out, *doc)) return 1;
    std::printf("make_demo_scene: %s: %d roads (%d and %d points), %d trees, %d buildings\n",
                out.c_str(), doc->roadCount, doc->roadPointCounts[0], doc->roadPointCounts[1],
                doc->treeCount, doc->buildingCount);
    return 0;
}
