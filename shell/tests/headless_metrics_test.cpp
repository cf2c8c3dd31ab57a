#include "shell/headless_metrics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kDt = 0.004;

// A straight road along X from 0 to 200 m, 7 m wide, cross-sections every 5 m
// (point A on the right at Y = -3.5, B on the left).
RoadCourse StraightRoad() {
    RoadCourse road;
    for (int k = 0; k <= 40; ++k) {
        for (const float y : {-3.5f, 3.5f}) {
            road.x.push_back(5.0f * static_cast<float>(k));
            road.y.push_back(y);
            road.z.push_back(0);
        }
    }
    return road;
}

}  // namespace

TEST(RunMetrics, FiguresOfACircleThenAReset) {
    // A circle of radius 20 m at 10 m/s, then a reset back to the start.
    const RoadCourse noRoad;
    RunMetrics m(kDt, noRoad);
    const double r = 20, v = 10;
    for (int k = 1; k <= 2000; ++k) {
        const double t = k * kDt, a = v * t / r;
        m.AddRow(static_cast<float>(t), static_cast<float>(r * std::sin(a)),
                 static_cast<float>(r - r * std::cos(a)), 0, static_cast<float>(a));
    }
    for (int k = 1; k <= 250; ++k) m.AddRow(static_cast<float>(k * kDt), 0, 0, 0, 0);
    const RunMetrics::Figures f = m.Compute();
    // Figures come from samples 0.1 s apart: a reset may hide one interval of motion.
    EXPECT_GE(f.distance, v * (8.0 - RunMetrics::kSampleSeconds) - 0.01);
    EXPECT_LE(f.distance, v * 8.0);
    EXPECT_NEAR(f.topSpeed, v, 0.1);
    EXPECT_NEAR(f.peakLat, v * v / r, 0.3);
    EXPECT_LT(f.peakLon, 0.5);
    EXPECT_EQ(f.resets, 1);
    EXPECT_NEAR(f.simSeconds, 9.0, 1e-9);
    EXPECT_TRUE(std::isnan(f.maxRoadOffset));  // no road
}

TEST(RunMetrics, RoadOffsetIsTheLargestLateralOffsetInReach) {
    const RoadCourse road = StraightRoad();
    struct Case {
        const char* what;
        double y0, y1;  // lateral position at the start and at the end
        double x;       // along the road
        double expected;
    };
    const Case cases[] = {
        {"on the centre line", 0, 0, 50, 0},
        {"drifting left", 0, 2.5, 50, 2.5},
        {"drifting right beyond the edge", 1, -6, 80, 6},
        {"out of the road's reach", 3000, 3000, 50, NAN},
    };
    for (const Case& c : cases) {
        RunMetrics m(kDt, road);
        const int rows = 500;  // 2 s; the last row is not on a 0.1 s sample
        for (int k = 0; k < rows + 7; ++k) {
            const double s = static_cast<double>(k) / (rows + 6);
            m.AddRow(static_cast<float>(k * kDt), static_cast<float>(c.x + s),
                     static_cast<float>(c.y0 + (c.y1 - c.y0) * s), 0, 0);
        }
        const double got = m.Compute().maxRoadOffset;
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.what << ": " << got;
        } else {
            EXPECT_NEAR(got, c.expected, 1e-4) << c.what;
        }
    }
}
