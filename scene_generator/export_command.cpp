#include "export_command.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>

#include "scene_file.h"
#include "scene_library.h"
#include "world_writer.h"

namespace {

// Library folder when none is given: $ZAVO_HOME/library/, else the bundled one.
std::string DefaultExportLibrary() {
    if (const char* home = std::getenv("ZAVO_HOME"); home && *home)
        return std::string(home) + "/library/";
#ifdef ZAVO_BUNDLED_DATA_DIR
    return std::string(ZAVO_BUNDLED_DATA_DIR) + "/library/";
#else
    return DefaultLibraryFolder();
#endif
}

}  // namespace

void PrintUsage(std::ostream& out) {
    out << "Usage: plavik7 --export SCENE.pvk OUT.wrl [--preview] [--library DIR]\n"
           "Writes the scene file SCENE.pvk as the VRML world OUT.wrl without opening a window.\n"
           "  --preview      write the walk-through preview instead of the simulator world\n"
           "  --library DIR  object library folder (default: $ZAVO_HOME/library)\n";
}

bool IsExportCommand(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--export" || a == "--help" || a == "-h") return true;
    return false;
}

int RunExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string scenePath, worldPath, library;
    bool preview = false, haveExport = false;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (a == "--help" || a == "-h") {
            PrintUsage(out);
            return 0;
        } else if (a == "--export") {
            if (haveExport || args.size() - k < 3) {
                err << "plavik7: --export needs a scene file and a world file\n";
                PrintUsage(err);
                return 2;
            }
            haveExport = true;
            scenePath = args[++k];
            worldPath = args[++k];
        } else if (a == "--preview") {
            preview = true;
        } else if (a == "--library") {
            if (k + 1 >= args.size()) {
                err << "plavik7: --library needs a folder\n";
                return 2;
            }
            library = args[++k];
        } else {
            err << "plavik7: unknown argument '" << a << "'\n";
            PrintUsage(err);
            return 2;
        }
    }
    if (!haveExport || scenePath.empty() || worldPath.empty()) {
        PrintUsage(err);
        return 2;
    }

    WorldSources sources;
    sources.libraryFolder = library.empty() ? DefaultExportLibrary() : library;
    if (sources.libraryFolder.back() != '/') sources.libraryFolder += '/';
    const std::string libraryFile = sources.libraryFolder + "SceneLib.xml";
    std::vector<std::string> warnings;
    const LibraryLoadResult loaded =
        LoadSceneLibrary(libraryFile, sources.library, sources.skyboxName, &warnings);
    for (const std::string& w : warnings)
        err << "plavik7: warning: " << libraryFile << ": " << w << "\n";
    switch (loaded) {
        case LibraryLoadResult::NotOpened:
            err << "plavik7: cannot read the object library " << libraryFile << "\n";
            return 1;
        case LibraryLoadResult::Stopped:
            err << "plavik7: warning: the object library " << libraryFile
                << " is not well-formed; using what was read before the error\n";
            break;
        case LibraryLoadResult::Complete:
            break;
    }

    std::error_code same;
    if (std::filesystem::equivalent(scenePath, worldPath, same)) {
        err << "plavik7: the world file " << worldPath << " is the scene file itself\n";
        return 1;
    }

    auto doc = std::make_unique<SceneDocument>();
    std::string message, reason;
    SceneFileHooks hooks;
    hooks.message = [&](const std::string& text, const std::string&) { message = text; };
    hooks.reason = &reason;
    if (!LoadSceneFile(scenePath, *doc, hooks)) {
        err << "plavik7: " << scenePath << ": " << message << " (" << reason
            << "); no world was written\n";
        return 1;
    }
    if (!WriteWorld(worldPath, preview ? WorldForm::Preview : WorldForm::Export, *doc, sources)) {
        err << "plavik7: cannot write " << worldPath << "\n";
        return 1;
    }
    return 0;
}
