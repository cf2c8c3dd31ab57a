/*
 * Implements the canvas geometry and the scene edits that the canvas widget drives.
 * ComputeCanvasLayout builds the pixel/metre mapping from the client size. The brush, hit test and
 * deletion then work on the document's fixed-size arrays, always bounded by the kMax limits. A
 * road is built in a slot, may gain arcs while it is drawn, and is resampled, smoothed and
 * possibly closed by FinishRoad. Snapshots copy only the used part of the document, for the
 * model's undo history.
 */
#include "editor_ops.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

double Distance(double ax, double ay, double bx, double by) {
    return std::hypot(ax - bx, ay - by);
}

bool SlotInRange(int slot) {
    return slot >= 0 && slot < kMaxRoads;
}

}  // namespace

void CanvasLayout::ToScene(double mx, double my, double& x, double& y) const {
    const double metresPerCell = terrainSize / gridCount;
    // Pixel offset from the canvas origin, divided by cellSize, gives grid cells; multiplied by
    // metres per cell, it gives metres, then shifted so the terrain centre is 0.
    x = ((mx - x0) / cellSize) * metresPerCell - terrainSize / 2;
    y = ((my - y0) / cellSize) * metresPerCell - terrainSize / 2;
}

void CanvasLayout::ToPixel(double x, double y, int& px, int& py) const {
    // Points far off the canvas stay far off, within what an int holds.
    constexpr double kFar = 1e6;
    // ppm times the metre offset from the terrain corner, plus the canvas origin, is the inverse
    // of ToScene.
    px = static_cast<int>(std::clamp(ppm * x + x0 + ppm * terrainSize / 2, -kFar, kFar));
    py = static_cast<int>(std::clamp(ppm * y + y0 + ppm * terrainSize / 2, -kFar, kFar));
}

int CanvasLayout::CanvasPixels() const {
    return static_cast<int>(gridCount * cellSize);
}

CanvasLayout ComputeCanvasLayout(int width, int height, int gridCount, double terrainSize) {
    CanvasLayout l;
    l.gridCount = std::max(gridCount, 1);
    l.terrainSize = terrainSize > 0 ? terrainSize : kDefaultTerrainSize;
    int leftReserve = 0;
    // A client area at least 160 pixels taller than it is wide puts the canvas at the left and
    // centres it vertically; otherwise it is centred horizontally below a 160-pixel top band.
    if (width <= height - 160) {
        const int d = height - width - 180;
        l.x0 = 10;
        l.bottomMargin = d / 2;
        l.rightMargin = 20;
        l.y0 = d / 2 + 160;
        leftReserve = 10;
    } else {
        // Example: 1000 x 800 gives x0 = 200 and right margin 200, so side = min(600, 630) = 600;
        // with 60 cells that is cellSize 10, and with a 300 m terrain ppm = 2.
        l.x0 = (width - height + 200) / 2;
        leftReserve = l.x0;
        l.bottomMargin = 10;
        l.y0 = 160;
        l.rightMargin = l.x0;
    }
    const int side = std::min(width - leftReserve - l.rightMargin, height - l.y0 - l.bottomMargin);
    // A window too small for any canvas still gets a usable mapping.
    l.cellSize = std::max(side, 1) / static_cast<double>(l.gridCount);
    l.ppm = l.gridCount * l.cellSize / l.terrainSize;
    return l;
}

void ApplyTerrainBrush(SceneDocument& doc, double x, double y, double radius, double amount,
                       bool flatten) {
    if (!(radius > 0)) return;
    const int n = std::clamp(doc.gridCount, 0, kMaxGridCount);
    const double size = doc.terrainSize;
    for (int i = 0; i < n; ++i) {
        const double xi = i * size / n - size / 2;
        for (int j = 0; j < n; ++j) {
            const double yj = j * size / n - size / 2;
            // q is the squared distance scaled by 0.01 / radius, so a larger radius widens the
            // brush.
            const double q = ((y - yj) * (y - yj) + (x - xi) * (x - xi)) * (0.01 / radius);
            if (flatten) {
                // Flattens where the squared distance is below 100 * radius; radius 4 flattens
                // within 20 m.
                if (q < 1) doc.height(i, j) = 0.0;
            } else {
                // Logistic falloff: the centre (q = 0) gets amount / 2, and the effect fades
                // towards 0 as q grows.
                doc.height(i, j) += amount / (std::exp(q) + 1);
            }
        }
    }
}

