#include "ground/road_course.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

// Cross-sections k = 0..n-1 across a road running along model X (VRML z) at
// VRML x in [-4, 4]: point 2k at x = +4 (model Y), point 2k + 1 at x = -4.
std::string StraightRoad(int sections, const std::string& transform = "") {
    std::string text = "#VRML V2.0 utf8\r\n# Start: 3 4 90\r\nDEF ROAD_A Transform {\r" +
                       transform +
                       "  children [\r    Viewpoint {\r    position 0 1 0\r    }\r"
                       "    Shape {\r      geometry DEF ROADFACESET IndexedFaceSet {\r"
                       "        coord Coordinate { point [\r";
    for (int k = 0; k < sections; ++k) {
        text += k ? ",\r" : "";
        text += "           4.0 0.0 " + std::to_string(10 * k) + ".0, -4.0 0.0 " +
                std::to_string(10 * k) + ".0";
    }
    return text + "]\r       }\r        coordIndex [\r 0, 1, 2, -1 ]\r  }\r }]}\r";
}

TEST(RoadCourse, ReadsPointsInModelOrderAndTheStartPose) {
    RoadCourse road;
    StartPose pose{9, 9, 9};
    ASSERT_TRUE(ReadRoadCourseText(road, StraightRoad(3), pose));
    ASSERT_EQ(road.Count(), 6u);
    EXPECT_EQ(road.x[2], 10.0f);  // VRML z
    EXPECT_EQ(road.y[2], 4.0f);   // VRML x
    EXPECT_EQ(road.y[3], -4.0f);
    EXPECT_EQ(road.z[3], 0.0f);
    EXPECT_EQ(pose.x, 3.0f);
    EXPECT_EQ(pose.y, 4.0f);
    EXPECT_EQ(pose.yaw, 1.5707964f);
}

TEST(RoadCourse, EnclosingTransformApplies) {
    RoadCourse road;
    StartPose pose;
    // The last Transform opened before "DEF ROAD" counts (the road group's own
    // Transform keyword comes after it).
    const std::string text = "Transform {\r  translation 1 2 3\r  scale 2 1 1\r children [\r" +
                             StraightRoad(2, "  translation 7 7 7\r") + "]}\r";
    ASSERT_TRUE(ReadRoadCourseText(road, text, pose));
    ASSERT_EQ(road.Count(), 4u);
    EXPECT_EQ(road.y[0], 9.0f);   // 4 * 2 + 1
    EXPECT_EQ(road.z[0], 2.0f);   // 0 + 2
    EXPECT_EQ(road.x[2], 13.0f);  // 10 + 3
}

TEST(RoadCourse, WithoutRoadThePoseIsKeptAndWithoutStartItIsZero) {
    RoadCourse road;
    road.x = {1};
    road.y = {1};
    road.z = {1};
    StartPose pose{5, 6, 7};
    EXPECT_FALSE(ReadRoadCourseText(road, "#VRML V2.0 utf8\n# Start: 1 2 3\n", pose));
    EXPECT_EQ(road.Count(), 0u);
    EXPECT_EQ(pose.x, 5.0f);
    EXPECT_FALSE(ReadRoadCourse(road, "/nonexistent/zavo/road.wrl", pose));
    EXPECT_EQ(pose.yaw, 7.0f);

    std::string text = StraightRoad(2);
    text.erase(text.find("# Start:"), 17);
    EXPECT_TRUE(ReadRoadCourseText(road, text, pose));
    EXPECT_EQ(pose.x, 0.0f);
    EXPECT_EQ(pose.y, 0.0f);
    EXPECT_EQ(pose.yaw, 0.0f);
}

