/*
 * Checks the world text that BuildWorldText and WriteWorld produce from a SceneDocument and
 * WorldSources by matching exact substrings, counts and slices of it. The cases cover the default
 * export, the preview form, vehicle prototypes read from a Vehicles folder on disk, skybox names,
 * trees, buildings and face colours, escaping of outside texts, file writing, and number
 * formatting under a decimal-comma locale. Each test builds its own heap document and starts from
 * TestSources. The process locale is the one shared state, and the last test resets it to C.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "temp_dir.h"
#include "vrml_text.h"
#include "world_test_support.h"

namespace {

// Shorthand for the Export form, which most tests check.
std::string Export(SceneDocument& doc, const WorldSources& src) {
    return BuildWorldText(doc, src, WorldForm::Export);
}

}  // namespace

TEST(WorldWriter, DefaultSceneExport) {
    auto doc = std::make_unique<SceneDocument>();
    WorldSources src = TestSources();
    std::tm tm{};
    tm.tm_year = 126;
    tm.tm_mon = 0;
    tm.tm_mday = 3;
    tm.tm_hour = 4;
    tm.tm_min = 5;
    tm.tm_sec = 6;
    // timegm reads the fields as UTC, so the time stamp in the header does not move with the local
    // zone.
    src.producedAt = timegm(&tm);  // the tests run with TZ=UTC
    const std::string text = Export(*doc, src);

    const std::string head =
        "#VRML V2.0 utf8\r\n\r\nWorldInfo {\r  info [\r"
        "    \"Application: Ombrelle System Simulation (ZAVO)\"\r"
        "    \"Description: \"\r    \"Company: \"\r    \"Copyright: \"\r    \"Author: \"\r"
        "    \"Contact: \"\r"
        "    \"Produced by Plavik(T) on Sat Jan 03 04:05:06 2026\r\n\" ]\r"
        "  title \"\"\r}\r\n\r\nBackground {\r";
    // Only the head is compared whole, because the terrain alone adds thousands of lines. The rest
    // is checked by counts and substrings.
    EXPECT_EQ(text.substr(0, head.size()), head);
    // Line feeds only where the text mode turned them into CR LF.
    EXPECT_EQ(CountOf(text, "\n"), 5u);
    // All five line feeds belong to CR LF pairs, so no bare LF appears; every other line ends with
    // a lone CR.
    EXPECT_EQ(CountOf(text, "\r\n"), 5u);

    // 2500 is a 50 by 50 grid of vertices, from -100 in steps of 4 up to 96 on each axis, as the
    // next two lines show.
    EXPECT_EQ(CountOf(text, ", \r"), 2500u);  // terrain vertices
    EXPECT_NE(text.find(" -100.00 0.00 -100.00, \r -100.00 0.00 -96.00, \r"), std::string::npos);
    EXPECT_NE(text.find(" 96.00 0.00 96.00, \r]\r"), std::string::npos);
    // 2401 is 49 by 49 cells. Each cell has one line holding its two triangles, and rows of
    // vertices are 50 indices apart, as in 0, 1, 51 and 0, 51, 50.
    EXPECT_EQ(CountOf(text, ", -1, "), 2401u);  // face lines
    EXPECT_NE(text.find("       coordIndex [\r 0, 1, 51, -1, 0, 51, 50, -1,\r 50, 51, 101, -1,"),
              std::string::npos);
    const std::string colours = Piece(text, "     colorIndex [\r", " ]\r");
    // Two triangles per cell give 4802 colour entries. Every entry is 0, the index that the trees
    // test gives to faces that are neither water nor snow.
    EXPECT_EQ(CountOf(colours, " 0,"), 4802u);
    EXPECT_EQ(CountOf(colours, ","), 4802u);
    // A flat quad at height -0.1 covers the full terrain extent, -100 to 100 on both axes.
    EXPECT_NE(
        text.find("  \t\t\t-100.000000 -0.100000 -100.000000, -100.000000 -0.100000 100.000000, "
                  "100.000000 -0.100000 100.000000, 100.000000 -0.100000 -100.000000]\r"),
        std::string::npos);
    // With no trees, the TREES group is empty and the text ends right after it.
    EXPECT_NE(text.find("    DEF TREES Group {\r      children [\r    ]}\r]}"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "]}");
    EXPECT_EQ(CountOf(text, "DEF ROAD"), 0u);
    EXPECT_NE(text.find("\r# Start: 0.000000 0.000000 90.000000\r"), std::string::npos);
    // smoothSurfaces is off in TestSources, which gives crease angle 0.0. The trees test turns it
    // on and expects 0.3.
    EXPECT_NE(text.find("creaseAngle 0.0\r"), std::string::npos);
    // No vehicles folder: no cars, the trailer is switch 0, no routes.
    EXPECT_EQ(CountOf(text, "DEF CAR"), 0u);
    EXPECT_NE(text.find("  DEF Traffic0 Switch { whichChoice 0 choice [ Group {} DEF Traffic0CAR "
                        "Trailer {} ] }\r\r"),
              std::string::npos);
    // The ten traffic cones are written even when there are no vehicles.
    EXPECT_EQ(CountOf(text, "DEF TrafficCone"), 10u);
    EXPECT_EQ(CountOf(text, "ROUTE"), 0u);
    EXPECT_NE(text.find("NavigationInfo {\r    speed 100\r    type [\"EXAMINE\" \"ANY\"]\r}\r\r"
                        "DEF ZAVOFog Fog {\r"),
              std::string::npos);
}

TEST(WorldWriter, PreviewFormHasWalkThroughAndNoVehicles) {
    auto doc = std::make_unique<SceneDocument>();
    WorldSources src = TestSources();
    std::string text = BuildWorldText(*doc, src, WorldForm::Preview);
    EXPECT_NE(
        text.find("DEF ZAVO_NI NavigationInfo {\r    speed 50\r    headlight TRUE \r"
                  "    type [\"DRIVE\" \"ANY\"]\r}\r\rViewpoint {\r    position  0 50 200\r"
                  "    orientation\t0.02 0.99 0 0\r    description\t\"Far away\"\r}\rDEF ZAVOFog"),
        std::string::npos);
    // The preview leaves out the vehicle prototypes and the script node, but it keeps exactly one
    // start line.
    EXPECT_EQ(CountOf(text, "EXTERNPROTO"), 0u);
    EXPECT_EQ(CountOf(text, "ZAVO_SCRIPT"), 0u);
    EXPECT_EQ(CountOf(text, "# Start: "), 1u);

    // The viewpoint distance follows terrainSize and is cut to the whole number below: 150.7 gives
    // 150, and the default terrain gives 200.
    doc->terrainSize = 150.7;
    text = BuildWorldText(*doc, src, WorldForm::Preview);
    EXPECT_NE(text.find("    position  0 50 150\r"), std::string::npos);
}

TEST(WorldWriter, VehiclePrototypesAreSortedAndRouted) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "Vehicles");
    // Mid.WRL shows that the extension test ignores case. notes.txt, the name with a space, the
    // name with a leading digit and the folder Dir.wrl give no car.
    for (const char* name :
         {"Zed.wrl", "Alpha.car.wrl", "Mid.WRL", "notes.txt", "bad name.wrl", "9lives.wrl"})
        WriteFile(dir / (std::string("Vehicles/") + name), "");
    std::filesystem::create_directory(dir.path() / "Vehicles/Dir.wrl");
    auto doc = std::make_unique<SceneDocument>();
    WorldSources src = TestSources();
    src.libraryFolder = dir.path().string() + "/";
    const std::string text = Export(*doc, src);
    const std::string f = src.libraryFolder;

    EXPECT_NE(text.find("EXTERNPROTO Alpha [\r"), std::string::npos);
    EXPECT_NE(text.find("exposedField SFFloat Scale\r] \"" + f + "Vehicles/Alpha.car.wrl\"\r\r"),
              std::string::npos);
    // Cars are numbered in name order, Alpha, Mid, Zed, whatever order the directory lists them
    // in. Alpha.car.wrl is named by its part before the first dot.
    EXPECT_NE(text.find("      DEF CAR0 Alpha {}   \t # Alpha \r      DEF CAR1 Mid {}   \t # Mid \r"
                        "      DEF CAR2 Zed {}   \t # Zed \r      DEF DEBUGAVATAR Transform {\r"),
              std::string::npos);
    // Here traffic slot 2 holds the third car, Zed, and slot 3, with no car left, falls back to
    // Trailer.
    EXPECT_NE(
        text.find(
            "  DEF Traffic2 Switch { whichChoice 0 choice [ Group {} DEF Traffic2CAR Zed {} ] }\r"
            "  DEF Traffic3 Switch { whichChoice 0 choice [ Group {} DEF Traffic3CAR Trailer {} ] "
            "}\r\r"
            "  DEF Cone0 Switch"),
        std::string::npos);
    // Each car routes carPos_changed to the script, and the routes come right after the script and
    // before the start line.
    EXPECT_NE(text.find("  }\"\r}\r\r  ROUTE CAR0.carPos_changed TO ZAVO_SCRIPT.DoChase\r"
                        "  ROUTE CAR1.carPos_changed TO ZAVO_SCRIPT.DoChase\r"
                        "  ROUTE CAR2.carPos_changed TO ZAVO_SCRIPT.DoChase\r# Start:"),
              std::string::npos);
    EXPECT_EQ(CountOf(text, "EXTERNPROTO"), 5u);
    EXPECT_EQ(CountOf(text, "bad name"), 0u);
    EXPECT_EQ(CountOf(text, "9lives"), 0u);
}

TEST(WorldWriter, BackgroundNames) {
    auto doc = std::make_unique<SceneDocument>();
    WorldSources src = TestSources();
    std::string text = Export(*doc, src);
    // From side0.jpg the writer derives side0 for left and right, side1 for front and back, and
    // top0 for the top, all prefixed with the library folder.
    EXPECT_NE(
        text.find("   leftUrl\t\"/lib/Images/side0.jpg\"\r   rightUrl \"/lib/Images/side0.jpg\"\r"
                  "\t frontUrl \"/lib/Images/side1.jpg\"\r\t backUrl\t\"/lib/Images/side1.jpg\"\r"
                  "\t topUrl \"/lib/Images/top0.jpg\"\r}\r\r"),
        std::string::npos);
    // Too short for the naming rule: every side uses the name as it is.
    for (std::string k : {"", "a.jpg", "side0.jp"}) {
        src.skyboxName = k;
        text = Export(*doc, src);
        // The writer uses two spellings, tab and space, after Url. Together they must account for
        // all five sky sides.
        EXPECT_EQ(
            CountOf(text, "Url\t\"/lib/" + k + "\"\r") + CountOf(text, "Url \"/lib/" + k + "\"\r"),
            5u)
            << k;
    }
}

TEST(WorldWriter, TreesBuildingsAndFaceColours) {
    auto doc = std::make_unique<SceneDocument>();
    // Three grid points a side give 2 by 2 cells and so eight triangles. Point (1, 1) lies at
    // (-3.33, -3.33).
    doc->gridCount = 3;
    doc->terrainSize = 20.0;  // cells of 6.67 m
    doc->height(1, 1) = 12.0;
    doc->treeCount = 3;
    doc->trees[0] = {-10.0, -10.0, 0.0, 0, 0};
    doc->trees[1] = {0.0, 0.0, 0.0, 4, 0};
    doc->trees[2] = {3.0, 3.0, 0.0, 7, 0};
    doc->buildingCount = 2;
    // The stored groundHeight of 99 is replaced by the writer with the terrain height at the
    // building.
    doc->buildings[0] = {-10.0 / 3, -10.0 / 3, 99.0, 0.5, 0, 0};  // on grid point (1, 1)
    // Model index 49 is an empty library slot, so its Inline url is the bare library folder, as
    // checked at the end.
    doc->buildings[1] = {0.0, 0.0, 0.0, 0.0, 49, 0};              // empty library slot
    WorldSources src = TestSources();
    src.options.waterLevel = 4.0;  // a face with mean height 4 is not water
    src.options.snowLevel = 4.0;   // ... nor snow
    src.options.smoothSurfaces = true;
    const std::string text = Export(*doc, src);

    EXPECT_NE(text.find("creaseAngle 0.3\r"), std::string::npos);
    // Six faces touch the raised point (1, 1): mean 4, neither water nor snow; the two
    // others have mean 0, below the water level.
    EXPECT_NE(text.find("     colorIndex [\r 0, 0, 0, 1, 1, 0, 0, 0, ]\r"), std::string::npos);
    // With snow below 4, the six mean-4 faces become snow, index 2, while the mean-0 faces stay
    // water, index 1.
    src.options.snowLevel = 3.9;
    const std::string snowy = Export(*doc, src);
    EXPECT_NE(snowy.find("     colorIndex [\r 2, 2, 2, 1, 1, 2, 2, 2, ]\r"), std::string::npos);
    // Water above 4 turns every face to index 1 even though the snow level is still 3.9: the water
    // test wins.
    src.options.waterLevel = 4.1;
    const std::string wet = Export(*doc, src);
    EXPECT_NE(wet.find("     colorIndex [\r 1, 1, 1, 1, 1, 1, 1, 1, ]\r"), std::string::npos);

    // Tree 0 stands on a zero corner, so it sits 5 m up with scale 5. As the first user of the
    // Tree1 picture, it defines TREE1GEO and the shared coordinates.
    const std::string first =
        Piece(text, "      Transform {\r       translation -10  5 -10 \r", "\t\t\t   ]}\r");
    EXPECT_EQ(
        first,
        "      Transform {\r       translation -10  5 -10 \r       scale 5 5 5\r       children [\r"
        "  \t\tBillboard {\r\t\t\tchildren DEF BB0 Shape {\r\t\t\t\tappearance Appearance {\r"
        "\t\t\t\t\ttexture\tImageTexture "
        "{\r\t\t\t\t\t\turl\t\"/lib/Images/Tree1.gif\"\r\t\t\t\t\t}}\r"
        "\t\t\t\tgeometry\tDEF TREE1GEO IndexedFaceSet {\r\t\t\t\t\tcoord\tDEF o Coordinate {\r"
        "\t\t\t\t\t\tpoint\t[ -1 -1 0, -1 1 0, 1 1 0, 1 -1 0 ]}\r"
        "\t\t\t\t\ttexCoord\tDEF p TextureCoordinate {\r\t\t\t\t\tpoint [ 0 0, 0 1, 1 1, 1 0 ]}\r"
        "\t\t\t\t    solid\tFALSE\r\t\t\t\t    coordIndex [ 0, 1, 2, 3, -1 ]\r"
        "\t\t\t\t    texCoordIndex\t[ 0, 1, 2, 3, -1 ]\r\t\t\t    }}}\r\t\t\t   ]}\r");
    // Tree 1 stands at (0, 0): ground 12 * (1/2 * 1/2) = 3, so 8 m up; a bush.
    EXPECT_NE(text.find("       translation  0  8  0 \r"), std::string::npos);
    // Later trees reuse the first tree's geometry through USE TREE1GEO. Kind 4 takes the Bush
    // picture.
    EXPECT_NE(
        text.find("\t\t\tchildren DEF BB1 Shape {\r\t\t\t\tappearance\tAppearance {\r"
                  "\t\t\t\t\ttexture\tImageTexture {\r\t\t\t\t\t\turl\t\"/lib/Images/Bush.gif\"\r"
                  "\t\t\t\t\t}}\r\t\t\t\tgeometry\tUSE TREE1GEO \r\t\t\t}}\r\t\t\t   ]}\r"),
        std::string::npos);
    // Kind 7 has no picture.
    EXPECT_NE(text.find("DEF BB2 Shape {\r\t\t\t\tappearance\tAppearance {\r"
                        "\t\t\t\t\ttexture\tImageTexture {\r\t\t\t\t\t\t\t\t\t\t\t}}\r"),
              std::string::npos);

    // 12 is the height of the raised grid point on which building 0 stands.
    EXPECT_DOUBLE_EQ(doc->buildings[0].groundHeight, 12.0);
    // The rotation is written as stored, in radians with six decimals.
    EXPECT_NE(text.find("    ]}\r    Transform {\r    translation -3.333333 12.000000 -3.333333\r"
                        "    rotation 0 1 0 0.500000\r    children [ Inline { url "
                        "\"/lib/Buildings/house.wrl\" } ]\r"
                        "    }\r\r    Transform {\r"),
              std::string::npos);
    EXPECT_NE(text.find("    children [ Inline { url \"/lib/\" } ]\r    }\r\r]}"),
              std::string::npos);
}

TEST(WorldWriter, OutsideTextsCannotBreakOutOfTheirStrings) {
    auto doc = std::make_unique<SceneDocument>();
    doc->buildingCount = 1;
    WorldSources src = TestSources();
    // This file name tries to close the url string and add a Script node. Escaping its quotes and
    // backslashes keeps it inside one string.
    src.library.buildings[0].file = "x\" } ] } Script { url \"javascript:evil()\" } #\\";
    src.info.title = "two\rlines\n# Start: 1 2 3";
    const std::string text = Export(*doc, src);
    EXPECT_NE(
        text.find("url \"/lib/x\\\" } ] } Script { url \\\"javascript:evil()\\\" } #\\\\\" } ]\r"),
        std::string::npos);
    // CR and LF in the title become spaces. The fake start line stays inside the title, and only
    // the real one begins a line.
    EXPECT_NE(text.find("  title \"two lines # Start: 1 2 3\"\r"), std::string::npos);
    EXPECT_EQ(CountOf(text, "\r# Start:"), 1u);
}

TEST(WorldWriter, WriteWorldWritesTheTextAndReportsFailure) {
    TempDir dir;
    auto doc = std::make_unique<SceneDocument>();
    doc->buildingCount = 1;
    // The terrain is flat, so this 5 is wrong on purpose; the exported text must match a fresh
    // document that has groundHeight 0.
    doc->buildings[0].groundHeight = 5.0;
    const WorldSources src = TestSources();
    ASSERT_TRUE(WriteWorld(dir / "w.wrl", WorldForm::Export, *doc, src));
    auto again = std::make_unique<SceneDocument>();
    again->buildingCount = 1;
    EXPECT_EQ(ReadFile(dir / "w.wrl"), BuildWorldText(*again, src, WorldForm::Export));
    doc->buildings[0].groundHeight = 5.0;
    // A missing folder makes the write fail, yet groundHeight is still recomputed to 0.
    EXPECT_FALSE(WriteWorld(dir / "missing/w.wrl", WorldForm::Export, *doc, src));
    EXPECT_EQ(doc->buildings[0].groundHeight, 0.0);  // recomputed all the same
}

TEST(WorldWriter, NumbersIgnoreTheUserLocale) {
    // A locale with a decimal comma, installed or made for this test.
    TempDir dir;
    // If the comma locale is not installed, localedef builds it in the temp folder, and LOCPATH
    // points setlocale there for this one call.
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!set) {
        const std::string make =
            "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8") + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) == 0) {
            setenv("LOCPATH", dir.path().c_str(), 1);
            set = std::setlocale(LC_ALL, "de_DE.UTF-8");
            unsetenv("LOCPATH");
        }
    }
    if (!set) GTEST_SKIP() << "no locale with a decimal comma";
    // The probe proves that the locale really writes a decimal comma; it is checked after C is
    // restored.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);

    auto doc = std::make_unique<SceneDocument>();
    doc->roadCount = 1;
    SetRoad(*doc, 0, {{0, 0}, {20, 0}, {40, 0}});
    // Both the writer and the XML loader run while the comma locale is active.
    const std::string text = Export(*doc, TestSources());
    SceneLibrary library;
    std::string skybox;
    const std::string xml = "<L><Object Type='Road' Name='R'><size>7.5,2.25</size></Object></L>";
    LoadSceneLibraryFromMemory(xml.data(), xml.size(), library, skybox);
    // The locale goes back to C right after the calls under test, so the checks and later tests
    // run unaffected.
    std::setlocale(LC_ALL, "C");

    EXPECT_STREQ(probe, "1,5");
    EXPECT_NE(text.find("# Start: 0.000000 20.000000 90.000000\r"), std::string::npos);
    // 3.5 is half the road width of 7 from TestSources, written with a decimal point.
    EXPECT_NE(text.find("           20.0  0.5 -3.5, 20.0  0.5  3.5"), std::string::npos);
    // Inside the size element the comma separates width from sampling length, and each dot is
    // still read as a decimal point.
    EXPECT_EQ(library.roads[0].size[0], 7.5);
    EXPECT_EQ(library.roads[0].size[1], 2.25);
}
