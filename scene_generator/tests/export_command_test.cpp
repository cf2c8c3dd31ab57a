/*
 * Tests the scene export command, both through RunExportCommand and as the plavik7 program. The
 * fixture builds a minimal library in a temporary folder, with one road style, one sky set and a
 * vehicle model, plus a saved straight three-point scene. Each test runs the export with an
 * argument list and checks the exit status, the error text and the world file it writes or leaves
 * unwritten.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <sstream>

#include "export_command.h"
#include "scene_file.h"
#include "temp_dir.h"
#include "world_test_support.h"

namespace {

// Gives each test a fresh temporary folder holding the library folder and scene file, and collects
// the command's output and error text.
struct ExportFixture : ::testing::Test {
    TempDir dir;
    std::string library, scene;

    void SetUp() override {
        library = dir / "lib";
        // The Vehicles subfolder is created with the library folder, so the files written next
        // have their directories.
        std::filesystem::create_directories(library + "/Vehicles");
        WriteFile(library + "/Vehicles/Sedan.wrl", "#VRML V2.0 utf8\n");
        // Road "Asphalt" is 7 wide with sampling 2; "Sky" supplies the background image checked in
        // the first test.
        WriteFile(library + "/SceneLib.xml",
                  "<SceneLib><Object Type='Road' Name='Asphalt'><file>Images/a.jpg</file>"
                  "<size>7,2</size></Object><Object Type='Scene' Name='Sky'>"
                  "<file>Images/side0.jpg</file></Object></SceneLib>");
        auto doc = std::make_unique<SceneDocument>();
        doc->roadCount = 1;
        // Three points 20 m apart along x; the second point (20, 0) becomes the start marker.
        SetRoad(*doc, 0, {{0, 0}, {20, 0}, {40, 0}});
        scene = dir / "scene.pvk";
        ASSERT_TRUE(SaveSceneFile(scene, *doc));
    }

    // Both streams are emptied first, so each check sees only the output of this call.
    int Run(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return RunExportCommand(args, out, err);
    }
    std::ostringstream out, err;
};

}  // namespace

TEST_F(ExportFixture, WritesTheWorldOfTheScene) {
    const std::string world = dir / "out.wrl";
    // The start marker lists the second point's y before its x, so (20, 0) reads "0.000000
    // 20.000000", followed by a heading of 90.
    ASSERT_EQ(Run({"--export", scene, world, "--library", library}), 0) << err.str();
    const std::string text = ReadFile(world);
    EXPECT_NE(text.find("EXTERNPROTO Sedan ["), std::string::npos);
    EXPECT_NE(text.find("# Start: 0.000000 20.000000 90.000000\rDEF ROAD_A"), std::string::npos);
    // The sky image path is the library folder plus "/" plus the file named in the library.
    EXPECT_NE(text.find("leftUrl\t\"" + library + "/Images/side0.jpg\""), std::string::npos);

    // The second run gives the folder with a trailing "/" and asks for a preview: navigation info
    // is written and no external vehicle prototype.
    ASSERT_EQ(Run({"--preview", "--export", scene, world, "--library", library + "/"}), 0);
    const std::string preview = ReadFile(world);
    EXPECT_NE(preview.find("DEF ZAVO_NI NavigationInfo"), std::string::npos);
    EXPECT_EQ(preview.find("EXTERNPROTO"), std::string::npos);
}

// Usage errors exit with 2, failures while loading or writing exit with 1, and each case must
// print its message on the error stream.
TEST_F(ExportFixture, BadInputGivesClearErrors) {
    // Thirty bytes are too few to be read as a scene file, so the export fails the same way as for
    // a missing file.
    WriteFile(dir / "short.pvk", std::string(30, '\x01'));
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"--export"}, 2, "needs a scene file and a world file"},
        {{"--export", scene}, 2, "needs a scene file and a world file"},
        {{"--export", scene, dir / "o.wrl", "--bogus"}, 2, "unknown argument '--bogus'"},
        {{"--export", scene, dir / "o.wrl", "--library"}, 2, "--library needs a folder"},
        {{"--export", scene, dir / "o.wrl", "--library", dir / "nolib"},
         1,
         "cannot read the object library"},
        {{"--export", dir / "missing.pvk", dir / "o.wrl", "--library", library},
         1,
         "Could not open File."},
        {{"--export", dir / "short.pvk", dir / "o.wrl", "--library", library},
         1,
         "Could not open File."},
        {{"--export", scene, dir / "no/such/dir/o.wrl", "--library", library}, 1, "cannot write"},
        {{"--export", scene, dir / "./scene.pvk", "--library", library},
         1,
         "is the scene file itself"},
    };
    // The trace names the scene argument, or the only argument, so a failing case can be told
    // apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
        EXPECT_EQ(Run(c.args), c.status);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
    // No failing case left its output file behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "o.wrl"));
    // The case whose output resolved to the scene file left the scene at the size it was saved
    // with.
    EXPECT_EQ(ReadFile(scene).size(), SerializeScene(SceneDocument{}).size() + 4 + 3 * 32);
    // Help goes to the output stream and exits with 0.
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out.str().find("plavik7 --export SCENE.pvk OUT.wrl"), std::string::npos);
}

TEST_F(ExportFixture, ProgramExitStatus) {
    const std::string program = std::string(ZAVO_BINARY_DIR) + "/scene_generator/plavik7";
    auto status = [&](const std::string& args) {
        // Output is discarded; only the exit status of the program counts here.
        const int raw = std::system((program + " " + args + " >/dev/null 2>&1").c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    // Options are answered on the terminal: with no display to open a window on, the
    // editor would fail to start.
    const struct {
        const char* args;
        int status;
        const char* output;
    } options[] = {
        {"--version", 0, "plavik7 Version 2.4\nplavik7 "},
        {"--help", 0, "plavik7 --help | --version"},
        {"--versoin", 2, "unknown argument '--versoin'"},
    };
    for (const auto& o : options) {
        SCOPED_TRACE(o.args);
        const std::string out = dir / "out.txt";
        // With the display variables removed, only options answered without starting the editor
        // can give these results.
        const int raw = std::system(("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                     program + " " + o.args + " >'" + out + "' 2>&1")
                                        .c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, o.status);
        EXPECT_NE(ReadFile(out).find(o.output), std::string::npos) << ReadFile(out);
    }
    // A valid export through the program exits with 0 and writes the world; a missing scene exits
    // with 1.
    EXPECT_EQ(
        status("--export '" + scene + "' '" + (dir / "p.wrl") + "' --library '" + library + "'"),
        0);
    EXPECT_TRUE(std::filesystem::exists(dir / "p.wrl"));
    EXPECT_EQ(status("--export '" + (dir / "none.pvk") + "' '" + (dir / "q.wrl") + "' --library '" +
                     library + "'"),
              1);
}

// Each case spoils one value of a valid scene and saves it; the export must exit with 1, name the
// non-finite value and write no world.
TEST_F(ExportFixture, SceneWithANonFiniteValueWritesNoWorld) {
    const struct {
        const char* what;
        void (*spoil)(SceneDocument&);
    } cases[] = {
        {"NaN height", [](SceneDocument& d) { d.height(3, 4) = std::nan(""); }},
        {"NaN road point", [](SceneDocument& d) { d.roads[0][1].x = std::nan(""); }},
        {"infinite tree",
         [](SceneDocument& d) {
             d.treeCount = 1;
             d.trees[0].y = -INFINITY;
         }},
        {"infinite building rotation",
         [](SceneDocument& d) {
             d.buildingCount = 1;
             d.buildings[0].rotation = INFINITY;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = std::make_unique<SceneDocument>();
        doc->roadCount = 1;
        SetRoad(*doc, 0, {{0, 0}, {20, 0}, {40, 0}});
        // The road is set up before the spoil, so the NaN road point replaces point 1 of a real
        // road.
        c.spoil(*doc);
        const std::string spoiled = dir / "spoiled.pvk", world = dir / "spoiled.wrl";
        ASSERT_TRUE(SaveSceneFile(spoiled, *doc));
        EXPECT_EQ(Run({"--export", spoiled, world, "--library", library}), 1);
        EXPECT_NE(err.str().find("is not a finite number"), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("no world was written"), std::string::npos) << err.str();
        EXPECT_FALSE(std::filesystem::exists(world));
    }
}

// A library road with size "nan,3" is dropped with a warning, while the export still succeeds.
TEST_F(ExportFixture, LibraryEntryWithANonFiniteSizeIsLeftOutWithAWarning) {
    WriteFile(library + "/SceneLib.xml",
              "<SceneLib><Object Type='Road' Name='Broken'><file>Images/b.jpg</file>"
              "<size>nan,3</size></Object><Object Type='Road' Name='Asphalt'>"
              "<file>Images/a.jpg</file><size>7,2</size></Object></SceneLib>");
    const std::string world = dir / "out.wrl";
    // The export still exits with 0; the rejected entry only adds a warning on the error stream.
    ASSERT_EQ(Run({"--export", scene, world, "--library", library}), 0) << err.str();
    EXPECT_NE(err.str().find("warning"), std::string::npos);
    EXPECT_NE(err.str().find("\"Broken\""), std::string::npos) << err.str();
    // The road takes the first entry that is left, "Asphalt".
    EXPECT_NE(ReadFile(world).find("Images/a.jpg"), std::string::npos);
    // No trace of the NaN size reaches the world text.
    EXPECT_EQ(ReadFile(world).find("nan"), std::string::npos);
}