int HitTest(const SceneDocument& doc, double x, double y, int mode, double d) {
    int hit = -1;
    switch (mode) {
        case kModeRoads:
            // The break leaves only the point loop, so a later road that is also close replaces an
            // earlier hit; every mode returns the highest index found.
            for (int r = 0; r < std::min(doc.roadCount, kMaxRoads); ++r) {
                const int n = std::clamp(doc.roadPointCounts[r], 0, kMaxRoadPoints);
                for (int k = 0; k < n; ++k) {
                    const RoadPoint& p = doc.roads[r][k];
                    if (Distance(p.x, p.y, x, y) < d) {
                        hit = r;
                        break;
                    }
                }
            }
            break;
        case kModeTrees:
            for (int t = 0; t < std::min(doc.treeCount, kMaxTrees); ++t) {
                if (Distance(doc.trees[t].x, doc.trees[t].y, x, y) < d) hit = t;
            }
            break;
        case kModeBuildings:
            for (int b = 0; b < std::min(doc.buildingCount, kMaxBuildings); ++b) {
                if (Distance(doc.buildings[b].x, doc.buildings[b].y, x, y) < d) hit = b;
            }
            break;
        default:
            break;
    }
    return hit;
}

bool SelectedRoadValid(const SceneDocument& doc, const EditorState& state) {
    // The upper bound includes roadCount itself, the slot just past the finished roads.
    return SlotInRange(state.selection) && state.selection <= doc.roadCount;
}

void SmoothRoad(SceneDocument& doc, int slot) {
    if (!SlotInRange(slot)) return;
    std::vector<RoadPoint>& p = doc.roads[slot];
    int n = std::clamp(doc.roadPointCounts[slot], 0, kMaxRoadPoints);
    // Each pass blends a point 0.8 with 0.2 of its neighbour: the previous one going forward, then
    // the next one going back, so the blending runs in both directions.
    const double w = 1.0 - 0.8;
    if (n >= 2) {
        for (int k = 1; k < n; ++k) {
            p[k].x = 0.8 * p[k].x + w * p[k - 1].x;
            p[k].y = 0.8 * p[k].y + w * p[k - 1].y;
        }
        for (int k = n - 2; k >= 0; --k) {
            p[k].x = 0.8 * p[k].x + w * p[k + 1].x;
            p[k].y = 0.8 * p[k].y + w * p[k + 1].y;
        }
    }
    // Interior points lying within 4 m of their predecessor slide towards the next point in 1%
    // steps until they are more than 4 m away; a point that cannot get there is removed by
    // shifting the rest down.
    if (n >= 3) {
        for (int k = 1; k <= n - 2; ++k) {
            if (Distance(p[k].x, p[k].y, p[k - 1].x, p[k - 1].y) >= 4.0) continue;
            bool moved = false;
            for (int step = 1; step <= 99; ++step) {
                const double t = step * 0.01;
                const double nx = (1 - t) * p[k].x + t * p[k + 1].x;
                const double ny = (1 - t) * p[k].y + t * p[k + 1].y;
                if (Distance(nx, ny, p[k - 1].x, p[k - 1].y) > 4.0) {
                    p[k].x = nx;
                    p[k].y = ny;
                    moved = true;
                    break;
                }
            }
            if (!moved) {
                std::copy(p.begin() + k + 1, p.begin() + n, p.begin() + k);
                --n;
            }
        }
    }
    doc.roadPointCounts[slot] = n;
}

void ResampleRoad(SceneDocument& doc, int slot) {
    if (!SlotInRange(slot)) return;
    std::vector<RoadPoint>& road = doc.roads[slot];
    const int n = std::clamp(doc.roadPointCounts[slot], 0, kMaxRoadPoints);
    if (n < 2) return;
    const std::vector<RoadPoint> q(road.begin(), road.begin() + n);
    std::vector<RoadPoint> out;
    out.reserve(kMaxRoadPoints);
    out.push_back(q[0]);
    int target = 0;
    // One place stays free for the road's last point.
    while (target < n - 1 && static_cast<int>(out.size()) < kMaxRoadPoints - 1) {
        const RoadPoint p = out.back();
        const RoadPoint& t = q[target + 1];
        double direction;
        // A nearly vertical segment takes a fixed up or down angle rather than atan2 of a tiny dx.
        if (std::fabs(t.x - p.x) > 0.001) {
            direction = std::atan2(t.y - p.y, t.x - p.x);
        } else {
            direction = t.y > p.y ? kPi / 2 : -kPi / 2;
        }
        RoadPoint next;
        next.x = p.x + 2 * std::cos(direction);
        next.y = p.y + 2 * std::sin(direction);
        // A generated point keeps the style of the original point it started from.
        next.styleIndex = q[target].styleIndex;
        out.push_back(next);
        if (!(Distance(next.x, next.y, t.x, t.y) > 4.0)) ++target;
    }
    out.push_back(q[n - 1]);
    std::copy(out.begin(), out.end(), road.begin());
    doc.roadPointCounts[slot] = static_cast<int32_t>(out.size());
}

