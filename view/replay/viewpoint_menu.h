#pragma once

class QMenu;
class CoinViewerWidget;

// Fills the menu with the viewpoints of the view's world, the bound one ticked;
// choosing one binds it.
void FillViewpointMenu(QMenu* menu, CoinViewerWidget* view);
