#include "shell/animation_export.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "shell/run_log.h"
#include "shell/tests/temp_dir.h"

namespace {

// A run log as the simulator writes it: row r has time r * dt and column k value r + k / 100.
std::string MakeLog(int rows, double dt = 0.004, double t0 = 0) {
    std::string text = kRunLogHeader;
    char buf[64];
    for (int r = 1; r <= rows; ++r) {
        for (int k = 0; k < 23; ++k) {
            const double v = k == 0 ? static_cast<float>(t0 + r * dt) : r + k / 100.0;
            std::snprintf(buf, sizeof buf, " %0.3f,", v);
            text += buf;
        }
        text += "\r\n";
    }
    return text;
}

float RowOf(const AnimationSample& s) {
    return s[1] - 0.01f;
}  // column X holds r + 0.01

}  // namespace

TEST(AnimationExport, SamplesAreEveryTenthRowAndTheLastRepeats) {
    // The header line ends without a line feed, so dropping the first line drops
    // data row 1 too: sample i is data row 10 i + 11.
    const auto full = ReadAnimationSamples(MakeLog(10001));
    ASSERT_EQ(full.size(), 1000u);
    for (int i : {0, 1, 500, 999}) EXPECT_NEAR(RowOf(full[i]), 10 * i + 11, 1e-3) << i;
    EXPECT_NEAR(full[999][0], 10001 * 0.004f, 1e-4);
    EXPECT_EQ(full[0][23], 0.0f);  // what follows the last comma

    const auto part = ReadAnimationSamples(MakeLog(5000));
    EXPECT_NEAR(RowOf(part[498]), 4991, 1e-3);
    for (int i : {499, 700, 999}) EXPECT_NEAR(RowOf(part[i]), 5000, 1e-3) << i;

    const auto none = ReadAnimationSamples("");
    ASSERT_EQ(none.size(), 1000u);
    EXPECT_EQ(none[999][5], 0.0f);
}

TEST(AnimationExport, LinesArePiecedAtEveryComma) {
    // Header (dropped), then ten lines, the tenth is sample 0.
    std::string text = "h\n";
    for (int i = 0; i < 9; ++i) text += "x\n";
    text += " 1.5,,abc,-2e3, 7 ,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21\n";
    const auto s = ReadAnimationSamples(text);
    EXPECT_EQ(s[0][0], 1.5f);
    EXPECT_EQ(s[0][1], 0.0f);
    EXPECT_EQ(s[0][2], 0.0f);
    EXPECT_EQ(s[0][3], -2000.0f);
    EXPECT_EQ(s[0][4], 7.0f);
    EXPECT_EQ(s[0][23], 19.0f);  // pieces beyond the 24th are dropped
}

TEST(AnimationExport, KeysRunFromZeroToOneAndStayValidForEqualTimes) {
    auto samples = ReadAnimationSamples(MakeLog(10000, 0.004, 100.0));
    auto keys = AnimationKeys(samples);
    EXPECT_EQ(keys.front(), 0.0f);
    EXPECT_EQ(keys.back(), 1.0f);
    EXPECT_NEAR(keys[500], 0.5f, 1e-3);

    // Fewer than 12 rows: every sample repeats one row, the span is 0.
    samples = ReadAnimationSamples(MakeLog(5));
    keys = AnimationKeys(samples);
    EXPECT_EQ(keys.front(), 0.0f);
    EXPECT_EQ(keys.back(), 1.0f);
    for (size_t i = 1; i < keys.size(); ++i) ASSERT_GT(keys[i], keys[i - 1]);
}

