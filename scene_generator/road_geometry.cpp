/*
 * Turns the roads of a scene document into terrain shaping and VRML text. A road's width, sampling
 * length and texture come from the library entry of its first point. BuildTerrainVertices lays out
 * the height grid, and ShapeTerrainToRoads pulls the grid vertices beside each road onto its sides
 * at its ground height. ComputeCrossingLifts stores humps in the lift of road points where roads
 * come near each other or themselves. RoadSurfaceEdges adds that lift to the edge heights, so the
 * surfaces AppendRoadGroup writes show the lifts of the last ComputeCrossingLifts call.
 */
#include "road_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>

#include "vrml_text.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSampleStep = 0.01;     // terrain sampling step along a road
constexpr double kGridTolerance = 0.01;  // distance that counts as "on a grid line"
constexpr double kSurfaceOffset = 0.5;   // road surface above the ground
constexpr double kCurbOut = 1.0, kCurbUp = 0.2, kShoulderOut = 3.0;
constexpr double kShoulderDrop = 7.0, kShoulderRaise = 6.0;
// Upper bound of terrain samples of one export. Ordinary scenes stay far below
// it; it keeps a library with an absurd sampling length from stalling the writer.
constexpr long long kMaxTerrainSamples = 400'000'000;

// trunc(v) as a grid or point index; false when v is no usable number.
bool TruncIndex(double v, int& index) {
    // The negated test also turns away NaN and infinities, since every comparison with NaN is
    // false; the cast truncates toward zero, so both 0.7 and -0.7 give index 0.
    if (!(std::fabs(v) < 1e9)) return false;
    index = static_cast<int>(v);
    return true;
}

int FinishedRoads(const SceneDocument& doc) {
    return std::clamp(doc.roadCount, 0, kMaxRoads);
}

int PointCount(const SceneDocument& doc, int road) {
    return std::clamp(doc.roadPointCounts[road], 0, kMaxRoadPoints);
}

int GridCount(const SceneDocument& doc) {
    return std::clamp(doc.gridCount, 1, kMaxGridCount);
}

// Largest t for which p + t*d can still lie in the square [lo, hi]^2; the walk
// along a road point's direction cannot touch the grid beyond it.
double LastUsefulStep(double px, double py, double dx, double dy, double lo, double hi) {
    double last = std::numeric_limits<double>::infinity();
    for (auto [p, d] : {std::pair{px, dx}, std::pair{py, dy}}) {
        if (d > 0)
            last = std::min(last, (hi - p) / d);
        else if (d < 0)
            last = std::min(last, (lo - p) / d);
        else if (p < lo || p > hi)
            return -1.0;
    }
    return last;
}

using EdgePoint = RoadEdgePoint;

// Points go out as x, height, y, so the scene's y becomes the third VRML coordinate; each value is
// rounded to one decimal.
void AppendTriple(std::string& out, const EdgePoint& a, const EdgePoint& b, const EdgePoint& c) {
    AppendF(out, "           %4.1f %4.1f %4.1f, %4.1f %4.1f %4.1f, %4.1f %4.1f %4.1f,\r", a.x,
            a.height, a.y, b.x, b.height, b.y, c.x, c.height, c.y);
}

// Closes the Appearance the caller opened with a fixed grey material, then writes the caller's
// geometry line and opens the point list that AppendTriple fills.
void AppendEdgeHead(std::string& out, const char* geometryLine) {
    out +=
        "        material Material {\r"
        "          diffuseColor 0.3 0.3 0.3\r"
        "          ambientIntensity 0.217\r"
        "          specularColor 0.1 0.1 0.1\r"
        "          shininess 0.02\r"
        "          transparency 0\r"
        "        }\r"
        "      }\r";
    out += geometryLine;
    out +=
        "        ccw TRUE\r"
        "        solid FALSE\r"
        "        coord Coordinate { point [\r";
}

