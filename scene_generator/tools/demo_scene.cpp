// The bundled demo scene, built in code: a 200 m terrain with hills and a lake,
// a closed two-lane loop (road 0, which also gives the start pose), a country
// lane that crosses it on a hump, a small village inside the loop, and trees.
// The road point spacing comes from the sampling lengths of the library's road
// entries; the library indices are those of data/library/SceneLib.xml.
#include "demo_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Library indices (order of data/library/SceneLib.xml).
constexpr uint32_t kTwoLaneRoad = 0;
constexpr uint32_t kCountryLane = 1;
enum TreeKind : uint32_t { Broadleaf = 0, Fir = 1, Birch = 2, Autumn = 3, Bush = 4 };
enum Building : uint32_t { House = 0, Barn = 1, Office = 2, Apartments = 3, FuelStation = 4 };

struct Point {
    double x, y;
};

double Distance(Point a, Point b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

double Bump(Point p, Point centre, double height, double sigma) {
    const double d2 = (p.x - centre.x) * (p.x - centre.x) + (p.y - centre.y) * (p.y - centre.y);
    return height * std::exp(-d2 / (2 * sigma * sigma));
}

// Terrain: gently rolling ground above the water level, three hills outside the
// loop and a lake basin in the south-west corner.
double GroundShape(Point p) {
    double h = 1.0 + 0.6 * std::sin(p.x / 17.0) * std::cos(p.y / 23.0);
    h += Bump(p, {70, -70}, 20, 15);   // wooded hill
    h += Bump(p, {78, 68}, 12, 14);    // hill behind the east bend
    h += Bump(p, {-74, -66}, 16, 14);  // hill in the north-west
    h += Bump(p, {0, -95}, 6, 12);     // ridge on the north edge
    h -= Bump(p, {-65, 62}, 5.5, 10);  // lake
    return h;
}

// Resamples a densely sampled curve at an even spacing close to `spacing`.
std::vector<Point> Resample(const std::vector<Point>& dense, double spacing, bool closed) {
    std::vector<double> along{0.0};
    for (size_t k = 1; k < dense.size(); ++k)
        along.push_back(along.back() + Distance(dense[k - 1], dense[k]));
    const double length = along.back();
    const int count = std::max(2, static_cast<int>(std::lround(length / spacing)));
    const double step = length / count;
    std::vector<Point> out;
    size_t seg = 1;
    for (int k = 0; k < count + (closed ? 0 : 1); ++k) {
        const double s = std::min(k * step, length);
        while (seg + 1 < dense.size() && along[seg] < s) ++seg;
        const double t = (s - along[seg - 1]) / std::max(1e-12, along[seg] - along[seg - 1]);
        out.push_back({dense[seg - 1].x + t * (dense[seg].x - dense[seg - 1].x),
                       dense[seg - 1].y + t * (dense[seg].y - dense[seg - 1].y)});
    }
    return out;
}

// The loop: a rounded, slightly irregular oval around the village, starting on
// its south straight and running counter-clockwise on the map (east first).
std::vector<Point> LoopCourse(double spacing) {
    std::vector<Point> dense;
    const int n = 4000;
    for (int k = 0; k <= n; ++k) {
        const double t = kPi / 2 - 2 * kPi * k / n;  // from the south, eastwards
        const double r = 1.0 + 0.07 * std::cos(3 * t + 0.4);
        dense.push_back({62 * r * std::cos(t) + 4 * std::sin(2 * t), 44 * r * std::sin(t)});
    }
    return Resample(dense, spacing, true);
}

// The lane: from the village north across the loop and up to the ridge.
std::vector<Point> LaneCourse(double spacing) {
    std::vector<Point> dense;
    const Point a{14, 6}, c{6, -50}, b{34, -90};  // quadratic Bezier
    for (int k = 0; k <= 1000; ++k) {
        const double t = k / 1000.0, u = 1 - t;
        dense.push_back({u * u * a.x + 2 * u * t * c.x + t * t * b.x,
                         u * u * a.y + 2 * u * t * c.y + t * t * b.y});
    }
    return Resample(dense, spacing, false);
}

bool SegmentCrossing(Point p, Point q, Point r, Point s, Point& at, double& tp, double& tr) {
    const double dx1 = q.x - p.x, dy1 = q.y - p.y, dx2 = s.x - r.x, dy2 = s.y - r.y;
    const double den = dx1 * dy2 - dy1 * dx2;
    if (std::fabs(den) < 1e-12) return false;
    tp = ((r.x - p.x) * dy2 - (r.y - p.y) * dx2) / den;
    tr = ((r.x - p.x) * dy1 - (r.y - p.y) * dx1) / den;
    if (tp < 0 || tp > 1 || tr < 0 || tr > 1) return false;
    at = {p.x + tp * dx1, p.y + tp * dy1};
    return true;
}

// Puts the crossing point into a road: the nearby point when there is one,
// otherwise a new point inside the segment.
void PlacePoint(std::vector<Point>& road, size_t segment, Point at) {
    for (size_t k : {segment, segment + 1}) {
        if (k < road.size() && Distance(road[k], at) < 0.5) {
            road[k] = at;
            return;
        }
    }
    road.insert(road.begin() + static_cast<std::ptrdiff_t>(segment + 1), at);
}

// Makes both roads share a point where they cross, so the world writer finds the
// crossing whatever the roads' sampling lengths.
int ShareCrossings(std::vector<Point>& loop, std::vector<Point>& lane) {
    int found = 0;
    for (size_t j = 0; j + 1 < lane.size(); ++j) {
        for (size_t i = 0; i < loop.size(); ++i) {
            const size_t i1 = (i + 1) % loop.size();
            Point at;
            double tLoop, tLane;
            if (!SegmentCrossing(loop[i], loop[i1], lane[j], lane[j + 1], at, tLoop, tLane))
                continue;
            PlacePoint(loop, i, at);
            PlacePoint(lane, j, at);
            ++found;
            ++j;
            break;
        }
    }
    return found;
}

// Deterministic pseudo-random numbers in [0, 1), the same on every platform.
struct Random {
    uint64_t state;
    double Next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
};

struct Placement {
    const SceneDocument& doc;
    const std::vector<std::vector<Point>>& roads;
    std::vector<Point> taken;  // buildings and trees already placed

    // The first road point closest to p and its distance (1e9 and p with no roads).
    std::pair<double, Point> NearestRoadPoint(Point p) const {
        std::pair<double, Point> nearest{1e9, p};
        for (const auto& road : roads)
            for (Point q : road)
                if (Distance(p, q) < nearest.first) nearest = {Distance(p, q), q};
        return nearest;
    }
    double RoadDistance(Point p) const { return NearestRoadPoint(p).first; }

    bool Free(Point p, double roadClearance, double spacing) const {
        if (std::fabs(p.x) > 94 || std::fabs(p.y) > 94) return false;
        if (TerrainHeightAt(doc, p.x, p.y, false) < 0.3) return false;  // not in the lake
        if (RoadDistance(p) < roadClearance) return false;
        for (Point q : taken)
            if (Distance(p, q) < spacing) return false;
        return true;
    }
};

void AddTree(SceneDocument& doc, Point p, uint32_t kind) {
    if (doc.treeCount >= kMaxTrees) return;
    TreeRecord& t = doc.trees[static_cast<size_t>(doc.treeCount++)];
    t.x = p.x;
    t.y = p.y;
    t.kind = kind;
}

// Scatters up to `count` trees of `kinds` within `radius` of `centre`.
void Grove(SceneDocument& doc, Placement& place, Random& rnd, Point centre, double radius,
           int count, const std::vector<uint32_t>& kinds, double roadClearance = 9.0) {
    for (int placed = 0, tries = 0; placed < count && tries < 400; ++tries) {
        const double a = 2 * kPi * rnd.Next(), d = radius * std::sqrt(rnd.Next());
        const Point p{centre.x + d * std::cos(a), centre.y + d * std::sin(a)};
        if (!place.Free(p, roadClearance, 6.0)) continue;
        AddTree(doc, p, kinds[static_cast<size_t>(rnd.Next() * kinds.size()) % kinds.size()]);
        place.taken.push_back(p);
        ++placed;
    }
}

void AddBuilding(SceneDocument& doc, Placement& place, Point p, uint32_t model) {
    // Front (+y of the model) towards the nearest road point.
    const Point nearest = place.NearestRoadPoint(p).second;
    BuildingRecord& b = doc.buildings[static_cast<size_t>(doc.buildingCount++)];
    b.x = p.x;
    b.y = p.y;
    b.rotation = std::atan2(nearest.x - p.x, nearest.y - p.y);
    b.modelIndex = model;
    place.taken.push_back(p);
}

void StoreRoad(SceneDocument& doc, const std::vector<Point>& points, uint32_t style) {
    const int r = doc.roadCount++;
    doc.roadPointCounts[static_cast<size_t>(r)] = static_cast<int32_t>(points.size());
    for (size_t k = 0; k < points.size(); ++k) {
        RoadPoint& p = doc.roads[static_cast<size_t>(r)][k];
        p.x = points[k].x;
        p.y = points[k].y;
        p.lift = 0.0;
        p.styleIndex = style;
    }
}

}  // namespace

