/*
 * Reads a road course from world text and measures a point against it. ReadRoadCourseText finds
 * the first "DEF ROAD" and passes the last "Transform" before it to WorldText::TransformFor. It
 * reads the bracketed list one entry per comma or line end and stores each transformed VRML (x, y,
 * z) as model (z, x, y). It then reads the "# Start:" pose, converting the yaw from degrees to
 * radians. RoadRelativeMeasures picks the two nearest inner cross-sections by summed absolute
 * coordinate differences, then blends their offset and heading, each weighted by the other
 * section's distance.
 */
#include "ground/road_course.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ground/world_text.h"

namespace {

constexpr size_t npos = std::string_view::npos;
constexpr size_t kNumberWindow = 50;

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

struct Section {
    double offset, distance, direction;
};

// Offset along the section from its midpoint (towards B), distance from the
// section's line and its direction, for the horizontal point (px, py).
Section MeasureSection(const RoadCourse& road, size_t i, double px, double py) {
    // Sections are measured between their two end points, i and i + 1, of one cross-section, in
    // the horizontal plane only.
    const double ax = road.x[i], ay = road.y[i], bx = road.x[i + 1], by = road.y[i + 1];
    const double w = std::hypot(px - ax, py - ay);
    const double r = std::hypot(bx - ax, by - ay);
    const double pb = std::hypot(px - bx, py - by);
    // At A (w = 0) the angle does not matter; a section of no length (r = 0)
    // has no direction to measure along.
    double c = 0.0;
    // c is the cosine of the angle at A between AP and AB, by the law of cosines; the clamp keeps
    // rounding from pushing acos to NaN. Example: A (0,0), B (10,0), P (3,4) gives w 5, r 10, pb²
    // 65, c 0.6, offset 3 - 5 = -2, distance 5 · 0.8 = 4.
    if (w > 0 && r > 0) c = std::clamp((w * w + r * r - pb * pb) / (2 * r * w), -1.0, 1.0);
    const double offset = c * w - r / 2;
    const double distance = w * std::sin(std::acos(c));
    // The section's direction turned back by a quarter turn (pi / 2).
    const double direction = std::atan2(by - ay, bx - ax) - 1.570796326794895;
    return {offset, distance, direction};
}

}  // namespace

bool ReadRoadCourseText(RoadCourse& road, std::string_view text, StartPose& resetPose) {
    if (text.find("DEF ROAD") == npos) {
        road = RoadCourse{};
        return false;
    }
    WorldText world(text);
    return ReadRoadCourseText(road, world, resetPose);
}

bool ReadRoadCourseText(RoadCourse& road, WorldText& world, StartPose& resetPose) {
    road = RoadCourse{};
    const std::string_view text = world.Text();
    const size_t def = text.find("DEF ROAD");
    if (def == npos) return false;

    WorldTransform transform;
    // def == 0 is checked first because def - 1 would wrap around.
    const size_t t = def == 0 ? npos : text.rfind("Transform", def - 1);
    if (t != npos) transform = world.TransformFor(t, def);

    size_t pos = text.find('[', def);
    if (pos != npos) {
        // Line ends right after '[' are skipped so the first entry starts at a number.
        ++pos;
        while (pos < text.size() && IsLineEnd(text[pos])) ++pos;
        while (pos < text.size()) {
            float v[3] = {0, 0, 0};
            // An entry with at least one number adds a point.
            if (ScanNumbers(text, pos, kNumberWindow, ' ', v, 3) >= 1) {
                const auto g = transform.Apply(v[0], v[1], v[2]);
                road.x.push_back(g[2]);
                road.y.push_back(g[0]);
                road.z.push_back(g[1]);
            }
            bool closed = false;
            // The scan stops at the entry's comma or line end; a ']' passed on the way ends the
            // list after this entry.
            for (; pos < text.size() && text[pos] != ',' && !IsLineEnd(text[pos]); ++pos)
                closed = closed || text[pos] == ']';
            if (pos >= text.size() || closed) break;
            ++pos;
            while (pos < text.size() && IsLineEnd(text[pos])) ++pos;
        }
    }

    StartPose pose;
    const size_t start = text.find("# Start:");
    if (start != npos) {
        float s[3] = {0, 0, 0};
        ScanNumbers(text, start + 8, kNumberWindow, ' ', s, 3);
        // The third number is degrees; the factor is pi / 180.
        pose = {s[0], s[1], s[2] * 0.017453292f};
    }
    // Without a "# Start:" line, the pose set here is all zeros.
    resetPose = pose;
    return true;
}

bool ReadRoadCourse(RoadCourse& road, const std::string& path, StartPose& resetPose) {
    const auto text = ReadWorldText(path);
    if (!text) {
        road = RoadCourse{};
        return false;
    }
    return ReadRoadCourseText(road, *text, resetPose);
}

bool RoadRelativeMeasures(const RoadCourse& road, float X, float Y, float Z, float& lateral,
                          float& heading) {
    const size_t n = road.Count();
    if (n < 5) return false;  // n - 2 <= 2: no inner cross-section pair

    // Sections whose summed difference is 1000 or more are never picked, so a point far from the
    // road can leave either index at npos.
    float nearest = 1000, second = 1000;
    size_t nearestIndex = npos, secondIndex = npos;
    // Skips the first cross-section (points 0 and 1) and stops before the last; e.g. n = 7 tries
    // pairs (2,3) and (4,5), while n = 6 tries only (2,3) and so always returns false.
    for (size_t i = 2; i + 2 < n; i += 2) {
        const float d = std::fabs(road.x[i] - X) + std::fabs(road.x[i + 1] - X) +
                        std::fabs(road.y[i] - Y) + std::fabs(road.y[i + 1] - Y) +
                        std::fabs(road.z[i] - Z) + std::fabs(road.z[i + 1] - Z);
        // A new nearest pushes the old one down to second only if it was strictly better than the
        // current second.
        if (d < nearest) {
            if (nearest < second) {
                second = nearest;
                secondIndex = nearestIndex;
            }
            nearest = d;
            nearestIndex = i;
        } else if (d < second) {
            second = d;
            secondIndex = i;
        }
    }
    if (nearestIndex == npos || secondIndex == npos) return false;

    const Section s1 = MeasureSection(road, nearestIndex, X, Y);
    // s2 stays mutable so its direction can be wrapped below; e.g. s1 at 3.0 and s2 at -3.0 differ
    // by -6, so s2 becomes about 3.28 and the blend stays near pi instead of 0.
    Section s2 = MeasureSection(road, secondIndex, X, Y);
    // Headings are averaged on the same branch (the nearer section's).
    const double turn = 2 * std::numbers::pi;
    while (s2.direction - s1.direction > std::numbers::pi) s2.direction -= turn;
    while (s2.direction - s1.direction < -std::numbers::pi) s2.direction += turn;

    const double sum = s1.distance + s2.distance;
    if (sum > 0) {
        // Each section is weighted by the other's distance, so the nearer line dominates:
        // distances 1 and 3 give 0.75 of s1 and 0.25 of s2.
        lateral = static_cast<float>(s2.offset * s1.distance / sum + s1.offset * s2.distance / sum);
        heading =
            static_cast<float>(s2.direction * s1.distance / sum + s1.direction * s2.distance / sum);
    } else {  // on both section lines: the nearer section alone
        lateral = static_cast<float>(s1.offset);
        heading = static_cast<float>(s1.direction);
    }
    return true;
}
