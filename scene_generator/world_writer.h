// Writes the scene as the VRML 2.0 world that the simulator loads (export
// form) or as a walk-through preview of the scenery (preview form).
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "scene_document.h"
#include "scene_library.h"

// Everything besides the document that the world depends on.
struct WorldSources {
    SceneOptions options;
    SceneInfo info;
    SceneLibrary library;
    std::string libraryFolder;  // ends with "/"; prefix of every resource address
    std::string skyboxName;     // background image set
    // Time written into the WorldInfo node; unset = now.
    std::optional<std::time_t> producedAt;
};

// The start pose the world names: the second point of road slot 0 in the
// simulator's coordinates (x = scene y, y = scene x) and the yaw in degrees
// along the road's first stretch.
struct WorldStart {
    double x = 0, y = 0, yawDegrees = 0;
};
WorldStart WorldStartOf(const SceneDocument& doc);

enum class WorldForm { Export, Preview };

// The world's text, byte for byte as written to the file. Stores the road
// lifts and the building ground heights back into `doc`.
std::string BuildWorldText(SceneDocument& doc, const WorldSources& sources, WorldForm form);

// Builds the world and writes it to `path`. Returns false when the file could
// not be written (the document's lifts and ground heights are updated anyway).
bool WriteWorld(const std::string& path, WorldForm form, SceneDocument& doc,
                const WorldSources& sources);
