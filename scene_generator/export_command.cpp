/*
 * Parses plavik7's command-line options and, for --export, turns a scene file into a VRML world
 * without a window. RunExportCommand first walks the arguments: it answers --help and --version at
 * once and rejects anything it does not know. It then loads the object library from SceneLib.xml
 * in the chosen folder and refuses a world path that names the scene file itself. Last, it loads
 * the scene and hands it with the library to WriteWorld. Exit status is 0 when done, 1 when
 * reading or writing fails and 2 for bad arguments.
 */
#include "export_command.h"

#include <filesystem>
#include <memory>
#include <ostream>

#include "data/data_location.h"
#include "scene_file.h"
#include "scene_library.h"
#include "world_writer.h"

namespace {

// Library folder when none is given: the installed one, else $ZAVO_HOME/library/,
// else the source tree's.
std::string DefaultExportLibrary() {
    return BundledDataFolder() + "/library/";
}

}  // namespace

void PrintUsage(std::ostream& out) {
    out << "Usage: plavik7 --export SCENE.pvk OUT.wrl [--preview] [--library DIR]\n"
           "Writes the scene file SCENE.pvk as the VRML world OUT.wrl without opening a window.\n"
           "  --preview      write the walk-through preview instead of the simulator world\n"
           "  --library DIR  object library folder (default: the bundled library)\n";
}

void PrintHelp(std::ostream& out) {
    out << R"(NAME
    plavik7 - scene generator for zavo worlds

SYNOPSIS
    plavik7 [SCENE.pvk | WORLD.wrl]
    plavik7 --export SCENE.pvk OUT.wrl [--preview] [--library DIR]
    plavik7 --help | --version

DESCRIPTION
    Without --export, plavik7 opens the scene editor: shape a square terrain,
    draw roads, place trees and buildings from the object library, save the
    scene as a .pvk file and write it as the VRML world that zavo drives on.
    A scene file on the command line is opened; a world (.wrl) is shown in the
    preview window.

    With --export it writes the scene file SCENE.pvk as the VRML world OUT.wrl
    without opening a window.

OPTIONS
    --export SCENE.pvk OUT.wrl
                   write the world OUT.wrl from the scene file SCENE.pvk
    --preview      write the walk-through preview instead of the simulator world
    --library DIR  object library folder (default: the library installed with
                   the program, else $ZAVO_HOME/library)
    --help         this text
    --version      the version of the program

ENVIRONMENT
    ZAVO_HOME      folder of the bundled data when none is installed beside the
                   program (its library/ folder is the object library)

EXIT STATUS
    0 on success; 1 when the scene or the library cannot be read or the world
    cannot be written; 2 on bad arguments.
)";
}

void PrintVersion(std::ostream& out) {
    out << kPlavikVersionText << "\nplavik7 " << ZAVO_PACKAGE_VERSION << "\n";
}

// Any argument of two or more characters that starts with '-' counts, so an unknown option such as
// '-x' also goes to RunExportCommand, which answers it with the usage and status 2; a lone '-' or
// a plain path does not count.
bool IsExportCommand(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a.size() > 1 && a[0] == '-') return true;
    return false;
}

int RunExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string scenePath, worldPath, library;
    bool preview = false, haveExport = false;
    // Options may come in any order and each is acted on as it is met, so a '--help' placed after
    // an unknown argument is never reached: the unknown one returns 2 first.
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (a == "--help" || a == "-h") {
            PrintHelp(out);
            return 0;
        } else if (a == "--version") {
            PrintVersion(out);
            return 0;
        } else if (a == "--export") {
            // args.size() - k < 3 checks that two values follow: for {"--export", "a.pvk",
            // "b.wrl"} at k = 0 it is 3 and passes, while a second --export is refused.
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
            // Unlike the other argument errors, this one prints no usage.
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
    // Also reached when only --preview or --library was given, or when either path is an empty
    // string.
    if (!haveExport || scenePath.empty() || worldPath.empty()) {
        PrintUsage(err);
        return 2;
    }

    WorldSources sources;
    sources.libraryFolder = library.empty() ? DefaultExportLibrary() : library;
    // A folder given as "lib" becomes "lib/", so that the library file name can be appended
    // directly.
    if (sources.libraryFolder.back() != '/') sources.libraryFolder += '/';
    const std::string libraryFile = sources.libraryFolder + "SceneLib.xml";
    std::vector<std::string> warnings;
    // Warnings are printed whatever the result, before the result decides whether the export goes
    // on.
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
    // A world file that does not exist yet cannot be equivalent to the scene, so the call returns
    // false and a new output path passes; only an existing file that is the scene file itself
    // stops the export before anything is written.
    if (std::filesystem::equivalent(scenePath, worldPath, same)) {
        err << "plavik7: the world file " << worldPath << " is the scene file itself\n";
        return 1;
    }

    auto doc = std::make_unique<SceneDocument>();
    std::string message, reason;
    SceneFileHooks hooks;
    // The hook keeps only the latest message text, and LoadSceneFile fills `reason` through the
    // pointer; both are printed together when loading fails.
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
