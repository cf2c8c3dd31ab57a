// The editor's state beside the scene document and the canvas operations on
// it: the canvas layout with its pixel/scene mapping, the terrain brush, the
// hit test, road finishing, smoothing and arcs, deletion, the recent-file list
// and the save path rules. No GUI here; the canvas widget only adapts these.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scene_document.h"

enum EditMode {
    kModeTerrain = 0,
    kModeRoads = 1,
    kModeTrees = 2,
    kModeBuildings = 3,
    kModeSounds = 4
};
inline constexpr int kEditModeCount = 5;
// The modes' names, as the gallery and the status bar show them.
inline constexpr const char* kEditModeNames[kEditModeCount] = {"Author Terrain", "Roads", "Trees",
                                                               "Buildings", "Sounds"};

enum RoadDrawState { kRoadIdle = 0, kRoadDrawing = 1, kRoadRubberBand = 2, kRoadArc = 3 };

// Distance within which the canvas's hit test finds an object, in metres.
inline constexpr double kHitDistance = 5.0;

struct EditorState {
    int editMode = kModeTerrain;
    int selection = -1;
    int roadDrawState = kRoadIdle;
    int arcPointCount = 10;
    uint32_t currentItem = 0;
    double cursorX = 0.0;
    double cursorY = 0.0;
    bool leftButton = false;
    bool rightButton = false;
    bool middleButton = false;
};

// Where the canvas sits in a client area of W x H pixels.
struct CanvasLayout {
    int x0 = 10;
    int y0 = 160;
    int bottomMargin = 40;
    int rightMargin = 30;
    double cellSize = 1.0;  // pixels per grid cell
    double ppm = 1.0;       // pixels per metre
    int gridCount = 1;
    double terrainSize = 1.0;

    // Scene point of a client pixel.
    void ToScene(double mx, double my, double& x, double& y) const;
    // Client pixel of a scene point (truncated).
    void ToPixel(double x, double y, int& px, int& py) const;
    // Edge length of the canvas square in pixels.
    int CanvasPixels() const;
};

CanvasLayout ComputeCanvasLayout(int width, int height, int gridCount, double terrainSize);

// Raises (amount > 0) or lowers the terrain with a soft brush round (x, y), or
// with `flatten` sets it to 0 inside the brush. A radius that is not positive
// does nothing.
void ApplyTerrainBrush(SceneDocument& doc, double x, double y, double radius, double amount,
                       bool flatten);

// The highest index of the current mode's objects closer than `d` to (x, y), or -1.
int HitTest(const SceneDocument& doc, double x, double y, int mode, double d);

// Resamples, smooths and closes the road in `slot` when it ends a drawing; a
// road of fewer than three points is dropped. Counts the road when it is new.
void FinishRoad(SceneDocument& doc, EditorState& state, int slot);
void SmoothRoad(SceneDocument& doc, int slot);
// The first step of FinishRoad: the road resampled to points 2 m apart.
void ResampleRoad(SceneDocument& doc, int slot);

// Lays the arc of the road being drawn from its last fixed point to (mx, my),
// tangent to the last segment. `base` is the point count without the arc.
// Without `ctrlHeld` the arc is dropped and the rubber band comes back.
// Returns false when nothing was changed (too few points, no room).
bool ComputeArc(SceneDocument& doc, EditorState& state, int base, double mx, double my,
                bool ctrlHeld);

// True when `selection` names a road slot that may be edited: a finished road,
// or the slot of the road being drawn.
bool SelectedRoadValid(const SceneDocument& doc, const EditorState& state);

// Removes the selected road, tree or building of the current mode. Returns
// true when something was removed.
bool DeleteSelected(SceneDocument& doc, const EditorState& state);

// The ten most recent scene files, newest first; empty strings are free.
using RecentFileList = std::array<std::string, 10>;
void PushRecentFile(RecentFileList& list, const std::string& path);

// The world path that a VRML save writes for a chosen path: ".wrl" appended to
// a file name without a full stop, a ".pvk" ending replaced.
std::string WorldPathFor(const std::string& path);
// The scene path for a chosen path: with `appendExtension` (the scene filter's
// own entry), ".pvk" appended to a file name without a full stop.
std::string ScenePathFor(const std::string& path, bool appendExtension);
// The part of a path after its last separator.
std::string FileTitleOf(const std::string& path);

// The document without its unused capacity, for undo.
struct SceneSnapshot {
    int32_t gridCount = 0;
    double terrainSize = 0.0;
    int32_t roadCount = 0;
    std::array<int32_t, kMaxRoads> roadPointCounts{};
    std::vector<std::vector<RoadPoint>> roads;
    int32_t treeCount = 0;
    std::array<TreeRecord, kMaxTrees> trees{};
    int32_t buildingCount = 0;
    std::array<BuildingRecord, kMaxBuildings> buildings{};
    std::vector<double> heights;  // N x N, row by row of i
};

SceneSnapshot TakeSnapshot(const SceneDocument& doc);
void RestoreSnapshot(SceneDocument& doc, const SceneSnapshot& snapshot);
