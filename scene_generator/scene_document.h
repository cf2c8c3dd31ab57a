// The scene generator's scene: terrain height grid, roads, trees and buildings,
// the working options that go with it, and the terrain height query shared by
// the editor and the world writer. Plain C++, no GUI.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Fixed capacities of a scene.
inline constexpr int kMaxGridCount = 300;
inline constexpr int kMaxRoads = 10;
inline constexpr int kMaxRoadPoints = 10000;
inline constexpr int kMaxTrees = 100;
inline constexpr int kMaxBuildings = 20;

inline constexpr int kDefaultGridCount = 50;
inline constexpr double kDefaultTerrainSize = 200.0;

// One point of a road centre line (32 bytes on disk).
struct RoadPoint {
    double x = 0.0;
    double y = 0.0;
    double lift = 0.0;        // crossing lift, recomputed by every world export
    uint32_t styleIndex = 0;  // road entry of the library; only the first point's counts
    uint32_t unused = 0;      // kept as read
};

// One tree (32 bytes on disk).
struct TreeRecord {
    double x = 0.0;
    double y = 0.0;
    double reserved = 0.0;  // never set by the program; copied through the file
    uint32_t kind = 0;      // 0..3 "Tree1.gif".."Tree4.gif", 4 "Bush.gif"
    uint32_t unused = 0;
};

// One building (40 bytes on disk).
struct BuildingRecord {
    double x = 0.0;
    double y = 0.0;
    double groundHeight = 0.0;  // terrain height at (x, y), filled in by every world export
    double rotation = 0.0;      // radians about the vertical axis
    uint32_t modelIndex = 0;    // building entry of the library
    uint32_t unused = 0;
};

// The scene being edited. Every array has its full capacity from the start and
// is zero-initialised; the counts say which part belongs to the scene. The
// document is a few megabytes, but its storage is on the heap, so a
// SceneDocument may live anywhere.
struct SceneDocument {
    SceneDocument();

    int32_t gridCount = kDefaultGridCount;     // N, grid points per side (1..300)
    double terrainSize = kDefaultTerrainSize;  // S, edge length of the terrain square

    int32_t roadCount = 0;                             // finished roads
    std::array<int32_t, kMaxRoads> roadPointCounts{};  // may be non-zero for a road being drawn
    std::vector<std::vector<RoadPoint>> roads;         // kMaxRoads slots of kMaxRoadPoints points

    int32_t treeCount = 0;
    std::array<TreeRecord, kMaxTrees> trees{};

    int32_t buildingCount = 0;
    std::array<BuildingRecord, kMaxBuildings> buildings{};

    // Height of grid point (i, j); i runs along x, j along y. Both 0..kMaxGridCount-1.
    double& height(int i, int j) { return heights[static_cast<size_t>(i) * kMaxGridCount + j]; }
    double height(int i, int j) const {
        return heights[static_cast<size_t>(i) * kMaxGridCount + j];
    }

    // kMaxGridCount * kMaxGridCount heights, grid point (i, j) at i * kMaxGridCount + j.
    std::vector<double> heights;
};

// Working options of the running program (not stored in the scene file).
struct SceneOptions {
    double brushRadius = 3.0;
    double brushStrength = 5.0;
    double waterLevel = -0.1;
    double snowLevel = 80.0;
    double creaseAngle = 0.3;
    bool snowEnabled = true;
    bool waterEnabled = true;
    bool smoothSurfaces = false;
    bool waterSurface = true;
    bool followTerrain = false;
    bool showGrid = false;
    double defaultTerrainSize = kDefaultTerrainSize;
};

// Texts of the world's WorldInfo node (not stored in the scene file).
struct SceneInfo {
    static constexpr size_t kTitleSize = 100;
    static constexpr size_t kDescriptionSize = 500;
    static constexpr size_t kTextSize = 100;  // author, company, copyright, contact

    std::string title;
    std::string description;
    std::string author;
    std::string company;
    std::string copyright;
    std::string contact;
};

// Capacity of the background image name (`skyboxName`), terminator included.
inline constexpr size_t kSkyboxNameSize = 100;

// Empties the document: no roads (all slots), trees or buildings, terrain size
// back to `options.defaultTerrainSize`, heights of the N x N grid to 0. The grid
// count stays.
void NewScene(SceneDocument& doc, const SceneOptions& options = SceneOptions{});

// Terrain height at scene point (x, y) by bilinear interpolation of the grid;
// points outside the terrain are clamped onto its edge. With waterClamp a
// negative height gives 0.25.
double TerrainHeightAt(const SceneDocument& doc, double x, double y, bool waterClamp);
