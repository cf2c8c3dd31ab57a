/*
 * Builds and queries road courses for the Python module. RoadMaker::Make integrates a random
 * curvature profile into centre points in its own reused SceneDocument, turns them into edge pairs
 * with the scene generator's geometry, and stores those as a RoadCourse; RoadOf wraps a course
 * read from a world. Both derive a CentreLine from the edge pairs and share it through a
 * shared_ptr, which PoseBeside and RoadAhead then query with Nearest and PointAt.
 */
#include "road.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "road_geometry.h"
#include "scene_document.h"
#include "world_writer.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSampleStep = 2.0;

// Maps any angle to [-pi, pi); fmod keeps the sign of its argument, hence the second step.
// Example: 3pi/2 gives fmod(5pi/2, 2pi) = pi/2, returned as -pi/2.
double Wrap(double a) {
    a = std::fmod(a + kPi, 2 * kPi);
    if (a < 0) a += 2 * kPi;
    return a - kPi;
}

// Position and heading at arc length s (wrapped on a closed line, else held at the ends).
void PointAt(const CentreLine& c, double s, double& x, double& y, double& heading) {
    const size_t n = c.x.size();
    if (c.closed && c.length > 0) {
        s = std::fmod(s, c.length);
        if (s < 0) s += c.length;
    }
    s = std::clamp(s, 0.0, c.s.back());
    // upper_bound gives the first sample beyond s, and one back is the segment's start, capped at
    // n - 2 so k + 1 stays valid when s equals the length. Example: s = {0, 2, 4} and s = 3 give k
    // = 1, t = 0.5; s = 4 gives k = 1, t = 1. Needs at least two points.
    size_t k = static_cast<size_t>(std::upper_bound(c.s.begin(), c.s.end(), s) - c.s.begin());
    k = k == 0 ? 0 : std::min(k - 1, n - 2);
    const double seg = c.s[k + 1] - c.s[k];
    const double t = seg > 0 ? (s - c.s[k]) / seg : 0.0;
    x = c.x[k] + t * (c.x[k + 1] - c.x[k]);
    y = c.y[k] + t * (c.y[k + 1] - c.y[k]);
    // The heading is the segment's, not blended, so it steps at each sample.
    heading = c.heading[k];
}

double Distance2(const CentreLine& c, size_t k, double x, double y) {
    const double dx = c.x[k] - x, dy = c.y[k] - y;
    return dx * dx + dy * dy;
}

// The nearest centre point: downhill from the hint, or over all points without one.
size_t Nearest(const CentreLine& c, double x, double y, int& hint) {
    const size_t n = c.x.size();
    size_t best = 0;
    if (hint < 0 || static_cast<size_t>(hint) >= n) {
        double d = std::numeric_limits<double>::infinity();
        for (size_t k = 0; k < n; ++k) {
            const double dk = Distance2(c, k, x, y);
            if (dk < d) {
                d = dk;
                best = k;
            }
        }
    } else {
        best = static_cast<size_t>(hint);
        double d = Distance2(c, best, x, y);
        // From the hint, walks forward while each step is strictly closer, then backward from
        // wherever that stopped, wrapping the index on a closed line; this settles on a local
        // minimum of the distance, not necessarily the global one.
        for (int dir : {1, -1}) {
            for (;;) {
                size_t next = best;
                if (dir > 0) {
                    if (best + 1 < n)
                        next = best + 1;
                    else if (c.closed)
                        next = 0;
                } else {
                    if (best > 0)
                        next = best - 1;
                    else if (c.closed)
                        next = n - 1;
                }
                if (next == best) break;
                const double dn = Distance2(c, next, x, y);
                if (dn >= d) break;
                best = next;
                d = dn;
            }
        }
    }
    // Kept for the next call, so a car that moves a little between calls costs a few steps instead
    // of a full scan.
    hint = static_cast<int>(best);
    return best;
}

}  // namespace