void FinishRoad(SceneDocument& doc, EditorState& state, int slot) {
    if (!SlotInRange(slot)) return;
    std::vector<RoadPoint>& road = doc.roads[slot];
    // A road of fewer than three points only has its count zeroed, so roadCount does not grow.
    if (std::clamp(doc.roadPointCounts[slot], 0, kMaxRoadPoints) < 3) {
        doc.roadPointCounts[slot] = 0;
    } else {
        ResampleRoad(doc, slot);
        SmoothRoad(doc, slot);
        if (slot == doc.roadCount) ++doc.roadCount;
    }
    const int count = doc.roadPointCounts[slot];
    // Ends closer than 5 m are closed with one extra point: a copy of the last point (keeping its
    // style) moved onto the first point. This needs a free place below kMaxRoadPoints.
    if (count > 0 && count < kMaxRoadPoints &&
        Distance(road[0].x, road[0].y, road[count - 1].x, road[count - 1].y) < 5.0) {
        road[count] = road[count - 1];
        road[count].x = road[0].x;
        road[count].y = road[0].y;
        doc.roadPointCounts[slot] = count + 1;
    }
    state.roadDrawState = kRoadIdle;
}

bool ComputeArc(SceneDocument& doc, EditorState& state, int base, double mx, double my,
                bool ctrlHeld) {
    // base >= 3 is needed because the tangent comes from points base - 3 and base - 2.
    if (!SelectedRoadValid(doc, state) || base < 3 || base > kMaxRoadPoints) return false;
    std::vector<RoadPoint>& p = doc.roads[state.selection];
    const RoadPoint p1 = p[base - 2];
    const RoadPoint& before = p[base - 3];
    // The y differences are negated, so angles are measured with scene y pointing the other way
    // from the usual mathematical orientation.
    const double theta0 = std::atan2(before.y - p1.y, p1.x - before.x);
    const double phi = std::atan2(p1.y - my, mx - p1.x);
    double delta = phi - theta0;
    while (delta > kPi) delta -= 2 * kPi;
    while (delta < -kPi) delta += 2 * kPi;
    const double dist = Distance(mx, my, p1.x, p1.y);
    // Tangent-chord geometry: an arc turning by delta against the tangent spans 2 * delta, so
    // radius = chord / (2 sin delta); 1.5708 - delta stands for pi/2 - delta.
    const double radius = 0.5 * dist / std::cos(1.5708 - delta);
    const double cx = p1.x + radius * std::cos(theta0 + kPi / 2);
    const double cy = p1.y - radius * std::sin(theta0 + kPi / 2);
    // About 20 points per radian of turn plus 2; for delta = pi/2 that is 33.
    const int n = static_cast<int>(std::fabs(delta) * 20.0 + 2.0);
    // A delta near zero gives a huge or infinite radius; a centre that is not finite leaves the
    // road unchanged.
    if (!std::isfinite(cx) || !std::isfinite(cy) || base + n > kMaxRoadPoints) return false;
    state.arcPointCount = n;
    // Writes n + 1 points from index base - 1; at q = 0 the point equals p1, and alpha sweeps
    // through 2 * delta.
    for (int q = 0; q <= n; ++q) {
        const double alpha = (2.0 * q / n) * delta + theta0 - kPi / 2;
        RoadPoint& point = p[base - 1 + q];
        point.x = cx + radius * std::cos(alpha);
        point.y = cy - radius * std::sin(alpha);
        point.styleIndex = state.currentItem;
    }
    doc.roadPointCounts[state.selection] = base + n;
    if (!ctrlHeld) {
        // Without Ctrl the arc points stay in storage beyond the count, and only the count and the
        // draw state go back to the rubber band.
        doc.roadPointCounts[state.selection] = base;
        state.roadDrawState = kRoadRubberBand;
    }
    return true;
}