TEST(AnimationExport, FileBytes) {
    TempDir dir;
    const std::string log = dir.file("run.csv");
    WriteFileBytes(log, MakeLog(10001));
    // A scenery of two 1000-byte blocks, each holding "DEF Vehicles" once, and a
    // third occurrence that straddles the block boundary (never found).
    std::string scenery = "#VRML V2.0 utf8\n" + std::string(100, ' ') + "DEF Vehicles Group {}\n";
    scenery.resize(990, '#');
    scenery += "DEF Vehicles";  // bytes 990..1001: split by the block boundary
    scenery.resize(1200, ' ');
    scenery += "DEF Vehicles Group {}\n";
    const std::string world = dir.file("world.wrl");
    WriteFileBytes(world, scenery);

    AnimationExportRequest req;
    req.logPath = log;
    req.sceneryPath = world;
    req.outputPath = dir.file("WRLAnimation.wrl");
    req.geometryScale = 0.5f;
    req.vehicleIndex = 2;
    ASSERT_EQ(ExportAnimation(req), "");
    const std::string out = ReadFileBytes(req.outputPath);

    const std::string view =
        "\r\rDEF Anim_View Viewpoint {\r  position 10 2 0\r  orientation 0 -1 0 -1.57\r"
        "  fieldOfView 0.6024\r  description \"Animation Chase View\"\r}\r\r";
    std::string expectedCopy = scenery;
    expectedCopy.insert(1200, view);
    expectedCopy.insert(116, view);
    ASSERT_EQ(out.compare(0, expectedCopy.size(), expectedCopy), 0);

    std::string rest = out.substr(expectedCopy.size());
    char cycle[64];
    std::snprintf(cycle, sizeof cycle, "%f",
                  static_cast<double>(static_cast<float>(10001 * 0.004)));
    EXPECT_EQ(
        rest.rfind(std::string("\r\rDEF ZAVOTime TimeSensor {\r  cycleInterval ") + cycle +
                       "\r  loop TRUE\r  startTime 1\r}\rDEF VehiclePos PositionInterpolator {\r"
                       "  key [  0.0000 0.0010 0.0020",
                   0),
        0u);
    // Ten keys a line, the last line closes with the bracket.
    EXPECT_NE(rest.find(" 0.0090\r 0.0100"), std::string::npos);
    EXPECT_NE(rest.find(" 1.0000\r]\r  keyValue [\r 11.020 11.030 11.010,\r 21.020"),
              std::string::npos);
    // Wheel heights: suspension of wheel 1 (11.08) and wheel 0 (11.07) divided by the scale.
    EXPECT_NE(rest.find("DEF LFPos PositionInterpolator {\r  key [  0.0000"), std::string::npos);
    const auto lfPos = rest.find("DEF LFPos");
    const auto rfPos = rest.find("DEF RFPos");
    EXPECT_EQ(rest.find("  keyValue [\r 0 22.160 0,\r", lfPos), rest.find("  keyValue [", lfPos));
    EXPECT_EQ(rest.find("  keyValue [\r 0 22.140 0,\r", rfPos), rest.find("  keyValue [", rfPos));
    EXPECT_LT(lfPos, rfPos);
    EXPECT_LT(rfPos, rest.find("DEF RRPos"));
    EXPECT_LT(rest.find("DEF LRPos"), rest.find("DEF LFRot"));
    EXPECT_LT(rest.find("DEF LFRot"), rest.find("DEF RFRot"));

    const std::string tail =
        "]\r}\rDEF ZAVO_ANIM_SCRIPT Script {\r\teventIn\tSFVec3f\tDoChase\r\tfield SFNode Veh USE "
        "Vehicle\r  field SFNode CHASEcam USE Anim_View\r  field SFVec3f cp 0 0 0\tdirectOutput "
        "TRUE\r\turl \"javascript:\r\tfunction initialize()\r\t{\r\t\tVeh.whichChoice = 2;\r\t}\r"
        "\tfunction DoChase(pos)\r\t{\r\t\tcp[0] = pos[0]+10;\r    \tcp[1] = pos[1]+2;\r    "
        "\tcp[2] = pos[2];\r    \tCHASEcam.position = cp;\r\t}\"\r}\r\r"
        "ROUTE CAR2.carPos_changed TO ZAVO_ANIM_SCRIPT.DoChase\r"
        "ROUTE ZAVOTime.fraction_changed TO VehiclePos.set_fraction\r"
        "ROUTE VehiclePos.value_changed TO CAR2.set_carPos\r"
        "ROUTE ZAVOTime.fraction_changed TO VehicleRot.set_fraction\r"
        "ROUTE VehicleRot.value_changed TO CAR2.set_carRot\r"
        "ROUTE ZAVOTime.fraction_changed TO LFPos.set_fraction\r"
        "ROUTE LFPos.value_changed TO CAR2.set_LFPos\r"
        "ROUTE ZAVOTime.fraction_changed TO RFPos.set_fraction\r"
        "ROUTE RFPos.value_changed TO CAR2.set_RFPos\r"
        "ROUTE ZAVOTime.fraction_changed TO RRPos.set_fraction\r"
        "ROUTE RRPos.value_changed TO CAR2.set_RRPos\r"
        "ROUTE ZAVOTime.fraction_changed TO LRPos.set_fraction\r"
        "ROUTE LRPos.value_changed TO CAR2.set_LRPos\r"
        "ROUTE ZAVOTime.fraction_changed TO LFRot.set_fraction\r"
        "ROUTE LFRot.value_changed TO CAR2.set_LFRot\r"
        "ROUTE ZAVOTime.fraction_changed TO RFRot.set_fraction\r"
        "ROUTE RFRot.value_changed TO CAR2.set_RFRot\r"
        "ROUTE ZAVOTime.fraction_changed TO RRRot.set_fraction\r"
        "ROUTE RRRot.value_changed TO CAR2.set_RRRot\r"
        "ROUTE ZAVOTime.fraction_changed TO LRRot.set_fraction\r"
        "ROUTE LRRot.value_changed TO CAR2.set_LRRot\r";
    ASSERT_GE(rest.size(), tail.size());
    EXPECT_EQ(rest.substr(rest.size() - tail.size()), tail);
    // Ten interpolators of 1000 values each.
    size_t lines = 0;
    for (size_t p = rest.find(",\r"); p != std::string::npos; p = rest.find(",\r", p + 1)) ++lines;
    EXPECT_EQ(lines, 10000u);
}