CentreLine CentreLineOf(const RoadCourse& road) {
    CentreLine c;
    // Each pair of course points is one cross-section, so an odd trailing point is dropped;
    // midpoints within 1e-6 of the last kept one are skipped, so no segment has zero length.
    const size_t pairs = road.Count() / 2;
    for (size_t k = 0; k < pairs; ++k) {
        const double x = 0.5 * (road.x[2 * k] + road.x[2 * k + 1]);
        const double y = 0.5 * (road.y[2 * k] + road.y[2 * k + 1]);
        if (!c.x.empty() && std::hypot(x - c.x.back(), y - c.y.back()) < 1e-6) continue;
        c.x.push_back(x);
        c.y.push_back(y);
    }
    const size_t n = c.x.size();
    // Fewer than two distinct midpoints give an empty line, which PoseBeside and RoadAhead detect
    // through x.size() < 2.
    if (n < 2) return CentreLine{};
    c.s.assign(n, 0.0);
    c.heading.assign(n, 0.0);
    for (size_t k = 1; k < n; ++k)
        c.s[k] = c.s[k - 1] + std::hypot(c.x[k] - c.x[k - 1], c.y[k] - c.y[k - 1]);
    for (size_t k = 0; k + 1 < n; ++k)
        c.heading[k] = std::atan2(c.y[k + 1] - c.y[k], c.x[k + 1] - c.x[k]);
    c.heading[n - 1] = c.heading[n - 2];
    // A closed road repeats its first cross-section at its end.
    c.closed = n > 2 && std::hypot(c.x[n - 1] - c.x[0], c.y[n - 1] - c.y[0]) < 1.0;
    c.length = c.s[n - 1];
    return c;
}

RoadMaker::RoadMaker() : doc_(std::make_unique<SceneDocument>()) {}
RoadMaker::~RoadMaker() = default;

Road RoadMaker::Make(uint64_t seed, const RandomRoadRanges& r) {
    std::mt19937_64 rng(seed);
    auto uniform = [&rng](double lo, double hi) {
        return lo + (hi - lo) * std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    };
    Road road;
    road.seed = seed;
    road.width = uniform(r.minWidth, r.maxWidth);
    const double length = uniform(r.minLength, r.maxLength);

    // Curvature from stretch to stretch, changing linearly along each.
    SceneDocument& doc = *doc_;
    // Reuses the maker's one document and its first road slot; each call overwrites these points
    // and the counts set below.
    std::vector<RoadPoint>& points = doc.roads[0];
    // One point per 2 m plus the start, capped at kMaxRoadPoints: 500 m gives 251 points unless
    // the cap is lower.
    const int n = std::min(kMaxRoadPoints, static_cast<int>(length / kSampleStep) + 1);
    double x = 0, y = 0, theta = 0, kappa = 0, target = 0, left = 0, stretch = 1;
    for (int k = 0; k < n; ++k) {
        points[k] = RoadPoint{};
        points[k].x = x;
        points[k].y = y;
        // When a stretch runs out, the old target becomes the starting curvature and a new target
        // and stretch length are drawn; left starts at 0, so the first step draws.
        if (left <= 0) {
            kappa = target;
            target =
                uniform(0, 1) < r.straightShare ? 0.0 : uniform(-r.maxCurvature, r.maxCurvature);
            // Bends turn back towards the first direction, so the road never meets itself.
            if (std::fabs(theta) > kPi / 3 && target * theta > 0) target = -target;
            stretch = left = uniform(r.minStretch, r.maxStretch);
        }
        // Linear in the share of the stretch left: left = stretch gives kappa, left = 0 gives
        // target. Example: kappa 0, target 0.02, half left gives 0.01.
        const double c = target + (kappa - target) * (left / stretch);
        theta += c * kSampleStep;
        x += kSampleStep * std::cos(theta);
        y += kSampleStep * std::sin(theta);
        left -= kSampleStep;
    }
    doc.roadCount = 1;
    doc.roadPointCounts[0] = n;

    const RoadEdges edges = RoadSurfaceEdges(doc, SceneOptions{}, 0, road.width);
    // The world's ROAD points as the simulator reads them back: x = scene y,
    // y = scene x, z = height; right edge first in each pair.
    for (int k = 0; k < edges.pairs; ++k) {
        for (const RoadEdgePoint& p : {edges.b[k], edges.a[k]}) {
            road.course.x.push_back(static_cast<float>(p.y));
            road.course.y.push_back(static_cast<float>(p.x));
            road.course.z.push_back(static_cast<float>(p.height));
        }
    }
    // The start is read from the same document, and yawDegrees is turned into radians.
    const WorldStart start = WorldStartOf(doc);
    road.start = {static_cast<float>(start.x), static_cast<float>(start.y),
                  static_cast<float>(start.yawDegrees) * 0.017453292f};
    road.centre = std::make_shared<const CentreLine>(CentreLineOf(road.course));
    return road;
}