bool BuildDemoScene(SceneDocument& doc, const SceneLibrary& library, std::string& error) {
    const double loopSpacing = library.entry(LibraryCategory::Road, kTwoLaneRoad).size[1];
    if (loopSpacing <= 0 || library.entry(LibraryCategory::Road, kCountryLane).name.empty()) {
        error = "the library lacks the two road types of the demo";
        return false;
    }

    NewScene(doc);
    const int n = doc.gridCount;
    const double c = doc.terrainSize / n, half = doc.terrainSize / 2;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) doc.height(i, j) = GroundShape({i * c - half, j * c - half});

    std::vector<Point> loop = LoopCourse(loopSpacing);
    // Points 5 m apart on the lane: the crossing hump spans eight points either
    // side, which gives a ramp of about 40 m.
    std::vector<Point> lane = LaneCourse(5.0);
    if (ShareCrossings(loop, lane) != 1) {
        error = "the lane must cross the loop once";
        return false;
    }
    for (Point p : loop) {
        if (TerrainHeightAt(doc, p.x, p.y, false) < 0.0) {
            error = "the loop runs into the lake";
            return false;
        }
    }
    StoreRoad(doc, loop, kTwoLaneRoad);
    StoreRoad(doc, lane, kCountryLane);

    const std::vector<std::vector<Point>> roads{loop, lane};
    Placement place{doc, roads, {}};
    // The village inside the loop and a farm and a house outside it.
    AddBuilding(doc, place, {30, 22}, FuelStation);
    AddBuilding(doc, place, {-28, -12}, House);
    AddBuilding(doc, place, {-12, 16}, House);
    AddBuilding(doc, place, {-38, 14}, House);
    AddBuilding(doc, place, {-4, -20}, Apartments);
    AddBuilding(doc, place, {36, -12}, Office);
    AddBuilding(doc, place, {-84, -12}, Barn);
    AddBuilding(doc, place, {-18, 74}, House);
    for (int k = 0; k < doc.buildingCount; ++k) {
        const BuildingRecord& b = doc.buildings[static_cast<size_t>(k)];
        if (place.RoadDistance({b.x, b.y}) < 12.0) {
            error = "a building stands on a road";
            return false;
        }
    }

    Random rnd{20240611};
    Grove(doc, place, rnd, {70, -70}, 22, 16, {Fir});                   // wooded hill
    Grove(doc, place, rnd, {-74, -62}, 20, 8, {Fir, Broadleaf});        // north-west hill
    Grove(doc, place, rnd, {-65, 62}, 26, 10, {Birch, Bush});           // lake shore
    Grove(doc, place, rnd, {0, 0}, 40, 14, {Broadleaf, Autumn, Bush});  // village
    Grove(doc, place, rnd, {80, 10}, 18, 6, {Autumn, Broadleaf});       // east
    Grove(doc, place, rnd, {20, 75}, 25, 8, {Broadleaf, Bush, Birch});  // south
    Grove(doc, place, rnd, {-10, -75}, 20, 6, {Fir, Birch});            // north
    return true;
}
