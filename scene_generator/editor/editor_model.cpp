/*
 * Holds the undo history for the model's scene document, builds the writer's world sources from
 * the model's fields, and maps edit modes to library categories. Undo and NewScene both reset the
 * selection and the road drawing, because either can remove the objects these refer to.
 */
#include "editor_model.h"

void EditorModel::PushUndo() {
    PushUndo(TakeSnapshot(doc));
}

void EditorModel::PushUndo(SceneSnapshot snapshot) {
    undo_.push_back(std::move(snapshot));
    // The history keeps at most kUndoDepth (30) snapshots; the 31st push drops the oldest.
    if (undo_.size() > kUndoDepth) undo_.pop_front();
}

bool EditorModel::Undo() {
    if (undo_.empty()) return false;
    RestoreSnapshot(doc, undo_.back());
    undo_.pop_back();
    // A drawing or a selection may name something that is gone now.
    state.selection = -1;
    state.roadDrawState = kRoadIdle;
    // Going back is itself a change to the document on disk.
    modified = true;
    return true;
}

WorldSources EditorModel::Sources() const {
    WorldSources sources;
    sources.options = options;
    sources.info = info;
    sources.library = library;
    sources.libraryFolder = libraryFolder;
    sources.skyboxName = skyboxName;
    return sources;
}

void EditorModel::NewScene() {
    ::NewScene(doc, options);
    state.selection = -1;
    state.roadDrawState = kRoadIdle;
    undo_.clear();
    modified = false;
}

LibraryCategory CategoryOfMode(int editMode) {
    switch (editMode) {
        case kModeTerrain:
            return LibraryCategory::Scene;
        case kModeRoads:
            return LibraryCategory::Road;
        case kModeTrees:
            return LibraryCategory::Tree;
        case kModeBuildings:
            return LibraryCategory::Building;
        default:
            return LibraryCategory::None;
    }
}