Road RoadOf(const RoadCourse& course, const StartPose& start) {
    Road road;
    road.course = course;
    road.start = start;
    road.centre = std::make_shared<const CentreLine>(CentreLineOf(course));
    // Width is the distance between the two points of the first cross-section; with fewer than two
    // points it stays 0.
    if (course.Count() >= 2)
        road.width = std::hypot(course.x[1] - course.x[0], course.y[1] - course.y[0]);
    return road;
}

StartPose PoseBeside(const Road& road, const StartPose& pose, double lateral) {
    const CentreLine& c = *road.centre;
    if (c.x.size() < 2) return pose;
    int hint = -1;
    const size_t k = Nearest(c, pose.x, pose.y, hint);
    // Along the road in the pose's direction.
    double heading = c.heading[k];
    // A pose facing more than 90 degrees away from the stretch takes the opposite heading; the
    // left normal (-sin h, cos h) then places the result, so heading 0 and lateral 2 move (x, y)
    // to (x, y + 2).
    if (std::cos(pose.yaw - heading) < 0) heading = Wrap(heading + kPi);
    return {static_cast<float>(c.x[k] - lateral * std::sin(heading)),
            static_cast<float>(c.y[k] + lateral * std::cos(heading)), static_cast<float>(heading)};
}

double RoadAhead(const CentreLine& c, double x, double y, double yaw, const double* distances,
                 int k, int& hint, float* out) {
    if (c.x.size() < 2) {
        std::fill(out, out + 2 * k, 0.0f);
        return 0.0;
    }
    const size_t i = Nearest(c, x, y, hint);
    // The car's place along the line: projected on the stretch either side.
    const size_t j = i + 1 < c.x.size() ? i : i - 1;
    const double tx = std::cos(c.heading[j]), ty = std::sin(c.heading[j]);
    // s0 may fall before 0 or past the length; PointAt wraps or clamps it.
    const double s0 = c.s[i] + (x - c.x[i]) * tx + (y - c.y[i]) * ty;
    const double dir = std::cos(yaw - c.heading[j]) >= 0 ? 1.0 : -1.0;
    const double cy = std::cos(yaw), sy = std::sin(yaw);
    for (int m = 0; m < k; ++m) {
        double px, py, h;
        PointAt(c, s0 + dir * distances[m], px, py, h);
        if (dir < 0) h += kPi;
        const double dx = px - x, dy = py - y;
        // The offset rotated into the car's frame, left positive: yaw 0 and a point at (x + 10, y
        // + 3) give 3.
        out[m] = static_cast<float>(-sy * dx + cy * dy);
        out[k + m] = static_cast<float>(Wrap(h - yaw));
    }
    if (c.closed) return std::numeric_limits<double>::infinity();
    // Remaining arc length in the direction of travel, negative once s0 has passed that end.
    return dir > 0 ? c.length - s0 : s0;
}
