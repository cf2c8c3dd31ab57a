// Where the scope draws its charts, from the font's line height and the widest
// value label: charts stacked above one time axis, never shorter than a few
// lines (below that the charts need more height than the widget has).
#pragma once

#include <vector>

struct ScopeRect {
    int x = 0, y = 0, w = 0, h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
};

struct ScopeGeometry {
    struct Chart {
        ScopeRect title;  // the line of the chart's name, unit and read-out
        ScopeRect plot;
    };
    std::vector<Chart> charts;
    ScopeRect timeAxis;  // the line of the time labels under the last chart
    int height = 0;      // total height used
};

// The smallest height that shows `charts` charts with their labels.
int MinimumScopeHeight(int charts, int lineHeight);
// Lays out `charts` charts in width x height; leftMargin holds the value labels.
ScopeGeometry LayoutScope(int width, int height, int charts, int lineHeight, int leftMargin);
// How many value ticks a plot of that height labels with a line and a half between labels.
int MaxValueTicks(int plotHeight, int lineHeight);
// How many time ticks a plot of that width labels with labels labelWidth wide and a gap.
int MaxTimeTicks(int plotWidth, int labelWidth, int lineHeight);
