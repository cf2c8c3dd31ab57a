// The scene file (.pvk): a raw little-endian dump of the scene document,
// without magic number or version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scene_document.h"

// How the scene file operations reach the rest of the program.
struct SceneFileHooks {
    // Called with the path after a successful load or save (recent-file list).
    std::function<void(const std::string& path)> pushRecentFile;
    // A message for the user (text, caption). Unset: printed on standard error.
    std::function<void(const std::string& text, const std::string& caption)> message;
    // Set, when not null, to why a load failed (before the message is shown).
    std::string* reason = nullptr;
};

inline constexpr const char* kSceneFileErrorText = "Could not open File.";
inline constexpr const char* kSceneFileErrorCaption = "Plavik";

// The file's bytes for `doc` (only the N x N heights and the finished roads).
std::vector<uint8_t> SerializeScene(const SceneDocument& doc);

// Reads a whole scene file image into `doc`, which should be a fresh document.
// Returns false (and `error` says why) when the bytes end early, hold counts
// beyond the capacities or a value that is not a finite number (heights, road
// points, trees, buildings); `doc` is then partly filled and must be dropped.
bool ParseSceneBytes(const uint8_t* data, size_t size, SceneDocument& doc,
                     std::string* error = nullptr);

// Loads the scene file at `path` into `doc`. A path without any full stop gets
// ".pvk" appended (`path` is updated). Loading is all-or-nothing: on any
// failure the user sees "Could not open File." and `doc` is unchanged.
bool LoadSceneFile(std::string& path, SceneDocument& doc, const SceneFileHooks& hooks = {});

// Writes `doc` to `path`. On failure the user sees "Could not open File." and
// the recent-file list is not touched.
bool SaveSceneFile(const std::string& path, const SceneDocument& doc,
                   const SceneFileHooks& hooks = {});
