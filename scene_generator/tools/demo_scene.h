// Builds the bundled demo scene (data/demo/demo.pvk) in code.
#pragma once

#include <string>

#include "scene_document.h"
#include "scene_library.h"

// Fills `doc` with the demo scene, laid out for the bundled object library.
// Returns false (and says why in `error`) when the library lacks the entries
// the scene uses or the layout does not come out as intended.
bool BuildDemoScene(SceneDocument& doc, const SceneLibrary& library, std::string& error);
