// Reads the ground triangles of a VRML 2.0 scenery world.
#pragma once

#include <string>
#include <string_view>

#include "ground/ground_store.h"
#include "ground/world_text.h"

struct SceneryReadOptions {
    // Read a face set only when its point list lies inside the Shape before it
    // (the simulator); the elevation function reads every face set's first
    // point list after it.
    bool requireShape = true;
};

// Replaces the store's content with the ground of the world file and builds
// its grid. A file that cannot be read leaves an empty ground; returns false
// then.
bool ReadSceneryGround(GroundStore& store, const std::string& path,
                       const SceneryReadOptions& options = {});

// The same from the world's text in memory.
void ReadSceneryGroundText(GroundStore& store, std::string_view text,
                           const SceneryReadOptions& options = {});
// The same from a scanned text, which the road reader may share.
void ReadSceneryGroundText(GroundStore& store, WorldText& world,
                           const SceneryReadOptions& options = {});