TEST(AnimationExport, MissingInputsWriteNothing) {
    TempDir dir;
    AnimationExportRequest req;
    req.outputPath = dir.file("WRLAnimation.wrl");
    req.logPath = dir.file("missing.csv");
    req.sceneryPath = dir.file("missing.wrl");
    EXPECT_NE(ExportAnimation(req), "");
    WriteFileBytes(req.logPath, MakeLog(20));
    EXPECT_NE(ExportAnimation(req).find("scenery"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(req.outputPath));
}

TEST(AnimationExport, RotationsAreVrmlAxisAngles) {
    TempDir dir;
    // 30 rows: yaw 0.5, wheel 1 rotation 0.25; everything else 0.
    std::string log = kRunLogHeader;
    for (int r = 1; r <= 30; ++r) {
        for (int k = 0; k < 23; ++k) {
            const double v = k == 0 ? r * 0.004 : k == 6 ? 0.5 : k == 12 ? 0.25 : 0.0;
            char buf[32];
            std::snprintf(buf, sizeof buf, " %0.3f,", v);
            log += buf;
        }
        log += "\r\n";
    }
    WriteFileBytes(dir.file("run.csv"), log);
    WriteFileBytes(dir.file("w.wrl"), "#VRML V2.0 utf8\n");
    AnimationExportRequest req{dir.file("run.csv"), dir.file("w.wrl"), dir.file("a.wrl"), 1.0f, 0};
    ASSERT_EQ(ExportAnimation(req), "");
    const std::string out = ReadFileBytes(req.outputPath);
    const auto body = out.find("DEF VehicleRot");
    // A yaw alone turns about the VRML y axis.
    EXPECT_NE(out.find("  keyValue [\r 0.000 1.000 0.000 0.500,\r", body), std::string::npos);
    // Wheel rotation is the second angle: about the matrix Y axis, reported as VRML z.
    const auto lf = out.find("DEF LFRot");
    EXPECT_EQ(out.find("  keyValue [\r", lf),
              out.find("  keyValue [\r 0.000 0.000 1.000 0.250,\r", lf));
}

TEST(AnimationExport, AddressesResolveFromTheOutputFolder) {
    const std::string from = "/data/demo", to = "/home/u/out";
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        // fields named url and ...Url, single and lists
        {"Inline { url \"../library/House.wrl\" }",
         "Inline { url \"../../../data/library/House.wrl\" }"},
        {"backUrl\t\"sky.jpg\"", "backUrl\t\"../../../data/demo/sky.jpg\""},
        {"url [ \"a.gif\", \"http://x/b.gif\" ]",
         "url [ \"../../../data/demo/a.gif\", \"http://x/b.gif\" ]"},
        // EXTERNPROTO addresses follow the interface
        {"EXTERNPROTO Car [ exposedField SFVec3f carPos ] \"../library/Car.wrl\"",
         "EXTERNPROTO Car [ exposedField SFVec3f carPos ] \"../../../data/library/Car.wrl\""},
        // left alone: schemes, absolute paths, names, other strings, comments
        {"url \"javascript: x = \\\"a.wrl\\\";\"", "url \"javascript: x = \\\"a.wrl\\\";\""},
        {"url \"/abs/t.jpg\" url \"#Start\"", "url \"/abs/t.jpg\" url \"#Start\""},
        {"description \"a.wrl\" fogType \"LINEAR\"", "description \"a.wrl\" fogType \"LINEAR\""},
        {"# url \"a.wrl\"\rurl \"b.wrl\"", "# url \"a.wrl\"\rurl \"../../../data/demo/b.wrl\""},
        {"exposedField MFString url [] DEF X Y { }", "exposedField MFString url [] DEF X Y { }"},
    };
    for (const auto& c : cases) EXPECT_EQ(RebaseAddresses(c.in, from, to), c.out) << c.in;
    EXPECT_EQ(RebaseAddresses("url \"../x.wrl\"", from, from), "url \"../x.wrl\"");
    // A NUL byte is part of a word, not the end of the scan.
    const std::string nul("url\0 \"a.wrl\" x\0y", 16);
    EXPECT_EQ(RebaseAddresses(nul, from, to), nul);
}

