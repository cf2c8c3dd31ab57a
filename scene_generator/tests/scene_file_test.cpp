/*
 * Tests the binary scene format and the scene helpers built on it. Image assembles an expected
 * little-endian byte image, I32At and F64At read values back at byte offsets, and Recorder
 * captures what the save and load hooks report. SampleScene gives a small, fully known scene whose
 * byte offsets the tests compute by hand. Across the tests, a successful save or load pushes its
 * path once as a recent file. A failed one reports a single message, pushes nothing and leaves the
 * open document byte-identical.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

#include "scene_file.h"
#include "temp_dir.h"

namespace {

// Little-endian pieces of a scene file image.
struct Image {
    // Each builder appends to bytes and returns *this, so one expression can describe a whole
    // file.
    std::string bytes;
    // The value is cast to uint32_t first, so negative counts are written in two's complement, low
    // byte first: -1 gives FF FF FF FF and 1 gives 01 00 00 00.
    Image& i32(int32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF));
        return *this;
    }
    Image& f64(double v) {
        // bit_cast copies the IEEE bit pattern unchanged, so NaN and infinities are written
        // exactly as the reader will see them.
        uint64_t b = std::bit_cast<uint64_t>(v);
        for (int k = 0; k < 8; ++k) bytes.push_back(static_cast<char>((b >> (8 * k)) & 0xFF));
        return *this;
    }
    // Used for the four padding bytes that follow the int in each road point, tree and building
    // record.
    Image& zeros(size_t n) {
        bytes.append(n, '\0');
        return *this;
    }
};

// The hook lambdas capture this, so a Recorder must outlive every SceneFileHooks it hands out.
struct Recorder {
    std::vector<std::string> recent, messages;
    SceneFileHooks hooks() {
        SceneFileHooks h;
        h.pushRecentFile = [this](const std::string& p) { recent.push_back(p); };
        h.message = [this](const std::string& text, const std::string& caption) {
            // The caption and text are joined as "caption: text", so a whole message can be
            // compared with one string.
            messages.push_back(caption + ": " + text);
        };
        return h;
    }
};

// Each byte goes through uint8_t before widening, so chars above 0x7F are not sign-extended. There
// is no bounds check, so at + 4 must not exceed the string's size.
int32_t I32At(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + k])) << (8 * k);
    return static_cast<int32_t>(v);
}

// Rebuilds the 64-bit pattern low byte first and reinterprets it as a double, mirroring
// Image::f64.
double F64At(const std::string& s, size_t at) {
    uint64_t v = 0;
    for (int k = 0; k < 8; ++k)
        v |= static_cast<uint64_t>(static_cast<uint8_t>(s[at + k])) << (8 * k);
    return std::bit_cast<double>(v);
}

// A small scene with one finished road, a road being drawn, trees and buildings.
std::unique_ptr<SceneDocument> SampleScene() {
    // Heights follow i * 10 + j + 0.5, so height(2, 1) is 21.5. Because roadCount is 1, the five
    // points counted for road index 1 belong to a road still being drawn.
    auto doc = std::make_unique<SceneDocument>();
    doc->gridCount = 3;
    doc->terrainSize = 90.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) doc->height(i, j) = i * 10 + j + 0.5;
    doc->roadCount = 1;
    doc->roadPointCounts[0] = 2;
    doc->roads[0][0] = {1.0, 2.0, 3.0, 4, 0};
    doc->roads[0][1] = {5.0, 6.0, 7.0, 8, 0};
    doc->roadPointCounts[1] = 5;  // being drawn, not finished
    doc->treeCount = 2;
    doc->trees[0] = {-1.0, -2.0, 0.0, 3, 0};
    doc->trees[1] = {4.0, 5.0, 9.5, 4, 0};
    doc->buildingCount = 1;
    doc->buildings[0] = {10.0, 11.0, 12.0, 0.75, 2, 0};
    return doc;
}

}  // namespace

// 50 * 50 heights of 8 bytes make 20000 bytes. Adding the 12-byte header (int grid count, double
// size) and three 4-byte zero counts gives 20024.
TEST(SceneFile, DefaultSceneIs20024BytesOfZeroHeights) {
    TempDir dir;
    auto doc = std::make_unique<SceneDocument>();
    Recorder rec;
    const std::string path = dir / "new.pvk";
    ASSERT_TRUE(SaveSceneFile(path, *doc, rec.hooks()));
    const std::string bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 20024u);
    EXPECT_EQ(I32At(bytes, 0), 50);
    EXPECT_EQ(F64At(bytes, 4), 200.0);
    // The heights start at offset 12, directly after the int grid count and the double, with no
    // alignment padding.
    EXPECT_EQ(bytes.substr(12, 20000), std::string(20000, '\0'));
    EXPECT_EQ(bytes.substr(20012), std::string(12, '\0'));  // no roads, trees, buildings
    // A successful save pushes its path to the recent list exactly once and shows no message.
    EXPECT_EQ(rec.recent, std::vector<std::string>{path});
    EXPECT_TRUE(rec.messages.empty());
}

// The expected image is built field by field, so any padding, byte-order change or extra record
// would make the strings differ.
TEST(SceneFile, LayoutIsPackedLittleEndianAndLeavesOutTheRoadBeingDrawn) {
    auto doc = SampleScene();
    const std::vector<uint8_t> raw = SerializeScene(*doc);
    const std::string bytes(raw.begin(), raw.end());

    Image expected;
    expected.i32(3).f64(90.0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) expected.f64(i * 10 + j + 0.5);
    // One road with two points. Each point is three doubles, an int and four zero bytes, 32 bytes
    // in all. Road index 1 is absent because only roadCount roads are written.
    expected.i32(1).i32(2);
    expected.f64(1).f64(2).f64(3).i32(4).zeros(4);
    expected.f64(5).f64(6).f64(7).i32(8).zeros(4);
    expected.i32(2);
    expected.f64(-1).f64(-2).f64(0).i32(3).zeros(4);
    expected.f64(4).f64(5).f64(9.5).i32(4).zeros(4);
    // A building record is four doubles, an int and padding, 40 bytes, after its count of 1.
    expected.i32(1).f64(10).f64(11).f64(12).f64(0.75).i32(2).zeros(4);
    EXPECT_EQ(bytes, expected.bytes);
}

TEST(SceneFile, RoundTripKeepsEveryFieldAndUnusedBytes) {
    TempDir dir;
    auto doc = SampleScene();
    // Nonzero padding values check that the unused words are stored and read back rather than
    // zeroed.
    doc->roads[0][1].unused = 0xA5A5A5A5u;
    doc->trees[1].unused = 7;
    std::string path = dir / "scene.pvk";
    ASSERT_TRUE(SaveSceneFile(path, *doc));

    auto loaded = std::make_unique<SceneDocument>();
    // Load clears point counts of roads past the loaded roadCount, including stale ones such as
    // this 99.
    loaded->roadPointCounts[3] = 99;  // cleared by loading
    Recorder rec;
    ASSERT_TRUE(LoadSceneFile(path, *loaded, rec.hooks()));
    EXPECT_EQ(rec.recent, std::vector<std::string>{path});
    EXPECT_EQ(SerializeScene(*loaded), SerializeScene(*doc));
    EXPECT_EQ(loaded->roadPointCounts[1], 0);
    EXPECT_EQ(loaded->roadPointCounts[3], 0);
    EXPECT_EQ(loaded->roads[0][1].unused, 0xA5A5A5A5u);
    // The tree's third double, 9.5 in the sample, comes back in the field named reserved.
    EXPECT_EQ(loaded->trees[1].reserved, 9.5);
    EXPECT_EQ(loaded->buildings[0].rotation, 0.75);
}

// LoadSceneFile takes the path by reference and may rewrite it. With no '.' anywhere in the
// string, ".pvk" is appended before opening.
TEST(SceneFile, PathWithoutFullStopGetsPvk) {
    TempDir dir;
    auto doc = SampleScene();
    ASSERT_TRUE(SaveSceneFile(dir / "demo.pvk", *doc));
    // The temp folder name holds no full stop, so ".pvk" is appended.
    ASSERT_EQ(dir.path().string().find('.'), std::string::npos);
    std::string path = dir / "demo";
    auto loaded = std::make_unique<SceneDocument>();
    ASSERT_TRUE(LoadSceneFile(path, *loaded));
    EXPECT_EQ(path, dir / "demo.pvk");
    EXPECT_EQ(loaded->gridCount, 3);

    // A full stop anywhere, here in a folder name, keeps the path as it is.
    std::filesystem::create_directory(dir / "my.folder");
    // The file is saved under the bare name, so the load below succeeds only if the path is used
    // unchanged.
    ASSERT_TRUE(SaveSceneFile(dir / "my.folder/demo", *doc));
    path = dir / "my.folder/demo";
    ASSERT_TRUE(LoadSceneFile(path, *loaded));
    EXPECT_EQ(path, dir / "my.folder/demo");
}

// A grid count of 301 is clamped to 300, and exactly 300 * 300 heights are consumed. The records
// after them must therefore be read from the right offset: the 4.5 lands at (299, 299), and the
// single tree follows.
TEST(SceneFile, GridCountAbove300ReadsExactly300By300Heights) {
    TempDir dir;
    Image img;
    img.i32(301).f64(500.0);
    for (int k = 0; k < 300 * 300; ++k) img.f64(k == 300 * 300 - 1 ? 4.5 : 0.0);
    // After the heights come road count 0, tree count 1 with one tree record (7, 8, 0, kind 2,
    // padding), then building count 0.
    img.i32(0).i32(1).f64(7).f64(8).f64(0).i32(2).zeros(4).i32(0);
    std::string path = dir / "big.pvk";
    WriteFile(path, img.bytes);
    auto doc = std::make_unique<SceneDocument>();
    ASSERT_TRUE(LoadSceneFile(path, *doc));
    EXPECT_EQ(doc->gridCount, 300);
    EXPECT_EQ(doc->height(299, 299), 4.5);
    EXPECT_EQ(doc->treeCount, 1);
    EXPECT_EQ(doc->trees[0].x, 7.0);
    EXPECT_EQ(doc->trees[0].kind, 2u);
}

TEST(SceneFile, BadFilesLeaveTheOpenSceneUntouched) {
    TempDir dir;
    auto good = SampleScene();
    const std::vector<uint8_t> raw = SerializeScene(*good);
    const std::string valid(raw.begin(), raw.end());

    // Returns a copy of the valid image with one little-endian int32 overwritten at the given
    // offset.
    auto withCount = [&](size_t offset, int32_t value) {
        std::string s = valid;
        for (int k = 0; k < 4; ++k)
            s[offset + k] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * k)) & 0xFF);
        return s;
    };
    // For the 3x3 sample, the offsets are: road count 84 (12 + 72), point count 88, tree count 156
    // (88 + 4 + 64), building count 224 (156 + 4 + 64). The file ends at 268 after the 40-byte
    // building.
    const size_t roadCountAt = 12 + 9 * 8;
    const size_t pointCountAt = roadCountAt + 4;
    const size_t treeCountAt = pointCountAt + 4 + 2 * 32;
    const size_t buildingCountAt = treeCountAt + 4 + 2 * 32;

    // Truncations at each section boundary, counts just past what the test expects to be accepted
    // (11 roads, 10001 points, 101 trees, 21 buildings), non-positive grid counts, and zero or NaN
    // terrain sizes in a minimal 1x1 image.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"ends in the header", valid.substr(0, 10)},
        {"ends in the heights", valid.substr(0, 40)},
        {"ends before the road count", valid.substr(0, roadCountAt + 2)},
        {"ends in a road", valid.substr(0, pointCountAt + 40)},
        {"ends in the trees", valid.substr(0, treeCountAt + 20)},
        {"ends before the building count", valid.substr(0, buildingCountAt)},
        {"ends in the buildings", valid.substr(0, valid.size() - 1)},
        {"grid count 0", withCount(0, 0)},
        {"negative grid count", withCount(0, -5)},
        {"11 roads", withCount(roadCountAt, 11)},
        {"negative road count", withCount(roadCountAt, -1)},
        {"10001 road points", withCount(pointCountAt, 10001)},
        {"101 trees", withCount(treeCountAt, 101)},
        {"21 buildings", withCount(buildingCountAt, 21)},
        {"negative building count", withCount(buildingCountAt, -2)},
        {"zero terrain size", Image{}.i32(1).f64(0.0).f64(0).i32(0).i32(0).i32(0).bytes},
        {"NaN terrain size", Image{}.i32(1).f64(std::nan("")).f64(0).i32(0).i32(0).i32(0).bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir / "bad.pvk";
        WriteFile(path, c.bytes);
        auto doc = SampleScene();
        // This count is past roadCount, so SerializeScene ignores it. It is checked separately
        // below.
        doc->roadPointCounts[4] = 17;  // a road being drawn survives too
        const std::vector<uint8_t> before = SerializeScene(*doc);
        Recorder rec;
        EXPECT_FALSE(LoadSceneFile(path, *doc, rec.hooks()));
        EXPECT_EQ(rec.messages, std::vector<std::string>{"Plavik: Could not open File."});
        EXPECT_TRUE(rec.recent.empty());
        // The document must match its state before the call byte for byte, so a failing load
        // cannot have written any field.
        EXPECT_EQ(SerializeScene(*doc), before);
        EXPECT_EQ(doc->roadPointCounts[4], 17);
    }
    // Unreadable paths give the same message; a pipe is not waited on.
    const std::string pipe = dir / "pipe.pvk";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // A missing file, a directory path ending in '/', and the FIFO: each must fail with one
    // message, and the scene must keep its grid count of 3.
    for (std::string path : {dir / "missing.pvk", dir.path().string() + "/", pipe}) {
        auto doc = SampleScene();
        Recorder rec;
        EXPECT_FALSE(LoadSceneFile(path, *doc, rec.hooks()));
        EXPECT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(doc->gridCount, 3);
    }
}

// The test expects any size, height or position whose magnitude exceeds 1000 km, here up to 1e300
// or down to -2e6, to fail parsing with one fixed error text.
TEST(SceneFile, PlacesBeyondWhatAWorldHoldsAreRefused) {
    // Each case puts one value out of range into the sample scene.
    struct Case {
        const char* what;
        void (*spoil)(SceneDocument&);
    } const cases[] = {
        {"terrain size", [](SceneDocument& d) { d.terrainSize = 1e300; }},
        {"height", [](SceneDocument& d) { d.height(1, 1) = 4e252; }},
        {"height below", [](SceneDocument& d) { d.height(0, 2) = -2e6; }},
        {"road point", [](SceneDocument& d) { d.roads[0][1].y = 1e7; }},
        {"tree", [](SceneDocument& d) { d.trees[0].x = -1e9; }},
        {"building", [](SceneDocument& d) { d.buildings[0].rotation = 1e20; }},
    };
    const auto ok = SampleScene();
    const std::vector<uint8_t> good = SerializeScene(*ok);
    auto back = std::make_unique<SceneDocument>();
    // The unspoiled sample parses, so each failure below comes from the single value the case
    // changes.
    ASSERT_TRUE(ParseSceneBytes(good.data(), good.size(), *back));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = SampleScene();
        c.spoil(*doc);
        const std::vector<uint8_t> bytes = SerializeScene(*doc);
        auto loaded = std::make_unique<SceneDocument>();
        std::string error;
        EXPECT_FALSE(ParseSceneBytes(bytes.data(), bytes.size(), *loaded, &error));
        EXPECT_EQ(error, "a size, height or position is beyond 1000 km");
    }
}

// Opening a file in a missing folder fails. The save reports the same message a failed load gives
// and adds no recent entry.
TEST(SceneFile, SaveFailureIsReportedAndNotPushed) {
    TempDir dir;
    auto doc = SampleScene();
    Recorder rec;
    EXPECT_FALSE(SaveSceneFile(dir / "no-such-folder/x.pvk", *doc, rec.hooks()));
    EXPECT_EQ(rec.messages, std::vector<std::string>{"Plavik: Could not open File."});
    EXPECT_TRUE(rec.recent.empty());
}

// NewScene resets size to 200 and clears counts, point counts and heights, but leaves gridCount as
// it was.
TEST(SceneDocument, NewSceneKeepsGridCountAndResetsTheRest) {
    auto doc = SampleScene();
    doc->gridCount = 3;
    doc->terrainSize = 123.0;
    NewScene(*doc);
    EXPECT_EQ(doc->gridCount, 3);
    EXPECT_EQ(doc->terrainSize, 200.0);
    EXPECT_EQ(doc->roadCount, 0);
    EXPECT_EQ(doc->roadPointCounts[1], 0);
    EXPECT_EQ(doc->treeCount, 0);
    EXPECT_EQ(doc->buildingCount, 0);
    EXPECT_EQ(doc->height(2, 2), 0.0);
}

TEST(SceneDocument, TerrainHeightAt) {
    auto doc = std::make_unique<SceneDocument>();
    doc->gridCount = 4;
    // Here the first coordinate selects i: the value at (-5, -10) lies halfway between (1, 1) = 2
    // and (2, 1) = 4, giving 3. At (-5, -5) the four corners average (2 + 4 + 6 + 8) / 4 = 5.
    doc->terrainSize = 40.0;  // cell 10 m, grid point (i, j) at (10i - 20, 10j - 20)
    doc->height(1, 1) = 2.0;
    doc->height(2, 1) = 4.0;
    doc->height(1, 2) = 6.0;
    doc->height(2, 2) = 8.0;
    doc->height(3, 3) = 9.0;
    doc->height(0, 0) = -3.0;
    doc->height(0, 1) = -3.0;
    doc->height(1, 0) = -3.0;

    EXPECT_EQ(TerrainHeightAt(*doc, -10.0, -10.0, false), 2.0);  // grid point
    EXPECT_EQ(TerrainHeightAt(*doc, 0.0, 0.0, false), 8.0);
    EXPECT_DOUBLE_EQ(TerrainHeightAt(*doc, -5.0, -5.0, false), 5.0);  // cell centre
    EXPECT_DOUBLE_EQ(TerrainHeightAt(*doc, -5.0, -10.0, false), 3.0);
    // The upper edges read the missing grid points as 0: (S, S) is clamped to (S/2, S/2).
    EXPECT_EQ(TerrainHeightAt(*doc, 40.0, 40.0, false), 0.0);
    EXPECT_DOUBLE_EQ(TerrainHeightAt(*doc, 15.0, 15.0, false), 9.0 * 0.25);
    // Water clamp: negative ground reads 0.25, zero stays zero.
    EXPECT_EQ(TerrainHeightAt(*doc, -20.0, -20.0, false), -3.0);
    // With the water flag, the -3 at (-20, -20) reads 0.25, while (20, -20) maps to the missing
    // index 4 and stays 0.
    EXPECT_EQ(TerrainHeightAt(*doc, -20.0, -20.0, true), 0.25);
    EXPECT_EQ(TerrainHeightAt(*doc, 20.0, -20.0, true), 0.0);
    // Far outside is clamped onto the edge; NaN gives no crash.
    EXPECT_EQ(TerrainHeightAt(*doc, -1e300, -1e300, false), -3.0);
    (void)TerrainHeightAt(*doc, std::nan(""), 0.0, true);
}

// Each spoiled value is tried as NaN, +inf and -inf. The reason string names the record in 1-based
// terms, so roads[0][1] is "point 2 of road 1", while a bad lift names only the road.
TEST(SceneFile, NonFiniteValueInAnyRecordRefusesTheWholeFile) {
    TempDir dir;
    const double kBad[] = {std::nan(""), INFINITY, -INFINITY};
    // Each case spoils one value of the sample scene.
    const struct {
        const char* what;
        void (*spoil)(SceneDocument&, double);
        const char* named;
    } cases[] = {
        {"height", [](SceneDocument& d, double v) { d.height(2, 1) = v; }, "grid point (2, 1)"},
        {"road x", [](SceneDocument& d, double v) { d.roads[0][1].x = v; }, "point 2 of road 1"},
        {"road y", [](SceneDocument& d, double v) { d.roads[0][0].y = v; }, "point 1 of road 1"},
        {"road lift", [](SceneDocument& d, double v) { d.roads[0][1].lift = v; }, "road 1"},
        {"tree x", [](SceneDocument& d, double v) { d.trees[1].x = v; }, "tree 2"},
        {"tree y", [](SceneDocument& d, double v) { d.trees[0].y = v; }, "tree 1"},
        {"building x", [](SceneDocument& d, double v) { d.buildings[0].x = v; }, "building 1"},
        {"building y", [](SceneDocument& d, double v) { d.buildings[0].y = v; }, "building 1"},
        {"building ground", [](SceneDocument& d, double v) { d.buildings[0].groundHeight = v; },
         "building 1"},
        {"building rotation", [](SceneDocument& d, double v) { d.buildings[0].rotation = v; },
         "building 1"},
    };
    for (const auto& c : cases) {
        for (double bad : kBad) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(bad));
            auto spoiled = SampleScene();
            c.spoil(*spoiled, bad);
            std::string path = dir / "spoiled.pvk";
            const std::vector<uint8_t> bytes = SerializeScene(*spoiled);
            WriteFile(path, std::string(bytes.begin(), bytes.end()));

            auto doc = std::make_unique<SceneDocument>();
            // A treeCount of 1 makes the starting document differ from a default one, so an
            // overwrite by the load would show in the comparison.
            doc->treeCount = 1;
            const std::vector<uint8_t> before = SerializeScene(*doc);
            Recorder rec;
            std::string reason;
            SceneFileHooks hooks = rec.hooks();
            // Pointing hooks.reason at a string asks the loader to store its failure reason there.
            hooks.reason = &reason;
            EXPECT_FALSE(LoadSceneFile(path, *doc, hooks));
            EXPECT_EQ(rec.messages, std::vector<std::string>{"Plavik: Could not open File."});
            EXPECT_NE(reason.find(c.named), std::string::npos) << reason;
            EXPECT_NE(reason.find("not a finite number"), std::string::npos) << reason;
            EXPECT_TRUE(rec.recent.empty());
            EXPECT_EQ(SerializeScene(*doc), before);
        }
    }
    // The tree's reserved value is never used: it is copied through as it is.
    auto doc = SampleScene();
    // A NaN in reserved still parses, and the NaN comes back unchanged.
    doc->trees[0].reserved = std::nan("");
    const std::vector<uint8_t> bytes = SerializeScene(*doc);
    auto loaded = std::make_unique<SceneDocument>();
    ASSERT_TRUE(ParseSceneBytes(bytes.data(), bytes.size(), *loaded));
    EXPECT_TRUE(std::isnan(loaded->trees[0].reserved));
}