// Triple k occupies vertices 3k to 3k + 2 in the order it was written. Between triples k and k +
// 1, four triangles join slot 2 to slot 0 and slot 0 to slot 1, so the curb, which both callers
// put in slot 0, borders both the road edge and the shoulder.
void AppendEdgeFaces(std::string& out, int pairs) {
    out += "]\r       }\r        coordIndex [\r";
    out += "           5, 3, 2, -1,\r           0, 2, 3, -1";
    out += "           3, 4, 0, -1,\r           1, 0, 4, -1";
    for (int k = 0; k + 1 < pairs; ++k) {
        const int v = 3 * k;
        AppendF(out, ",\r           %i, %i, %i, -1", v + 5, v + 3, v + 2);
        AppendF(out, ",\r           %i, %i, %i, -1", v, v + 2, v + 3);
        AppendF(out, ",\r           %i, %i, %i, -1", v + 3, v + 4, v);
        AppendF(out, ",\r           %i, %i, %i, -1", v + 1, v, v + 4);
    }
    out += " ]\r        }\r    }\r]}\r";
}

// Curb, shoulder and edge point of `edge` whose outward direction is (ux, uy).
struct EdgeTriple {
    EdgePoint curb, shoulder, edge;
};

// The curb lies 1 out from the edge and 0.2 above it, the shoulder 3 out on the ground; these are
// true distances only when (ux, uy) has unit length. Where the edge is more than 7 above the
// ground, the shoulder is raised by 6: an edge at 20 over ground at 10 gives a shoulder at 16.
EdgeTriple EdgeTripleOf(const SceneDocument& doc, const SceneOptions& options,
                        const EdgePoint& edge, double ux, double uy) {
    EdgeTriple t;
    t.edge = edge;
    t.curb = {edge.x + kCurbOut * ux, edge.y + kCurbOut * uy, edge.height + kCurbUp};
    t.shoulder = {edge.x + kShoulderOut * ux, edge.y + kShoulderOut * uy, 0.0};
    double g = TerrainHeightAt(doc, t.shoulder.x, t.shoulder.y, options.waterEnabled);
    if (edge.height - g > kShoulderDrop) g += kShoulderRaise;
    t.shoulder.height = g;
    return t;
}

}  // namespace

RoadStyle RoadStyleOf(const SceneDocument& doc, const SceneLibrary& library, int road) {
    RoadStyle style;
    if (road < 0 || road >= kMaxRoads || PointCount(doc, road) == 0) return style;
    const LibraryEntry& entry = library.entry(LibraryCategory::Road, doc.roads[road][0].styleIndex);
    style.width = entry.size[0];
    style.samplingLength = entry.size[1];
    style.texture = entry.file;
    return style;
}

double RoadDirection(const SceneDocument& doc, int road, int k) {
    const int n = PointCount(doc, road);
    // Fewer than two points give 0, the +x direction. The last point takes the direction of the
    // segment before it: with 5 points, k = 4 uses points 3 and 4.
    if (n < 2) return 0.0;
    if (k >= n - 1) k = n - 2;
    const RoadPoint& p = doc.roads[road][k];
    const RoadPoint& q = doc.roads[road][k + 1];
    return std::atan2(q.y - p.y, q.x - p.x);
}