bool DeleteSelected(SceneDocument& doc, const EditorState& state) {
    const int s = state.selection;
    switch (state.editMode) {
        case kModeRoads: {
            if (s < 0 || s >= std::min(doc.roadCount, kMaxRoads)) return false;
            for (int r = s; r + 1 < doc.roadCount; ++r) {
                // Swapping the vectors moves each road's storage down a slot instead of copying
                // its points.
                std::swap(doc.roads[r], doc.roads[r + 1]);
                doc.roadPointCounts[r] = doc.roadPointCounts[r + 1];
            }
            const int freed = doc.roadCount - 1;
            // The slot after the finished roads may hold a road being drawn: keep it.
            std::fill(doc.roads[freed].begin(), doc.roads[freed].end(), RoadPoint{});
            doc.roadPointCounts[freed] = 0;
            --doc.roadCount;
            return true;
        }
        case kModeTrees:
            if (s < 0 || s >= std::min(doc.treeCount, kMaxTrees)) return false;
            std::copy(doc.trees.begin() + s + 1, doc.trees.begin() + doc.treeCount,
                      doc.trees.begin() + s);
            // The freed last place is reset to a default record after the tail has shifted down.
            doc.trees[--doc.treeCount] = TreeRecord{};
            return true;
        case kModeBuildings:
            if (s < 0 || s >= std::min(doc.buildingCount, kMaxBuildings)) return false;
            std::copy(doc.buildings.begin() + s + 1, doc.buildings.begin() + doc.buildingCount,
                      doc.buildings.begin() + s);
            doc.buildings[--doc.buildingCount] = BuildingRecord{};
            return true;
        default:
            return false;
    }
}

void PushRecentFile(RecentFileList& list, const std::string& path) {
    int found = -1;
    // Only the first nine entries are searched; a path found at k moves to the front and entries
    // 0..k-1 move down one. Otherwise all shift and entry 9 is dropped, so a path that sits only
    // in entry 9 is also moved to the front with no duplicate.
    for (int k = 0; k < 9; ++k) {
        if (list[k] == path) {
            found = k;
            break;
        }
    }
    const int last = found >= 0 ? found : 9;
    for (int k = last; k > 0; --k) list[k] = list[k - 1];
    list[0] = path;
}

std::string FileTitleOf(const std::string& path) {
    // Both slash kinds count as separators, so Windows and Unix paths give the same title.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

std::string WorldPathFor(const std::string& path) {
    // Only the file title is checked for a full stop, so "dir.v1/scene" still becomes
    // "dir.v1/scene.wrl"; "a.pvk" becomes "a.wrl" and "a.txt" stays as it is.
    if (FileTitleOf(path).find('.') == std::string::npos) return path + ".wrl";
    if (EndsWith(path, ".pvk")) return path.substr(0, path.size() - 4) + ".wrl";
    return path;
}

std::string ScenePathFor(const std::string& path, bool appendExtension) {
    if (appendExtension && FileTitleOf(path).find('.') == std::string::npos) return path + ".pvk";
    return path;
}

SceneSnapshot TakeSnapshot(const SceneDocument& doc) {
    SceneSnapshot s;
    s.gridCount = std::clamp(doc.gridCount, 0, kMaxGridCount);
    s.terrainSize = doc.terrainSize;
    s.roadCount = doc.roadCount;
    s.roadPointCounts = doc.roadPointCounts;
    s.roads.resize(kMaxRoads);
    for (int r = 0; r < kMaxRoads; ++r) {
        const int n = std::clamp(doc.roadPointCounts[r], 0, kMaxRoadPoints);
        // Only the used points of each road are kept; the snapshot's roads are shorter than the
        // document's storage.
        s.roads[r].assign(doc.roads[r].begin(), doc.roads[r].begin() + n);
    }
    s.treeCount = doc.treeCount;
    s.trees = doc.trees;
    s.buildingCount = doc.buildingCount;
    s.buildings = doc.buildings;
    s.heights.reserve(static_cast<size_t>(s.gridCount) * s.gridCount);
    for (int i = 0; i < s.gridCount; ++i) {
        for (int j = 0; j < s.gridCount; ++j) s.heights.push_back(doc.height(i, j));
    }
    return s;
}

void RestoreSnapshot(SceneDocument& doc, const SceneSnapshot& s) {
    doc.gridCount = s.gridCount;
    doc.terrainSize = s.terrainSize;
    doc.roadCount = s.roadCount;
    doc.roadPointCounts = s.roadPointCounts;
    for (int r = 0; r < kMaxRoads; ++r) {
        // Copies into the document's own road storage, so points past each restored count keep
        // their current values.
        std::copy(s.roads[r].begin(), s.roads[r].end(), doc.roads[r].begin());
    }
    doc.treeCount = s.treeCount;
    doc.trees = s.trees;
    doc.buildingCount = s.buildingCount;
    doc.buildings = s.buildings;
    size_t k = 0;
    for (int i = 0; i < s.gridCount; ++i) {
        for (int j = 0; j < s.gridCount; ++j) doc.height(i, j) = s.heights[k++];
    }
}
