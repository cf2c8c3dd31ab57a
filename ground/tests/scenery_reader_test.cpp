/*
 * Checks how scenery text becomes a GroundStore of vertices and triangles. Each test builds world
 * text, either by hand or with the FaceSet helper, reads it through Read or ReadSceneryGround, and
 * compares vertices, triangles or GroundHeight answers. Point lists pass through the enclosing
 * Transform, and the stored vertex takes the order (x, z, y), so the height lies in the third
 * slot. Faces are stored reversed and offset by the vertices already read. The last tests cover
 * broken input, running time on large inputs, and a full generated grid read back from a file.
 */
#include "ground/scenery_reader.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "ground/ground_height.h"
#include "ground/testing/grid_world.h"

namespace {

using Vertex = std::array<float, 3>;
using Triangle = std::array<int32_t, 3>;

// A Shape with one face set, as the scene generator writes it.
std::string FaceSet(const std::string& points, const std::string& faces) {
    return "Shape {\r appearance Appearance { material Material { } }\r"
           " geometry IndexedFaceSet {\r  ccw TRUE\r  coord Coordinate { point [\r" +
           points + "]\r  }\r  coordIndex [\r" + faces + "]\r }\r}\r";
}

// Fills a fresh store and ignores the success flag, so a test sees only what was kept.
GroundStore Read(const std::string& text, SceneryReadOptions options = {}) {
    GroundStore store;
    ReadSceneryGroundText(store, text, options);
    return store;
}

TEST(SceneryReader, TransformTranslatesAndScalesIntoGroundOrder) {
    const GroundStore store =
        Read("#VRML V2.0 utf8\nTransform {\n translation 10 0 5\n scale 2 2 2\n children [\n" +
             FaceSet(" 1 1 1, 0 0 0, 1 0 0,", " 0, 1, 2, -1,") + "]\n}\n");
    ASSERT_EQ(store.vertices.size(), 3u);
    // Point (1, 1, 1) scaled by 2 and moved by (10, 0, 5) is (12, 2, 7), which is stored as (x, z,
    // y) = {12, 7, 2}.
    EXPECT_EQ(store.vertices[0], (Vertex{12, 7, 2}));
    EXPECT_EQ(store.vertices[1], (Vertex{10, 5, 0}));
}

TEST(SceneryReader, TransformFieldRules) {
    const std::string points = " 1 1 1, 0 0 0, 1 0 0,";
    const std::string faces = " 0, 1, 2, -1,";
    struct Case {
        const char* name;
        std::string text;
        Vertex first;
    };
    // Each case starts from point (1, 1, 1). In the first, the last Transform keyword before the
    // face set is the inner one, and its body has already closed, so nothing applies. In the
    // second, the key "scale" is first found inside scaleOrientation and no number follows it, so
    // only the translation applies. In the fourth, "scale 2 y 2" reads just its first number. The
    // quaternion (0, 0, 1, 0) is a half turn about z, which gives (-1, -1, 1), stored as {-1, 1,
    // -1}.
    const Case cases[] = {
        {"closed transform before the face set is not used",
         "Transform { translation 5 5 5 children [ Transform { translation 1 2 3 } " +
             FaceSet(points, faces) + "] }",
         {1, 1, 1}},
        {"scaleOrientation before scale leaves the scale at 1",
         "Transform { scaleOrientation 0 1 0 0 scale 3 3 3 translation 1 0 0 children [ " +
             FaceSet(points, faces) + "] }",
         {2, 1, 1}},
        {"nested bodies do not count as the transform's fields",
         "Transform { children [ Group { translation 9 9 9 } ] " + FaceSet(points, faces) + "}",
         {1, 1, 1}},
        {"numbers that do not parse keep the reset value",
         "Transform { translation x 1 2 scale 2 y 2 children [ " + FaceSet(points, faces) + "] }",
         {2, 1, 1}},
        {"rotation is read as the quaternion (x, y, z, w)",
         "Transform { rotation 0 0 1 0 children [ " + FaceSet(points, faces) + "] }",
         {-1, 1, -1}},
    };
    for (const Case& c : cases) {
        const GroundStore store = Read(c.text);
        ASSERT_EQ(store.vertices.size(), 3u) << c.name;
        EXPECT_EQ(store.vertices[0], c.first) << c.name;
    }
}

TEST(SceneryReader, FacesAreReversedAndOffsetPerFaceSet) {
    const std::string set = FaceSet(" 0 0 0, 1 0 0, 0 0 1,", " 0, 1, 2, -1,");
    const GroundStore store = Read("#VRML V2.0 utf8\n" + set + set);
    ASSERT_EQ(store.triangles.size(), 2u);
    // Face 0, 1, 2 is stored as {0, 2, 1}. The second copy's indices are shifted by the three
    // vertices of the first.
    EXPECT_EQ(store.triangles[0], (Triangle{0, 2, 1}));
    EXPECT_EQ(store.triangles[1], (Triangle{3, 5, 4}));
}

TEST(SceneryReader, ListTerminatorsGiveTheSameStore) {
    const std::string points[] = {" 0 0 0, 1 0 0, 0 0 1, 1 0 1,", " 0 0 0, 1 0 0, 0 0 1, 1 0 1"};
    const std::string faces[] = {" 0, 1, 2, -1, 1, 3, 2, -1", " 0, 1, 2, -1,\r 1, 3, 2, -1, "};
    for (const auto& p : points) {
        for (const auto& f : faces) {
            const GroundStore store = Read("x" + FaceSet(p, f));
            EXPECT_EQ(store.vertices.size(), 4u) << p << " / " << f;
            ASSERT_EQ(store.triangles.size(), 2u) << p << " / " << f;
            EXPECT_EQ(store.triangles[1], (Triangle{1, 2, 3}));
        }
    }
}

TEST(SceneryReader, FourIndexFaceUsesItsFirstThree) {
    const GroundStore store =
        Read("x" + FaceSet(" 0 0 0, 1 0 0, 1 0 1, 0 0 1,", " 0, 1, 2, 3, -1,"));
    ASSERT_EQ(store.triangles.size(), 1u);
    EXPECT_EQ(store.triangles[0], (Triangle{0, 2, 1}));
}

TEST(SceneryReader, FaceIndicesOutsideTheirFaceSetAreDropped) {
    // Index 3 lies past this set's three points, -2 is negative, and 99999999999 does not fit in
    // int32. Those faces are dropped, so only the first face and the second set's face remain.
    const std::string first = FaceSet(" 0 0 0, 1 0 0, 0 0 1,",
                                      " 0, 1, 2, -1, 0, 1, 3, -1, 0, -2, 1, -1, "
                                      "0, 1, 99999999999, -1,");
    const std::string second = FaceSet(" 5 0 5, 6 0 5, 5 0 6,", " 0, 1, 2, -1,");
    const GroundStore store = Read("x" + first + second);
    ASSERT_EQ(store.triangles.size(), 2u);
    EXPECT_EQ(store.triangles[0], (Triangle{0, 2, 1}));
    EXPECT_EQ(store.triangles[1], (Triangle{3, 5, 4}));
}

TEST(SceneryReader, PointListOutsideItsShapeIsSkippedUnlessShapeIsNotRequired) {
    // The face set's own Shape has closed before its point list.
    const std::string text =
        "x Shape { geometry IndexedFaceSet { } } coord Coordinate { point [ 0 0 0, 1 0 0, 0 0 "
        "1, ] } coordIndex [\n 0, 1, 2, -1, ]";
    EXPECT_TRUE(Read(text).vertices.empty());
    // The default options need the face set's Shape to be open where the point list is.
    // requireShape = false drops that need.
    const GroundStore loose = Read(text, {.requireShape = false});
    EXPECT_EQ(loose.vertices.size(), 3u);
    EXPECT_EQ(loose.triangles.size(), 1u);
    // Without any Shape, only the loose reading finds it.
    const std::string bare =
        "x IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 0 1 ] }"
        " coordIndex [\n 0, 1, 2, -1 ] }";
    EXPECT_TRUE(Read(bare).triangles.empty());
    EXPECT_EQ(Read(bare, {.requireShape = false}).triangles.size(), 1u);
}

TEST(SceneryReader, NonFiniteAndBrokenNumbersLeaveTheirPointOut) {
    const GroundStore store =
        Read("x" + FaceSet(" 0 0 0, nan 0 0, 1 inf 0, 1e39 0 0, 1 0, 1 0 0, 0 0 1,",
                           " 0, 1, 2, -1, 1.9, 0, x, -1,"));
    // Of the seven entries, those with nan, inf, 1e39 (not finite as a float) or only two numbers
    // are left out. Face indices count only the kept points, so 0, 1, 2 still names the three kept
    // points. The face 1.9, 0, x yields no triangle.
    EXPECT_EQ(store.vertices.size(), 3u);
    ASSERT_EQ(store.triangles.size(), 1u);
    EXPECT_EQ(store.triangles[0], (Triangle{0, 2, 1}));
}

TEST(SceneryReader, MissingEmptyAndHostileFilesGiveWhatTheyHold) {
    GroundStore store;
    store.vertices.push_back({1, 1, 1});
    EXPECT_FALSE(ReadSceneryGround(store, "/nonexistent/zavo/world.wrl", {}));
    EXPECT_FALSE(ReadSceneryGround(store, std::filesystem::temp_directory_path().string(), {}));
    // A failed read, even on a directory path, still empties the store that held a vertex
    // beforehand.
    EXPECT_TRUE(store.vertices.empty());
    EXPECT_TRUE(store.triangles.empty());
    // With no triangles, the height query answers 0.
    EXPECT_EQ(GroundHeight(store, 0, 0, -10, 10), 0.0f);

    const std::string hostile[] = {
        "",
        "IndexedFaceSet {",
        "x Shape { IndexedFaceSet { coord Coordinate { point [ 1 2 3, 4 5",
        "x Shape { IndexedFaceSet { point [ 0 0 0, 1 0 0, 0 0 1 coordIndex [\n 0, 1, 2",
        "x Transform { Transform { Transform { Shape { IndexedFaceSet { point [",
        "x Shape { IndexedFaceSet { point [ ]]]]] coordIndex [\n -1, -1, -1, ]",
        "}}}}} x Shape { IndexedFaceSet { point [ 1 1 1, -1, coordIndex [ -1,",
        std::string(5000, '{') + "x Shape { IndexedFaceSet { point [ 0 0 0," +
            std::string(5000, '}'),
    };
    // The only check on broken text is that every stored index names an existing vertex.
    for (const auto& text : hostile) {
        const GroundStore s = Read(text);
        for (const auto& t : s.triangles)
            for (int32_t i : t) EXPECT_LT(static_cast<size_t>(i), s.vertices.size());
    }

    std::mt19937 random(7);
    std::string bytes(1 << 16, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    // Random bytes are only read; the test passes as long as reading returns.
    Read(bytes);
}

TEST(SceneryReader, ManyFaceSetsWithoutListsReadInLinearTime) {
    // Quadratic rescans would take minutes on these.
    std::string noLists = "x";
    for (int i = 0; i < 200000; ++i) noLists += "Shape { IndexedFaceSet { ";
    EXPECT_TRUE(Read(noLists).vertices.empty());
    EXPECT_TRUE(Read(noLists, {.requireShape = false}).vertices.empty());

    // Unclosed nested Transforms: each face set takes only the last one.
    std::string nested = "x";
    for (int i = 0; i < 20000; ++i)
        nested +=
            "Transform { translation 1 0 0 Shape { IndexedFaceSet { point [ 0 0 0, 1 0 0, "
            "0 0 1 ] coordIndex [\n 0, 1, 2, -1, ] ";
    const GroundStore deep = Read(nested);
    ASSERT_EQ(deep.vertices.size(), 60000u);
    EXPECT_EQ(deep.triangles.size(), 20000u);
    // Only the last translation (1, 0, 0) moves the last point (0, 0, 1), giving (1, 0, 1), stored
    // as {1, 1, 0}.
    EXPECT_EQ(deep.vertices.back(), (Vertex{1, 1, 0}));

    std::string many = "x";
    for (int i = 0; i < 50000; ++i)
        many +=
            "Transform { translation 1 0 0 children [ Shape { IndexedFaceSet { point [ 0 0 0, "
            "1 0 0, 0 0 1 ] coordIndex [\n 0, 1, 2, -1, ] } } ] }\n";
    const GroundStore store = Read(many);
    EXPECT_EQ(store.vertices.size(), 150000u);
    EXPECT_EQ(store.triangles.size(), 50000u);
}

TEST(SceneryReader, GeneratedWorldFileOfFullSizeIsReadWhole) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zavo-ground-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern string's own buffer
    // is passed.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string path = (dir / "grid.wrl").string();
    const GridWorldOptions options{.points = 300, .size = 1000.0, .hills = true};
    ASSERT_TRUE(WriteGridWorld(path, options));
    GroundStore store;
    EXPECT_TRUE(ReadSceneryGround(store, path, {}));
    std::filesystem::remove_all(dir);

    EXPECT_EQ(store.vertices.size(), 300u * 300u);
    // A grid of 300 × 300 points has 299 × 299 squares, each split into two triangles.
    EXPECT_EQ(store.triangles.size(), 2u * 299u * 299u);
    // Heights follow the generator's surface (written to 0.01 m).
    for (double x : {-400.0, -3.3, 0.0, 123.4, 499.0}) {
        for (double z : {-499.0, -10.0, 0.5, 250.0}) {
            const float h =
                GroundHeight(store, static_cast<float>(z), static_cast<float>(x), -100, 100);
            // The 0.05 tolerance covers heights written to 0.01 m plus interpolation across a
            // triangle.
            EXPECT_NEAR(h, GridWorldHeight(options, x, z), 0.05) << x << ", " << z;
        }
    }
}

}  // namespace
