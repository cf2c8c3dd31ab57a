/*
 * Tests the road part of the world writer. A straight road's whole group text is compared byte for
 * byte, and the closing edge pair, ground height under the road and terrain shaping are checked by
 * case. Crossing lifts are compared value for value with a plainly written reference scan.
 * Degenerate roads must give no NaN or infinite numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "road_geometry.h"
#include "world_test_support.h"

namespace {

// Crossing lifts are computed before the group is appended, so the road points carry their lifts
// when written.
std::string RoadGroup(SceneDocument& doc, const WorldSources& src, int road = 0) {
    ComputeCrossingLifts(doc, src.library);
    std::string out;
    AppendRoadGroup(out, doc, src.options, src.library, src.libraryFolder, road);
    return out;
}

// The appearance shared by the left and right edge groups.
const char* kEdgeHead =
    "        material Material {\r          diffuseColor 0.3 0.3 0.3\r          ambientIntensity "
    "0.217\r"
    "          specularColor 0.1 0.1 0.1\r          shininess 0.02\r          transparency 0\r"
    "        }\r      }\r";
const char* kEdgeGeometryTail =
    "        ccw TRUE\r        solid FALSE\r        coord Coordinate { point [\r";
// The edge faces shared by both edges; each road point contributes three edge vertices.
const char* kEdgeFaces =
    "]\r       }\r        coordIndex [\r           5, 3, 2, -1,\r           0, 2, 3, -1"
    "           3, 4, 0, -1,\r           1, 0, 4, -1"
    ",\r           5, 3, 2, -1,\r           0, 2, 3, -1,\r           3, 4, 0, -1,\r           1, "
    "0, 4, -1"
    ",\r           8, 6, 5, -1,\r           3, 5, 6, -1,\r           6, 7, 3, -1,\r           4, "
    "3, 7, -1"
    " ]\r        }\r    }\r]}\r";

}  // namespace

// Width 7 puts the strip 3.5 m to each side at height 0.5, with each edge rising to 0.7 at 4.5 m
// and falling to 0.0 at 6.5 m.
TEST(RoadGeometry, StraightThreePointRoad) {
    auto doc = std::make_unique<SceneDocument>();
    doc->roadCount = 1;
    SetRoad(*doc, 0, {{0, 0}, {20, 0}, {40, 0}});
    const WorldSources src = TestSources();
    const std::string expected =
        std::string(
            "DEF ROAD_A Transform {\r  children [\r    Viewpoint {\r    position 0.000000  "
            "1.500000 0.000000\r") +
        "    orientation\t0.01 1 0 -1.570000\r    description\t\"Road ROAD_A\"\r    }\r" +
        "    Shape {\r      appearance Appearance {\r        material Material {\r          "
        "diffuseColor 1 0 0\r" +
        "          ambientIntensity 0.0\r          specularColor 0 0 0\r          shininess 0\r    "
        "      transparency 0\r" +
        "        }\r        texture ImageTexture { url \"/lib/Images/asphalt.jpg\" }\r      }\r" +
        "        #roadlane    (tag for ZAVO!)\r" +
        "      geometry DEF ROADFACESET IndexedFaceSet {\r        ccw TRUE\r        solid FALSE\r  "
        "      coord Coordinate { point [\r" +
        // B lies 3.5 m towards -y, A towards +y (cos of pi/2 leaves a -0.0 on B's x).
        "           -0.0  0.5 -3.5,  0.0  0.5  3.5" +
        ",\r           20.0  0.5 -3.5, 20.0  0.5  3.5" +
        ",\r           40.0  0.5 -3.5, 40.0  0.5  3.5" +
        "]\r       }\r        texCoord TextureCoordinate {\r          point [0 0, 0 1, 1 0, 1 1" +
        ",\r                 0 0, 0 1, 1 0, 1 1,\r                 0 0, 0 1, 1 0, 1 1" +
        "]\r       }\r        coordIndex [\r           0, 1, 2, -1,\r           1, 3, 2, -1" +
        ",\r           0, 1, 2, -1,\r           1, 3, 2, -1,\r           2, 3, 4, -1,\r           "
        "3, 5, 4, -1" +
        " ]\r        }\r    }]}\r" +
        "DEF LEFTEDGEROAD_A Transform { children [\r  Shape {\r      appearance Appearance {\r" +
        kEdgeHead + "      geometry DEF LEFTEDGEFACE IndexedFaceSet {\r" + kEdgeGeometryTail +
        "           -0.0  0.7 -4.5, -0.0  0.0 -6.5, -0.0  0.5 -3.5,\r" +
        "           20.0  0.7 -4.5, 20.0  0.0 -6.5, 20.0  0.5 -3.5,\r" +
        "           40.0  0.7 -4.5, 40.0  0.0 -6.5, 40.0  0.5 -3.5,\r" + kEdgeFaces +
        "DEF RIGHTEDGEROAD_A Transform { children [ \r   Shape {\r      appearance Appearance {\r" +
        kEdgeHead + "      geometry DEF RIGHTEDGEFACE IndexedFaceSet {\r" + kEdgeGeometryTail +
        "            0.0  0.7  4.5,  0.0  0.5  3.5,  0.0  0.0  6.5,\r" +
        "           20.0  0.7  4.5, 20.0  0.5  3.5, 20.0  0.0  6.5,\r" +
        "           40.0  0.7  4.5, 40.0  0.5  3.5, 40.0  0.0  6.5,\r" + kEdgeFaces;
    // Any change in numbers, spacing or the "\r" line ends of the group fails this comparison.
    EXPECT_EQ(RoadGroup(*doc, src), expected);

    // In the world the group follows the start marker, which takes slot 0's second point.
    const std::string world = BuildWorldText(*doc, src, WorldForm::Export);
    // The start marker is written directly before the first road group.
    EXPECT_NE(world.find("# Start: 0.000000 20.000000 90.000000\rDEF ROAD_A Transform {\r"),
              std::string::npos);
}

// The last point (0, 10) is 10 m from the first. Width 7 gives two road widths of 14 > 10, so a
// closing fifth pair is added; width 4 gives 8 < 10, leaving four pairs.
TEST(RoadGeometry, ClosingEdgePairWithinTwoRoadWidths) {
    auto doc = std::make_unique<SceneDocument>();
    doc->roadCount = 1;
    SetRoad(*doc, 0, {{0, 0}, {30, 0}, {30, 30}, {0, 10}});  // last point 10 m from the first
    for (auto [width, pairs] : {std::pair{7.0, 5u}, std::pair{4.0, 4u}}) {
        SCOPED_TRACE(width);
        const std::string group = RoadGroup(*doc, TestSources(width));
        // Each pair writes one texture quadruple, so counting quadruples counts pairs.
        EXPECT_EQ(CountOf(group, "0 0, 0 1, 1 0, 1 1"), pairs);
        const std::string coords = Piece(group, "coord Coordinate { point [\r", "]");
        // Two vertices per pair give 2 * pairs - 1 separating commas, e.g. 9 for 5 pairs.
        EXPECT_EQ(CountOf(coords, ","), 2 * pairs - 1);
        if (pairs == 5u) {  // the closing pair repeats the first one
            // The first vertex line is cut out and must reappear after the last ",\r" separator.
            const std::string first =
                coords.substr(coords.find('\r') + 1, coords.find(",\r") - coords.find('\r') - 1);
            EXPECT_EQ(coords.substr(coords.rfind(",\r") + 2, first.size()), first);
        }
    }
}

// Road 0 runs along x and road 1 along y; point 25 of road 1 is the crossing at the origin. The
// lift is 4 cos((j-k) pi / 8) + 4: 8 at k = 25, 4 at 21 and 29, about 0 at 17 and 33, and exactly
// 0 outside the window.
TEST(RoadGeometry, LaterRoadIsLiftedWhereRoadsCross) {
    auto doc = std::make_unique<SceneDocument>();
    doc->roadCount = 2;
    for (int k = 0; k <= 50; ++k) {
        doc->roads[0][k] = {-50.0 + 2 * k, 0.0, 3.0, 0, 0};  // stale lifts are cleared
        doc->roads[1][k] = {0.0, -50.0 + 2 * k, 0.0, 0, 0};
    }
    doc->roadPointCounts[0] = doc->roadPointCounts[1] = 51;
    ComputeCrossingLifts(*doc, TestSources().library);  // m = 8 points
    for (int k = 0; k <= 50; ++k) EXPECT_EQ(doc->roads[0][k].lift, 0.0) << k;
    EXPECT_DOUBLE_EQ(doc->roads[1][25].lift, 8.0);
    EXPECT_DOUBLE_EQ(doc->roads[1][21].lift, 4.0);
    EXPECT_DOUBLE_EQ(doc->roads[1][29].lift, 4.0);
    EXPECT_NEAR(doc->roads[1][17].lift, 0.0, 1e-12);
    EXPECT_NEAR(doc->roads[1][33].lift, 0.0, 1e-12);
    EXPECT_EQ(doc->roads[1][16].lift, 0.0);
    EXPECT_EQ(doc->roads[1][34].lift, 0.0);

    // A loop within one road lifts its later part over its earlier part: point 8
    // passes point 4 again.
    doc->roadCount = 1;
    // Point 8 (40.5, 0.3) is about 0.58 m from point 4 (40, 0), within half of sampling 4; point 4
    // is 4 points behind, so it gets 4 cos(pi / 2) + 4 = 4.
    SetRoad(*doc, 0,
            {{0, 0},
             {10, 0},
             {20, 0},
             {30, 0},
             {40, 0},
             {50, 0},
             {50, 10},
             {45, 10},
             {40.5, 0.3},
             {40, -10},
             {40, -20},
             {40, -30},
             {40, -40}});
    ComputeCrossingLifts(*doc, TestSources(7.0, 4.0).library);
    EXPECT_DOUBLE_EQ(doc->roads[0][8].lift, 8.0);
    EXPECT_DOUBLE_EQ(doc->roads[0][4].lift, 4.0);
}

namespace {

// The crossing scan written out plainly: every point of road a against every
// later point, jumping 5 points on after each hump.
void PlainCrossingLifts(SceneDocument& doc, const double* sampling) {
    const int roads = doc.roadCount;
    for (int r = 0; r < roads; ++r)
        for (int k = 0; k < doc.roadPointCounts[r]; ++k) doc.roads[r][k].lift = 0;
    for (int a = 0; a < roads; ++a) {
        const int na = doc.roadPointCounts[a];
        // The hump reaches m points to each side, at least 8; e.g. sampling 12 gives 12.
        const int m = std::max(8, static_cast<int>(sampling[a]));
        for (int i = 0; i < na; ++i) {
            // Road a is only checked against itself and later roads, so a crossing lifts only the
            // later road, or the later part of the same road.
            for (int b = a; b < roads && i < na; ++b) {
                const int nb = doc.roadPointCounts[b];
                for (int j = 0; j < nb && i < na; ++j) {
                    // On the same road, neighbours less than 4 points on, the first 4 points and
                    // the last 3 are never counted as crossings.
                    if (b == a && (j - i < 4 || i < 4 || j >= nb - 3)) continue;
                    const double dx = doc.roads[a][i].x - doc.roads[b][j].x;
                    const double dy = doc.roads[a][i].y - doc.roads[b][j].y;
                    // A crossing is a point of road b within half of road b's sampling length of
                    // the point of road a.
                    if (std::sqrt(dx * dx + dy * dy) < sampling[b] / 2) {
                        // The window is clipped to road b's points; the cosine hump adds 8 at j
                        // and 0 at m points away.
                        for (int k = std::max(0, j - m); k < std::min(j + m + 1, nb); ++k)
                            doc.roads[b][k].lift +=
                                4.0 * std::cos((j - k) * 3.14159265358979323846 / m) + 4.0;
                        // Both indexes jump 5 points so the same crossing is not counted again;
                        // the loop conditions on i stop the scan once i passes the end.
                        i += 5;
                        j += 5;
                    }
                }
            }
        }
    }
}

}  // namespace

// The optimised and plain scans must agree exactly, and the roads must hold enough crossings for
// that to mean something.
TEST(RoadGeometry, CrossingLiftsMatchThePlainScan) {
    // Winding roads that cross each other and themselves many times.
    auto doc = std::make_unique<SceneDocument>();
    WorldSources src = TestSources();
    // With these sampling lengths the hump half-widths are 8, 9, 8, 8 and 12.
    const double sampling[] = {2.0, 9.5, 4.0, 2.0, 12.0};
    for (int r = 0; r < 5; ++r) {
        src.library.roads[r].name = "R" + std::to_string(r);
        src.library.roads[r].size[0] = 7.0;
        src.library.roads[r].size[1] = sampling[r];
    }
    doc->roadCount = 5;
    for (int r = 0; r < 5; ++r) {
        const int n = 300 + 97 * r;
        for (int k = 0; k < n; ++k) {
            const double t = k * 0.05 + r;
            // Each road's point refers to library entry r through its style, so each road uses its
            // own sampling.
            doc->roads[r][k] = {60 * std::sin(t * (1.0 + 0.3 * r)) + 3 * r,
                                50 * std::cos(t * 1.7) - 2 * r, 0.0, static_cast<uint32_t>(r), 0u};
        }
        doc->roadPointCounts[r] = n;
    }
    // The copy is taken before either scan, so both start from the same points and lifts.
    auto plain = std::make_unique<SceneDocument>(*doc);
    ComputeCrossingLifts(*doc, src.library);
    PlainCrossingLifts(*plain, sampling);
    int humps = 0;
    for (int r = 0; r < 5; ++r)
        for (int k = 0; k < doc->roadPointCounts[r]; ++k) {
            // Doubles are compared exactly, so both scans must add the same terms in the same
            // order.
            ASSERT_EQ(doc->roads[r][k].lift, plain->roads[r][k].lift) << r << " " << k;
            humps += doc->roads[r][k].lift == 8.0;
        }
    // A hump peak is a lift of exactly 8; more than 20 of them show the scan found many crossings.
    EXPECT_GT(humps, 20);
}

TEST(RoadGeometry, GroundUnderTheRoad) {
    // Each case: terrain heights by row j, options, expected first strip line and left triple.
    struct Case {
        const char* what;
        double rowHeight;  // height of grid row j = 25 (y = 0); other rows 0
        double slope;      // plus slope * j on every row
        bool waterEnabled;
        bool followTerrain;
        const char* strip;
        const char* leftTriple;
    } cases[] = {
        {"water clamp", -5, 0, true, false, "           -20.0  0.8 -3.5, -20.0  0.8  3.5",
         "           -20.0  0.9 -4.5, -20.0  0.0 -6.5, -20.0  0.8 -3.5,\r"},
        {"no water", -5, 0, false, false, "           -20.0 -4.5 -3.5, -20.0 -4.5  3.5",
         "           -20.0 -4.3 -4.5, -20.0  0.0 -6.5, -20.0 -4.5 -3.5,\r"},
        {"shoulder raised", 20, 0, true, false, "           -20.0 20.5 -3.5, -20.0 20.5  3.5",
         "           -20.0 20.7 -4.5, -20.0  6.0 -6.5, -20.0 20.5 -3.5,\r"},
        {"shoulder not raised", 6, 0, true, false, "           -20.0  6.5 -3.5, -20.0  6.5  3.5",
         "           -20.0  6.7 -4.5, -20.0  0.0 -6.5, -20.0  6.5 -3.5,\r"},
        {"centre height on both sides", 0, 1, true, false,
         "           -20.0 25.5 -3.5, -20.0 25.5  3.5",
         "           -20.0 25.7 -4.5, -20.0 23.4 -6.5, -20.0 25.5 -3.5,\r"},
        {"each side its own height", 0, 1, true, true,
         "           -20.0 24.6 -3.5, -20.0 26.4  3.5",
         "           -20.0 24.8 -4.5, -20.0 23.4 -6.5, -20.0 24.6 -3.5,\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 200 m over 50 points gives 4 m cells, so y = 0 falls on row 25.
        auto doc = std::make_unique<SceneDocument>();  // 50 x 50 over 200 m: 4 m cells
        for (int i = 0; i < 50; ++i)
            for (int j = 0; j < 50; ++j)
                doc->height(i, j) = (j == 25 ? c.rowHeight : 0.0) + c.slope * j;
        doc->roadCount = 1;
        SetRoad(*doc, 0, {{-20, 0}, {0, 0}, {20, 0}});
        WorldSources src = TestSources();
        src.options.waterEnabled = c.waterEnabled;
        src.options.followTerrain = c.followTerrain;
        const std::string group = RoadGroup(*doc, src);
        EXPECT_NE(group.find(std::string("point [\r") + c.strip + ",\r"), std::string::npos)
            << group.substr(0, 900);
        EXPECT_NE(group.find(std::string("point [\r") + c.leftTriple), std::string::npos);
    }
}

// The grid's x line -20 is column i = 20; rows 24 to 27 lie within the road's reach, and column 21
// at x = -16 lies between the road's points.
TEST(RoadGeometry, TerrainIsShapedToTheRoadUnlessItFollowsTheTerrain) {
    auto doc = std::make_unique<SceneDocument>();
    for (int i = 0; i < 50; ++i)
        for (int j = 0; j < 50; ++j) doc->height(i, j) = j == 25 ? 2.0 : 0.0;
    // A distinct height at (20, 24) shows shaping replaces it with the centre height 2, while
    // following the terrain keeps 1.
    doc->height(20, 24) = 1.0;
    doc->roadCount = 1;
    SetRoad(*doc, 0, {{-20, 0}, {0, 0}, {20, 0}});  // along x over the grid lines x = -20, 0, 20
    WorldSources src = TestSources();

    ShapedVertices v = BuildTerrainVertices(*doc);
    ShapeTerrainToRoads(*doc, src.library, v);
    auto at = [&](int i, int j) { return v[i * 50 + j]; };
    // Rows j = 24, 25 pulled to the edge at y = -3.5, rows 26, 27 to +3.5, all at the centre
    // height.
    EXPECT_EQ(at(20, 24), (std::array<double, 3>{-20, -3.5, 2.0}));
    EXPECT_EQ(at(20, 25), (std::array<double, 3>{-20, -3.5, 2.0}));
    EXPECT_EQ(at(20, 26), (std::array<double, 3>{-20, 3.5, 2.0}));
    EXPECT_EQ(at(20, 27), (std::array<double, 3>{-20, 3.5, 2.0}));
    EXPECT_EQ(at(20, 28), (std::array<double, 3>{-20, 12, 0.0}));
    EXPECT_EQ(at(21, 25), (std::array<double, 3>{-16, 0, 2.0}));  // between grid lines: untouched
    EXPECT_EQ(at(30, 24)[1], -3.5);
    EXPECT_EQ(at(25, 27)[1], 3.5);

    const std::string shaped = BuildWorldText(*doc, src, WorldForm::Export);
    // In the shaped world the vertices stand at the road edges at the centre height; following the
    // terrain they keep their grid positions and heights.
    EXPECT_NE(shaped.find(" -20.00 2.00 -3.50, \r -20.00 2.00 -3.50, \r -20.00 2.00 3.50, \r"),
              std::string::npos);
    src.options.followTerrain = true;
    const std::string followed = BuildWorldText(*doc, src, WorldForm::Export);
    EXPECT_NE(followed.find(" -20.00 1.00 -4.00, \r -20.00 2.00 0.00, \r -20.00 0.00 4.00, \r"),
              std::string::npos);
    // No vertex is moved to the edge at -3.5 once the terrain is followed.
    EXPECT_EQ(followed.find("-3.50, \r"), std::string::npos);
}

TEST(RoadGeometry, DegenerateRoadsGiveNoBrokenNumbers) {
    auto doc = std::make_unique<SceneDocument>();
    doc->roadCount = 3;
    // A single point gives no group, so the names ROAD_B and ROAD_C still go to roads 1 and 2.
    SetRoad(*doc, 0, {{5, 5}});                   // one point: no group
    SetRoad(*doc, 1, {{0, 0}, {0, 0}, {10, 0}});  // repeated point
    SetRoad(*doc, 2, {{0, 0}, {10, 10}, {20, 0}});
    // Point 0 of road 2 refers to library slot 3, which holds no entry.
    doc->roads[2][0].styleIndex = 3;  // an empty library slot: no width
    WorldSources src = TestSources();
    const std::string text = BuildWorldText(*doc, src, WorldForm::Export);
    EXPECT_EQ(CountOf(text, "DEF ROAD_A"), 0u);
    EXPECT_EQ(CountOf(text, "DEF ROAD_B Transform"), 1u);
    EXPECT_EQ(CountOf(text, "DEF ROAD_C Transform"), 1u);
    // Roads B and C sit between their first name and the scene group, so only their numbers are
    // searched.
    const std::string roads = Piece(text, "DEF ROAD_B", "DEF SCENE");
    EXPECT_EQ(CountOf(roads, "nan"), 0u);
    EXPECT_EQ(CountOf(roads, "inf"), 0u);
}