TEST(AnimationExport, WrittenElsewhereTheWorldStillResolvesAndResetsReplayInRowOrder) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("scenes/worlds"));
    std::filesystem::create_directories(dir.file("exports"));
    WriteFileBytes(dir.file("scenes/worlds/w.wrl"),
                   "#VRML V2.0 utf8\rInline { url \"../lib/house.wrl\" }\rDEF Vehicles Group {}\r");
    // A reset halfway: the time starts again from 0.
    std::string log = MakeLog(5001);
    std::string second = MakeLog(5001);
    log += second.substr(second.find('\n') + 1);
    WriteFileBytes(dir.file("run.csv"), log);

    AnimationExportRequest req{dir.file("run.csv"), dir.file("scenes/worlds/w.wrl"),
                               dir.file("exports/anim.wrl"), 1.0f, 0};
    std::string note;
    ASSERT_EQ(ExportAnimation(req, &note), "");
    EXPECT_NE(note.find("reset"), std::string::npos);
    const std::string out = ReadFileBytes(req.outputPath);
    EXPECT_NE(out.find("url \"../scenes/lib/house.wrl\""), std::string::npos);
    // Keys never go backwards; the cycle spans both runs.
    const auto samples = ReadAnimationSamples(log);
    EXPECT_FALSE(TimesAscend(samples));
    const auto keys = AnimationKeys(samples);
    for (size_t i = 1; i < keys.size(); ++i) ASSERT_GE(keys[i], keys[i - 1]) << i;
    EXPECT_NE(out.find("cycleInterval 39.9"), std::string::npos);

    // A log without a reset gives no note.
    WriteFileBytes(dir.file("run.csv"), MakeLog(10001));
    ASSERT_EQ(ExportAnimation(req, &note), "");
    EXPECT_TRUE(note.empty());
}
