// Coin nodes replaced by ours where Coin's rendering departs from VRML97:
// textures and unlit colours of shapes, and the scope of lights.
#pragma once

#include <vector>

class SoNode;

// Registers the replacements (once, before worlds are read).
void InitZavoNodes();

// VRML97 lets a DirectionalLight light all of its group, earlier children too:
// moves the lights under root to the front of their groups.
void HoistDirectionalLights(SoNode* root);

// A node to draw before the world: it switches on the world's PointLights and
// SpotLights (which light every shape in their radius, wherever it is) with
// their world transforms; where they stand in the graph they do nothing.
SoNode* MakeGlobalLights(SoNode* world);