// Vertex (i, j) sits at index i * n + j. With terrainSize 100 and gridCount 50 the cell is 2, so
// vertex (0, 0) is at (-50, -50) and vertex (49, 49) is at (48, 48).
ShapedVertices BuildTerrainVertices(const SceneDocument& doc) {
    const int n = GridCount(doc);
    const double s = doc.terrainSize;
    const double c = s / n;
    ShapedVertices vertices(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            vertices[static_cast<size_t>(i) * n + j] = {i * c - s / 2, j * c - s / 2,
                                                        doc.height(i, j)};
    return vertices;
}

void ShapeTerrainToRoads(const SceneDocument& doc, const SceneLibrary& library,
                         ShapedVertices& vertices) {
    const int n = GridCount(doc);
    // Works only on the n × n grid built for this document; a vector of any other size is left
    // untouched.
    if (vertices.size() != static_cast<size_t>(n) * n) return;
    const double s = doc.terrainSize;
    const double c = s / n;
    // A sample can reach a vertex only less than three cells outside the terrain, so each walk
    // stops at the square widened by four cells on each side.
    const double lo = -s / 2 - 4 * c, hi = s / 2 + 4 * c;
    auto entry = [&](int i, int j) -> std::array<double, 3>* {
        if (i < 0 || j < 0 || i >= n || j >= n) return nullptr;
        return &vertices[static_cast<size_t>(i) * n + j];
    };

    // Counts samples over all roads; once past the cap the function returns and leaves the
    // remaining samples and roads unshaped.
    long long samples = 0;
    for (int r = 0; r < FinishedRoads(doc); ++r) {
        const RoadStyle style = RoadStyleOf(doc, library, r);
        const double hw = 0.5 * style.width;
        const double length = style.samplingLength;
        if (!(length > 0)) continue;
        const int count = PointCount(doc, r);
        if (count < 2) continue;  // not written either
        for (int k = 0; k < count; ++k) {
            const RoadPoint& p = doc.roads[r][k];
            const double theta = RoadDirection(doc, r, k);
            const double ct = std::cos(theta), st = std::sin(theta);
            const double last = LastUsefulStep(p.x, p.y, ct, st, lo, hi);
            // A road running at least as much along y as along x crosses rows of constant y, and
            // the vertices on such a row move in x (index 0); otherwise the roles swap and y
            // moves.
            const bool alongY = std::fabs(st) >= std::fabs(ct);
            // Walks in steps of 0.01 up to the sampling length, so a length of 5 takes 500 samples
            // from each point, or fewer when the widened square ends sooner.
            for (double t = 0; t < length && t <= last; t += kSampleStep) {
                if (++samples > kMaxTerrainSamples) return;
                const double qx = p.x + t * ct, qy = p.y + t * st;
                // The grid line crossed runs along one axis; the vertices beside
                // the road on it move along the other.
                const double along = alongY ? qy : qx, across = alongY ? qx : qy;
                const double g = along + s / 2;
                int onLine, beside;
                // Only samples within 0.01 of a grid line count; with a step of the same size,
                // that is about one or two samples per crossing.
                if (!TruncIndex(g / c, onLine) || !(std::fabs(g - onLine * c) < kGridTolerance))
                    continue;
                if (!TruncIndex((across + s / 2) / c, beside)) continue;
                // Gives half the width measured along the grid line rather than across the road.
                // The cosine reduces to |sin θ| or |cos θ|, so a half width of 3 becomes about
                // 4.24 on a road at 45 degrees and stays 3 on a road straight along the axis.
                const double e = hw / std::fabs(std::cos(theta + (alongY ? kPi / 2 : kPi)));
                const double h = TerrainHeightAt(doc, qx, qy, false);
                const int moved = alongY ? 0 : 1;
                // Vertices beside - 1 and beside go to across - e, and beside + 1 and beside + 2
                // go to across + e, all at the sample's ground height; entries outside the grid
                // are skipped.
                for (int d = -1; d <= 2; ++d) {
                    auto* v = alongY ? entry(beside + d, onLine) : entry(onLine, beside + d);
                    if (v) {
                        (*v)[moved] = d <= 0 ? across - e : across + e;
                        (*v)[2] = h;
                    }
                }
            }
        }
    }
}

namespace {

// The points of one road in square cells as wide as the crossing radius, so
// that the points within that radius of a place are found in the 3 x 3 cells
// around it. Points whose cell cannot be numbered are always looked at.
class PointCells {
  public:
    // points_ is a reference, so the vector must outlive this object, and its x and y must not
    // change after indexing.
    PointCells(const std::vector<RoadPoint>& points, int count, double radius)
        : points_(points), radius_(radius) {
        if (!(radius > 0)) return;  // nothing is ever nearer than that
        for (int j = 0; j < count; ++j) {
            int64_t cx, cy;
            if (Cell(points[j].x, points[j].y, cx, cy))
                cells_[Key(cx, cy)].push_back(j);
            else
                loose_.push_back(j);
        }
    }

    // The smallest j in [from, to) whose point is nearer than the radius to (x, y); -1 if none.
    int FirstNear(double x, double y, int from, int to) const {
        if (!(radius_ > 0) || from >= to) return -1;
        int best = -1;
        // Skips indices outside [from, to) and any not below the best found so far; a point counts
        // only when strictly nearer than the radius.
        auto consider = [&](const std::vector<int>& indices) {
            for (int j : indices) {
                if (j < from || j >= to || (best >= 0 && j >= best)) continue;
                const double dx = x - points_[j].x, dy = y - points_[j].y;
                if (std::sqrt(dx * dx + dy * dy) < radius_) best = j;
            }
        };
        consider(loose_);
        int64_t cx, cy;
        // Cells are as wide as the radius, so a point nearer than it lies at most one cell away on
        // each axis; when the query's cell cannot be numbered, every cell is searched instead.
        if (Cell(x, y, cx, cy)) {
            for (int64_t ox = -1; ox <= 1; ++ox)
                for (int64_t oy = -1; oy <= 1; ++oy)
                    if (auto it = cells_.find(Key(cx + ox, cy + oy)); it != cells_.end())
                        consider(it->second);
        } else {
            for (const auto& [key, indices] : cells_) consider(indices);
        }
        return best;
    }

  private:
    bool Cell(double x, double y, int64_t& cx, int64_t& cy) const {
        const double fx = std::floor(x / radius_), fy = std::floor(y / radius_);
        if (!(std::fabs(fx) < 1e12) || !(std::fabs(fy) < 1e12)) return false;
        cx = static_cast<int64_t>(fx);
        cy = static_cast<int64_t>(fy);
        return true;
    }
    // If two cells shared a key, their points would simply be distance-tested together, so the
    // result of FirstNear would not change.
    static uint64_t Key(int64_t cx, int64_t cy) {
        return (static_cast<uint64_t>(cx) << 32) ^ static_cast<uint64_t>(cy & 0xFFFFFFFF) ^
               (static_cast<uint64_t>(cx) >> 32) * 0x9E3779B97F4A7C15ull;
    }

    const std::vector<RoadPoint>& points_;
    double radius_;
    std::unordered_map<uint64_t, std::vector<int>> cells_;
    std::vector<int> loose_;
};

}  // namespace

void ComputeCrossingLifts(SceneDocument& doc, const SceneLibrary& library) {
    const int roads = FinishedRoads(doc);
    std::vector<PointCells> cells;
    std::vector<double> sampling(roads);
    for (int r = 0; r < roads; ++r) {
        // Lifts are reset first, so each call replaces the humps of an earlier call rather than
        // adding to them.
        for (int k = 0; k < PointCount(doc, r); ++k) doc.roads[r][k].lift = 0.0;
        sampling[r] = RoadStyleOf(doc, library, r).samplingLength;
    }
    for (int r = 0; r < roads; ++r)
        cells.emplace_back(doc.roads[r], PointCount(doc, r), sampling[r] / 2);

    // Point i of road a against the points j of roads b >= a, in the order of a
    // plain scan: the first near point j gets the hump, then both scans jump 5
    // points on. Within one road, only points at least 4 later count, and
    // neither the first 4 nor the last 3 points.
    for (int a = 0; a < roads; ++a) {
        const int na = PointCount(doc, a);
        const double la = sampling[a];
        // m, the half width of a hump in points, is the sampling length truncated (capped at 1e6)
        // when it is at least 8, and 8 otherwise: a length of 12.5 gives 12.
        const int m = la >= 8.0 ? static_cast<int>(std::min(la, 1e6)) : 8;
        for (int i = 0; i < na; ++i) {
            // i is shared with the inner while loop. After a hit, the search in road b and in
            // every later road goes on from the advanced i, and the for loop's ++i adds one more.
            for (int b = a; b < roads && i < na; ++b) {
                const int nb = PointCount(doc, b);
                std::vector<RoadPoint>& pb = doc.roads[b];
                int j = 0;
                while (i < na) {
                    int from = j, to = nb;
                    if (b == a) {
                        if (i < 4) break;
                        from = std::max(from, i + 4);
                        to = nb - 3;
                    }
                    const RoadPoint& p = doc.roads[a][i];
                    const int hit = cells[b].FirstNear(p.x, p.y, from, to);
                    if (hit < 0) break;
                    const int lo = std::max(0, hit - m);
                    const int hi = static_cast<int>(std::min<long long>(1LL * hit + m + 1, nb));
                    for (int k = lo; k < hi; ++k)
                        pb[k].lift += 4.0 * std::cos((hit - k) * kPi / m) + 4.0;
                    i += 5;
                    j = hit + 6;
                }
            }
        }
    }
}

RoadEdges RoadSurfaceEdges(const SceneDocument& doc, const SceneOptions& options, int road,
                           double width) {
    RoadEdges edges;
    const int n = PointCount(doc, road);
    if (n < 2) return edges;
    const double hw = 0.5 * width;
    const std::vector<RoadPoint>& p = doc.roads[road];
    std::vector<EdgePoint>& a = edges.a;
    std::vector<EdgePoint>& b = edges.b;
    // The spare slot n holds the closing pair; on an open road it stays default and is never
    // written.
    a.resize(n + 1);
    b.resize(n + 1);
    for (int k = 0; k < n; ++k) {
        // phi is the road direction turned by +90 degrees; a is the point plus the half-width
        // offset along phi and b the point minus it.
        const double phi = RoadDirection(doc, road, k) + kPi / 2;
        const double ox = hw * std::cos(phi), oy = hw * std::sin(phi);
        a[k] = {p[k].x + ox, p[k].y + oy, 0.0};
        b[k] = {p[k].x - ox, p[k].y - oy, 0.0};
        double ga, gb;
        // With followTerrain each edge sits on its own ground; otherwise both take the ground at
        // the centre point, so the surface is level across its width.
        if (options.followTerrain) {
            ga = TerrainHeightAt(doc, a[k].x, a[k].y, options.waterEnabled);
            gb = TerrainHeightAt(doc, b[k].x, b[k].y, options.waterEnabled);
        } else {
            ga = gb = TerrainHeightAt(doc, p[k].x, p[k].y, options.waterEnabled);
        }
        a[k].height = ga + kSurfaceOffset + p[k].lift;
        b[k].height = gb + kSurfaceOffset + p[k].lift;
    }
    edges.pairs = n;
    const double cx = p[n - 1].x - p[0].x, cy = p[n - 1].y - p[0].y;
    // Ends nearer than twice the width close the road into a loop: with width 6, ends 10 apart
    // give pairs = n + 1, and the last pair copies the first.
    if (std::sqrt(cx * cx + cy * cy) < 2 * width) {
        a[n] = a[0];
        b[n] = b[0];
        edges.pairs = n + 1;
    }
    return edges;
}

void AppendRoadGroup(std::string& out, const SceneDocument& doc, const SceneOptions& options,
                     const SceneLibrary& library, const std::string& libraryFolder, int road) {
    const int n = PointCount(doc, road);
    if (n < 2) return;
    const RoadStyle style = RoadStyleOf(doc, library, road);
    const double w = style.width;
    const RoadEdges edges = RoadSurfaceEdges(doc, options, road, w);
    const std::vector<EdgePoint>& a = edges.a;
    const std::vector<EdgePoint>& b = edges.b;
    const int pairs = edges.pairs;

    const std::string name = std::string("ROAD_") + static_cast<char>('A' + road);
    // The viewpoint stands 1 above the middle of the first pair and faces along b, from b[0]
    // toward b[q], at most five pairs on.
    const int q = std::min(5, pairs - 1);
    AppendF(out, "DEF %s Transform {\r  children [\r    Viewpoint {\r    position %f  %f %f\r",
            name.c_str(), (b[0].x + a[0].x) / 2, (b[0].height + a[0].height) / 2 + 1.0,
            (b[0].y + a[0].y) / 2);
    AppendF(out, "    orientation\t0.01 1 0 %f\r    description\t\"Road %s\"\r    }\r",
            -1.57 - std::atan2(b[q].y - b[0].y, b[q].x - b[0].x), name.c_str());
    out +=
        "    Shape {\r      appearance Appearance {\r        material Material {\r"
        "          diffuseColor 1 0 0\r";
    out +=
        "          ambientIntensity 0.0\r          specularColor 0 0 0\r          shininess 0\r"
        "          transparency 0\r";
    AppendF(out, "        }\r        texture ImageTexture { url \"%s%s\" }\r      }\r",
            QuotedText(libraryFolder).c_str(), QuotedText(style.texture).c_str());
    out += "        #roadlane    (tag for ZAVO!)\r";
    out +=
        "      geometry DEF ROADFACESET IndexedFaceSet {\r        ccw TRUE\r        solid FALSE\r"
        "        coord Coordinate { point [\r";
    for (int k = 0; k < pairs; ++k) {
        AppendF(out,
                k == 0 ? "           %4.1f %4.1f %4.1f, %4.1f %4.1f %4.1f"
                       : ",\r           %4.1f %4.1f %4.1f, %4.1f %4.1f %4.1f",
                b[k].x, b[k].height, b[k].y, a[k].x, a[k].height, a[k].y);
    }
    out += "]\r       }\r        texCoord TextureCoordinate {\r          point [0 0, 0 1, 1 0, 1 1";
    // With no texCoordIndex, VRML indexes these points by coordIndex, so vertex 2k (b[k]) and 2k +
    // 1 (a[k]) take texture points 2k and 2k + 1: t is 0 on b and 1 on a, and s alternates 0, 1
    // from pair to pair.
    for (int k = 1; k < pairs; ++k) out += ",\r                 0 0, 0 1, 1 0, 1 1";
    out += "]\r       }\r        coordIndex [\r";
    out += "           0, 1, 2, -1,\r           1, 3, 2, -1";
    // Segment k becomes the triangles (b[k], a[k], b[k+1]) and (a[k], a[k+1], b[k+1]).
    for (int k = 0; k + 1 < pairs; ++k) {
        AppendF(out, ",\r           %i, %i, %i, -1", 2 * k, 2 * k + 1, 2 * k + 2);
        AppendF(out, ",\r           %i, %i, %i, -1", 2 * k + 1, 2 * k + 3, 2 * k + 2);
    }
    out += " ]\r        }\r    }]}\r";

    // Outward unit vectors; a road without width takes them from its direction.
    auto outward = [&](const EdgePoint& from, const EdgePoint& to, int k, double sign) {
        // a and b are w apart across the road, so (from - to) / w is the unit vector from the
        // opposite edge out through this one. Without a usable width, the direction of point k
        // turned by 90 degrees is used instead, with sign -1 pointing to the b side.
        if (w > 0 && std::isfinite(w)) return std::pair{(from.x - to.x) / w, (from.y - to.y) / w};
        const double phi = RoadDirection(doc, road, std::min(k, n - 1)) + kPi / 2;
        return std::pair{sign * std::cos(phi), sign * std::sin(phi)};
    };

    AppendF(out,
            "DEF LEFTEDGE%s Transform { children [\r  Shape {\r      appearance Appearance {\r",
            name.c_str());
    AppendEdgeHead(out, "      geometry DEF LEFTEDGEFACE IndexedFaceSet {\r");
    for (int k = 0; k < pairs; ++k) {
        auto [ux, uy] = outward(b[k], a[k], k == n ? 0 : k, -1.0);
        const EdgeTriple t = EdgeTripleOf(doc, options, b[k], ux, uy);
        AppendTriple(out, t.curb, t.shoulder, t.edge);
    }
    AppendEdgeFaces(out, pairs);

    AppendF(out,
            "DEF RIGHTEDGE%s Transform { children [ \r   Shape {\r      appearance Appearance {\r",
            name.c_str());
    AppendEdgeHead(out, "      geometry DEF RIGHTEDGEFACE IndexedFaceSet {\r");
    for (int k = 0; k < pairs; ++k) {
        auto [ux, uy] = outward(a[k], b[k], k == n ? 0 : k, 1.0);
        const EdgeTriple t = EdgeTripleOf(doc, options, a[k], ux, uy);
        // The edge and shoulder slots are swapped against the b side, which reverses the winding
        // of both strips.
        AppendTriple(out, t.curb, t.edge, t.shoulder);
    }
    AppendEdgeFaces(out, pairs);
}
