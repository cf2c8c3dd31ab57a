// Axes of the scope's charts: ranges that never magnify noise, round tick steps
// and their labels.
#pragma once

#include <string>
#include <vector>

struct AxisRange {
    double lo = 0, hi = 1;
    double span() const { return hi - lo; }
};

// The range that shows values from dataMin to dataMax with a margin, at least
// minSpan wide and centred on the data when they vary less (noise stays a flat
// line). With no finite data it is [-minSpan/2, minSpan/2].
AxisRange FitValueRange(double dataMin, double dataMax, double minSpan);

// Ticks at multiples of step (1, 2 or 5 times a power of ten) inside [lo, hi],
// at most maxTicks of them; integer axes never step below 1.
struct AxisTicks {
    std::vector<double> values;
    double step = 1;
};
AxisTicks NiceTicks(const AxisRange& range, int maxTicks, bool integer = false);

// Ticks of a time axis in seconds: steps of 1, 2 or 5 times a power of ten
// below a second, then 1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, then hours.
AxisTicks TimeTicks(const AxisRange& range, int maxTicks);

// A tick label with the digits that tell multiples of step apart, thousands as
// "k" from 100000 up and millions as "M" from 1e8 up, never "-0".
std::string TickLabel(double value, double step);

// A time-axis label in seconds: "45", "7.5"; from a minute on "m:ss" ("1:05",
// "1:05.5"), from an hour on "h:mm:ss".
std::string TimeLabel(double seconds, double step, bool clockForm);
// Whether the labels of this time range use the clock form.
bool TimeAxisUsesClock(const AxisRange& range);

// A value as a read-out shows it: integers without a point, others with
// enough digits for the axis' resolution (at least 3 significant ones).
std::string ReadoutNumber(double value, double resolution, bool integer);

// The time range after zooming by `factor` (< 1 zooms in) about time `centre`,
// at least minSpan wide.
AxisRange ZoomAbout(const AxisRange& range, double centre, double factor, double minSpan);
