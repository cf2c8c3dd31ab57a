/*
 * Computes the scope's axis ranges, tick positions and labels. FitValueRange pads the data and
 * enforces a minimum span. NiceTicks and TimeTicks choose a step and list its multiples inside the
 * range; TimeTicks falls back to NiceTicks below a second per tick and reuses it in hours. The
 * label functions take their digits from DecimalsFor and use Fixed to avoid "-0". ZoomAbout
 * rescales a range about a point.
 */
#include "shell/scope_axis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Digits after the point that tell multiples of step apart: 0.5 needs one,
// 0.25 two, 15 none.
int DecimalsFor(double step) {
    // Zero, negative, NaN and infinite steps get no decimals.
    if (!(step > 0) || !std::isfinite(step)) return 0;
    for (int d = 0; d < 9; ++d) {
        const double scaled = step * std::pow(10.0, d);
        // The tolerance is relative to the scaled value, so small rounding errors still count as
        // whole; 0.125 passes 1.25 and 12.5 and stops at 125, giving 3.
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) return d;
    }
    // Steps that are still not whole after shifting by 10^8, such as 1/3, get nine digits.
    return 9;
}

std::string Fixed(double value, int decimals) {
    // Anything that rounds to zero is "0", never "-0".
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

AxisRange FitValueRange(double dataMin, double dataMax, double minSpan) {
    // A non-positive or non-finite minSpan is treated as 1.
    if (!(minSpan > 0) || !std::isfinite(minSpan)) minSpan = 1;
    // Non-finite data, or a minimum above the maximum, give the default range centred on zero.
    if (!std::isfinite(dataMin) || !std::isfinite(dataMax) || dataMin > dataMax)
        return {-minSpan / 2, minSpan / 2};
    const double pad = (dataMax - dataMin) * 0.05;
    AxisRange r{dataMin - pad, dataMax + pad};
    // Far from zero a float's own resolution also sets a floor.
    const double mid = dataMin / 2 + dataMax / 2;
    const double floorSpan = std::max(minSpan, std::fabs(mid) * 1e-6);
    // For example, data from 10 to 10.2 with minSpan 1 pads to 9.99..10.21, a span of 0.22, so the
    // range becomes 9.6..10.6, centred on 10.1.
    if (r.span() < floorSpan) r = {mid - floorSpan / 2, mid + floorSpan / 2};
    return r;
}

AxisTicks NiceTicks(const AxisRange& range, int maxTicks, bool integer) {
    AxisTicks ticks;
    const double span = range.span();
    if (!(span > 0) || !std::isfinite(span)) return ticks;
    maxTicks = std::max(maxTicks, 1);
    const double rough = span / maxTicks;
    // The search starts at the power of ten at or below span/maxTicks. For example, range 0..7
    // with 5 ticks gives power 1; step 1 would need 8 ticks, so step 2 gives 0, 2, 4, 6.
    double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (;;) {
        bool found = false;
        for (double m : {1.0, 2.0, 5.0}) {
            step = m * power;
            // Integer axes skip fractional steps, so the outer loop climbs powers of ten until a
            // step of at least 1 fits.
            if (integer && step < 1) continue;
            // The number of multiples of step that lie inside [lo, hi].
            const double count = std::floor(range.hi / step) - std::ceil(range.lo / step) + 1;
            if (count <= maxTicks) {
                found = true;
                break;
            }
        }
        if (found) break;
        power *= 10;
    }
    ticks.step = step;
    const double first = std::ceil(range.lo / step);
    const double last = std::floor(range.hi / step);
    for (double k = first; k <= last; ++k) ticks.values.push_back(k * step);
    return ticks;
}

AxisTicks TimeTicks(const AxisRange& range, int maxTicks) {
    const double span = range.span();
    maxTicks = std::max(maxTicks, 1);
    // Fewer than one second per tick means a decimal step is wanted.
    if (!(span > 0) || !std::isfinite(span) || span / maxTicks < 1)
        return NiceTicks(range, maxTicks);
    static constexpr double kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
    for (double step : kSteps) {
        // Steps are tried from the smallest up, and the first whose tick count fits is used.
        if (std::floor(range.hi / step) - std::ceil(range.lo / step) + 1 > maxTicks) continue;
        AxisTicks ticks;
        ticks.step = step;
        for (double k = std::ceil(range.lo / step); k <= std::floor(range.hi / step); ++k)
            ticks.values.push_back(k * step);
        return ticks;
    }
    // Hours: round numbers of them.
    AxisTicks hours = NiceTicks({range.lo / 3600, range.hi / 3600}, maxTicks, true);
    // Beyond an hour, the ticks are found in hours with integer steps and then scaled back to
    // seconds. For example, 0..36000 s with 5 ticks gives hours 0..10; steps 1 and 2 need too many
    // ticks, so the step is 5 h and the ticks are 0, 18000 and 36000.
    for (double& v : hours.values) v *= 3600;
    hours.step *= 3600;
    return hours;
}

std::string TickLabel(double value, double step) {
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e8) return Fixed(value / 1e6, DecimalsFor(step / 1e6)) + "M";
    // For example, 250000 with step 50000 becomes 250 with step 50, hence no decimals, giving
    // "250k".
    if (magnitude >= 1e5) return Fixed(value / 1e3, DecimalsFor(step / 1e3)) + "k";
    return Fixed(value, DecimalsFor(step));
}