TEST(RoadCourse, HostileTextsEndTheList) {
    const std::string texts[] = {
        "DEF ROAD",
        "DEF ROAD [",
        "DEF ROAD [ 1 2 3, 4 5",
        "DEF ROAD [\r\n\r\n",
        "DEF ROAD [ nan inf 1e99, 1 nan 2 ] # Start: nan 1 inf",
        "# Start:",
    };
    for (const auto& t : texts) {
        RoadCourse road;
        StartPose pose;
        ReadRoadCourseText(road, t, pose);
        EXPECT_TRUE(std::isfinite(pose.x) && std::isfinite(pose.y) && std::isfinite(pose.yaw)) << t;
        for (size_t i = 0; i < road.Count(); ++i) EXPECT_TRUE(std::isfinite(road.x[i])) << t;
        EXPECT_EQ(road.x.size(), road.y.size());
        EXPECT_EQ(road.x.size(), road.z.size());
    }
    RoadCourse road;
    StartPose pose;
    ReadRoadCourseText(road, "DEF ROAD [ 1 2 3, 4 5 ]", pose);
    ASSERT_EQ(road.Count(), 2u);
    EXPECT_EQ(road.x[1], 0.0f);  // a missing number reads as 0
    EXPECT_EQ(road.y[1], 4.0f);
}

TEST(RoadCourse, LongRoadIsKeptWhole) {
    RoadCourse road;
    StartPose pose;
    ReadRoadCourseText(road, StraightRoad(8000), pose);
    EXPECT_EQ(road.Count(), 16000u);
    EXPECT_EQ(road.x.back(), 79990.0f);
}

TEST(RoadMeasures, OnlyInnerSectionsAreCandidates) {
    RoadCourse road;
    StartPose pose;
    ReadRoadCourseText(road, StraightRoad(3), pose);
    float lateral = 42, heading = 42;
    // Six points: only the section at point 2 is a candidate.
    EXPECT_FALSE(RoadRelativeMeasures(road, 10, 0, 0, lateral, heading));
    EXPECT_EQ(lateral, 42.0f);

    ReadRoadCourseText(road, StraightRoad(4), pose);
    // At the midpoint of section 1 (x = 10): offset 0 from it, heading along +X.
    ASSERT_TRUE(RoadRelativeMeasures(road, 10, 0, 0, lateral, heading));
    EXPECT_NEAR(lateral, 0.0f, 1e-6);
    // Section direction atan2(-8, 0) - pi/2 = -pi.
    EXPECT_NEAR(heading, -std::numbers::pi, 1e-6);
    // Between sections 1 and 2, 1 m towards point B (Y = -4).
    ASSERT_TRUE(RoadRelativeMeasures(road, 15, -1, 0, lateral, heading));
    EXPECT_NEAR(lateral, 1.0f, 1e-5);
    // Too far away (Manhattan distance 1000 or more): nothing chosen.
    EXPECT_FALSE(RoadRelativeMeasures(road, 600, 0, 0, lateral, heading));
}

TEST(RoadMeasures, HeadingsOnEitherSideOfTheBranchCutAverage) {
    // Sections 1 and 2 point along -Y and just either side of it, so their
    // directions come out near -pi/2 - pi and near pi/2.
    RoadCourse road;
    const float d = 0.01f;
    road.x = {0, 0, 10, 10 + d, 20, 20 - d, 30, 30};
    road.y = {4, -4, 4, -4, 4, -4, 4, -4};
    road.z.assign(8, 0);
    float lateral = 0, heading = 0;
    ASSERT_TRUE(RoadRelativeMeasures(road, 15, 0, 0, lateral, heading));
    const double along = std::remainder(heading + std::numbers::pi, 2 * std::numbers::pi);
    EXPECT_NEAR(along, 0.0, 0.01) << heading;
}

TEST(RoadMeasures, DegenerateSectionsGiveFiniteValues) {
    RoadCourse road;
    road.x = {0, 0, 10, 10, 20, 20, 30, 30};
    road.y = {4, -4, 0, 0, 4, -4, 4, -4};  // section 1 has no length
    road.z.assign(8, 0);
    float lateral = 0, heading = 0;
    for (const float y : {0.0f, 4.0f}) {  // at A of section 1, at A of section 2
        const float x = y == 0 ? 10.0f : 20.0f;
        ASSERT_TRUE(RoadRelativeMeasures(road, x, y, 0, lateral, heading));
        EXPECT_TRUE(std::isfinite(lateral) && std::isfinite(heading)) << y;
    }
}

}  // namespace
