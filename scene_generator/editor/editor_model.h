// Everything the scene generator's window works on: the scene document, the
// working options, the world texts, the object library, the editor state, the
// current file and the recent files, with an undo history of the edits.
#pragma once

#include <deque>
#include <string>

#include "editor_ops.h"
#include "scene_document.h"
#include "scene_library.h"
#include "world_writer.h"

struct EditorModel {
    SceneDocument doc;
    SceneOptions options;
    SceneInfo info;
    SceneLibrary library;
    std::string libraryFolder;  // ends with "/"
    std::string libraryFile;    // built at start-up and at every F5
    std::string skyboxName;
    EditorState state;
    RecentFileList recentFiles;
    std::string currentPath;
    std::string fileTitle = "NewScene.pvk";
    bool modified = false;

    // Saves the document before an edit; Undo goes back to it.
    void PushUndo();
    void PushUndo(SceneSnapshot snapshot);
    bool CanUndo() const { return !undo_.empty(); }
    // Returns false when there is nothing to undo.
    bool Undo();
    void ClearUndo() { undo_.clear(); }

    // The world sources for the writer.
    WorldSources Sources() const;

    // Empties the scene (roads, trees, buildings, heights) and the editor's
    // selection and drawing.
    void NewScene();

    // A library entry of the current mode's category (empty when none).
    const LibraryEntry& BuildingEntry(uint32_t index) const {
        return library.entry(LibraryCategory::Building, index);
    }

  private:
    static constexpr size_t kUndoDepth = 30;
    std::deque<SceneSnapshot> undo_;
};

// The library category listed in the Shapes gallery for an edit mode.
LibraryCategory CategoryOfMode(int editMode);
