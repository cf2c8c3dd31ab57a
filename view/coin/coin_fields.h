// Field lookup by name on Coin nodes, shared by the scene and the scripts.
#pragma once

#include <string>

class SoField;
class SoNode;

// The field of that name; set_x and x_changed name the exposed field x.
SoField* CoinFieldByName(SoNode* node, const std::string& name);