std::string TimeLabel(double seconds, double step, bool clockForm) {
    int decimals = DecimalsFor(step);
    if (!clockForm) return Fixed(seconds, decimals);
    // The clock form shows at most milliseconds.
    decimals = std::clamp(decimals, 0, 3);
    const long long scale = static_cast<long long>(std::pow(10.0, decimals));
    // The value is rounded once, as a whole, so at one decimal 59.96 s becomes 600 tenths and
    // reads "1:00.0", never "0:60.0".
    long long units = std::llround(std::fabs(seconds) * static_cast<double>(scale));
    // The sign is dropped when the value rounds to zero, so "-0:00" cannot appear.
    const bool negative = seconds < 0 && units != 0;
    const long long fraction = units % scale;
    long long whole = units / scale;
    const long long h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
    char text[64];
    int n = h > 0 ? std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld", negative ? "-" : "", h,
                                  m, s)
                  : std::snprintf(text, sizeof text, "%s%lld:%02lld", negative ? "-" : "", m, s);
    // The fraction is zero-padded to the digit count and appended after the clock text.
    if (decimals > 0)
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ".%0*lld", decimals,
                      fraction);
    return text;
}

bool TimeAxisUsesClock(const AxisRange& range) {
    // The clock form starts once either end is at least a minute from zero.
    return std::max(std::fabs(range.lo), std::fabs(range.hi)) >= 60;
}

std::string ReadoutNumber(double value, double resolution, bool integer) {
    if (!std::isfinite(value)) return "-";
    if (integer) return Fixed(std::round(value), 0);
    int decimals = DecimalsFor(resolution);
    if (value != 0) {
        const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
        // This keeps at least three significant digits: 0.0123 has magnitude -2 and so gets 4
        // decimals, giving "0.0123".
        decimals = std::max(decimals, 2 - magnitude);
    }
    return Fixed(value, std::clamp(decimals, 0, 6));
}

AxisRange ZoomAbout(const AxisRange& range, double centre, double factor, double minSpan) {
    const double span = range.span();
    // A zero, negative or NaN span or factor leaves the range unchanged.
    if (!(span > 0) || !(factor > 0)) return range;
    const double newSpan = std::max(span * factor, minSpan);
    // The centre keeps its relative position; for example, 0..10 zoomed by 0.5 about 8 becomes
    // 4..9.
    const double lo = centre - (centre - range.lo) * newSpan / span;
    return {lo, lo + newSpan};
}
