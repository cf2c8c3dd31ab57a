// Field lookup by name and node search on Coin graphs, shared by the scene
// and the scripts.
#pragma once

#include <string>

#include <Inventor/SoType.h>
#include <Inventor/lists/SoPathList.h>

class SoField;
class SoNode;

// The field of that name; set_x and x_changed name the exposed field x.
SoField* CoinFieldByName(SoNode* node, const std::string& name);

// Paths to all nodes of a type under root, unchosen Switch branches too.
// Coin stops the paths of nodes inside Inlines at the Inline: those are left out.
SoPathList FindAllOfType(SoNode* root, SoType type);
