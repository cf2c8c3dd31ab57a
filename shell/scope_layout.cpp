#include "shell/scope_layout.h"

#include <algorithm>

namespace {
constexpr int kTop = 2, kGap = 4, kRight = 8;
// A plot is at least this many lines high: room for two value labels.
constexpr int kMinPlotLines = 3;
}  // namespace

int MinimumScopeHeight(int charts, int lineHeight) {
    const int chart = lineHeight + kMinPlotLines * lineHeight + kGap;
    return kTop + std::max(charts, 1) * chart + lineHeight + kGap;
}

ScopeGeometry LayoutScope(int width, int height, int charts, int lineHeight, int leftMargin) {
    ScopeGeometry g;
    charts = std::max(charts, 0);
    height = std::max(height, MinimumScopeHeight(charts, lineHeight));
    const int axisHeight = lineHeight + kGap;
    const int plotLeft = std::min(leftMargin, std::max(width - kRight - 1, 0));
    const int plotWidth = std::max(width - plotLeft - kRight, 1);
    const int available = height - kTop - axisHeight;
    int y = kTop;
    for (int c = 0; c < charts; ++c) {
        // Share the height out without losing the remainder of the division.
        const int next = kTop + available * (c + 1) / charts;
        ScopeGeometry::Chart chart;
        chart.title = {plotLeft, y, plotWidth, lineHeight};
        chart.plot = {plotLeft, y + lineHeight, plotWidth, next - y - lineHeight - kGap};
        g.charts.push_back(chart);
        y = next;
    }
    g.timeAxis = {plotLeft, y, plotWidth, lineHeight};
    g.height = y + axisHeight;
    return g;
}

// Round steps put up to one tick more into a range than its span holds steps,
// so the counts leave room for that one.
int MaxValueTicks(int plotHeight, int lineHeight) {
    return std::max(1, plotHeight * 2 / std::max(1, lineHeight * 3));
}

int MaxTimeTicks(int plotWidth, int labelWidth, int lineHeight) {
    return std::max(1, plotWidth / std::max(1, labelWidth + lineHeight) - 1);
}
