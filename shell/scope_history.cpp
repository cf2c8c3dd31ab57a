/*
 * Keeps a scope's samples in two stores. A ring holds the newest rows at full rate, and an
 * overview holds every row thinned by a stride that doubles. Each overview row carries a value, a
 * low and a high per channel. add writes to both stores, and collect joins the overview rows older
 * than the ring's oldest with the ring into one rising series. A time that does not rise clears
 * everything; WithBudget sizes both stores from a byte budget.
 */
#include "shell/scope_history.h"

#include <algorithm>
#include <cmath>
#include <limits>

// A negative channel count becomes 0, and both capacities are kept at least 2, so that merging
// pairs always frees overview rows.
ScopeHistory::ScopeHistory(int channels, std::size_t recentRows, std::size_t overviewRows)
    : channels_(std::max(channels, 0)),
      recentRows_(std::max<std::size_t>(recentRows, 2)),
      overviewRows_(std::max<std::size_t>(overviewRows, 2)) {}

namespace {

// One row's bytes: its double time plus valuesPerChannel floats per channel; overview rows hold
// three of them (value, low, high).
std::size_t RowBytes(int channels, std::size_t valuesPerChannel) {
    return sizeof(double) + sizeof(float) * valuesPerChannel * static_cast<std::size_t>(channels);
}

// The lower and higher of two values where a missing one (NaN) gives way.
float Lower(float a, float b) {
    // When a is NaN, b is taken; when only b is NaN, the comparison is false and a is kept.
    return std::isnan(a) || b < a ? b : a;
}
float Higher(float a, float b) {
    return std::isnan(a) || b > a ? b : a;
}

}  // namespace

ScopeHistory ScopeHistory::WithBudget(int channels, std::size_t bytes) {
    // Two thirds of the budget go to the ring and the rest to the overview. For example, 2
    // channels and 3000 bytes give a ring of 2000/16 = 125 rows and an overview of 1000/32 = 31
    // rows.
    const std::size_t recent = bytes * 2 / 3;
    return ScopeHistory(channels, recent / RowBytes(channels, 1),
                        (bytes - recent) / RowBytes(channels, 3));
}

std::size_t ScopeHistory::capacityBytes() const {
    return recentRows_ * RowBytes(channels_, 1) + overviewRows_ * RowBytes(channels_, 3);
}

void ScopeHistory::clear() {
    recentTimes_.clear();
    recentValues_.clear();
    recentStart_ = recentCount_ = 0;
    overviewTimes_.clear();
    overviewValues_.clear();
    stride_ = 1;
    added_ = 0;
}

double ScopeHistory::firstTime() const {
    if (empty()) return 0;
    // The overview's first row keeps the time of the first row added, which is never later than
    // the ring's oldest.
    return overviewTimes_.empty() ? recentTimes_[recentIndex(0)] : overviewTimes_.front();
}

double ScopeHistory::lastTime() const {
    return empty() ? 0 : recentTimes_[recentIndex(recentCount_ - 1)];
}

void ScopeHistory::add(double t, const float* values) {
    if (!std::isfinite(t)) return;
    // A time at or before the last one starts a new history, so times in both stores always rise
    // strictly.
    if (!empty() && t <= lastTime()) clear();
    const std::size_t n = static_cast<std::size_t>(channels_);
    // Until it is full, the ring grows by appending. After that, recentStart_ marks the oldest
    // row, which is overwritten before the start moves one row on.
    if (recentCount_ < recentRows_) {
        recentTimes_.push_back(t);
        recentValues_.insert(recentValues_.end(), values, values + n);
        ++recentCount_;
    } else {
        recentTimes_[recentStart_] = t;
        std::copy(values, values + n, recentValues_.begin() + recentStart_ * n);
        recentStart_ = (recentStart_ + 1) % recentRows_;
    }
    // open is the newest overview row; its three blocks, each n floats, are the value, the low and
    // the high.
    float* open =
        overviewTimes_.empty() ? nullptr : &overviewValues_[(overviewTimes_.size() - 1) * 3 * n];
    // Only every stride_-th add opens a new overview row. The adds in between widen the open row's
    // low and high but keep its time and value; with stride 4, add 8 opens a row and adds 9 to 11
    // fold into it.
    if (added_ % stride_ != 0 && open) {
        // The open thinned row stands for this tick too.
        for (std::size_t c = 0; c < n; ++c) {
            open[n + c] = Lower(open[n + c], values[c]);
            open[2 * n + c] = Higher(open[2 * n + c], values[c]);
        }
    } else {
        overviewTimes_.push_back(t);
        // A new row starts with its value repeated as its own low and high.
        for (int k = 0; k < 3; ++k)
            overviewValues_.insert(overviewValues_.end(), values, values + n);
        // When full, adjacent rows merge: with 4 rows at times 0, 1, 2 and 3, two rows remain at
        // times 0 and 2, each low and high covering both rows. The stride doubles so that later
        // rows arrive at the new spacing.
        if (overviewTimes_.size() >= overviewRows_) {
            // Pairs of rows become one: the first's time and values, both ranges.
            std::size_t kept = 0;
            for (std::size_t i = 0; i < overviewTimes_.size(); i += 2, ++kept) {
                float* to = &overviewValues_[kept * 3 * n];
                const float* from = &overviewValues_[i * 3 * n];
                overviewTimes_[kept] = overviewTimes_[i];
                std::copy_n(from, 3 * n, to);
                // An odd last row is kept on its own.
                if (i + 1 < overviewTimes_.size()) {
                    const float* next = from + 3 * n;
                    for (std::size_t c = 0; c < n; ++c) {
                        to[n + c] = Lower(to[n + c], next[n + c]);
                        to[2 * n + c] = Higher(to[2 * n + c], next[2 * n + c]);
                    }
                }
            }
            overviewTimes_.resize(kept);
            overviewValues_.resize(kept * 3 * n);
            stride_ *= 2;
        }
    }
    ++added_;
}

ScopeHistory::Rows ScopeHistory::collect(double t0, double t1,
                                         const std::vector<int>& channels) const {
    Rows rows;
    rows.values.resize(channels.size());
    rows.lows.resize(channels.size());
    rows.highs.resize(channels.size());
    if (empty()) return rows;
    // The thinned rows before the ring's oldest, then the ring: one rising sequence.
    const double cut = recentTimes_[recentIndex(0)];
    // early counts the overview rows strictly before the ring's oldest time, so no time appears
    // twice in the joined series.
    const std::size_t early = std::lower_bound(overviewTimes_.begin(), overviewTimes_.end(), cut) -
                              overviewTimes_.begin();
    const std::size_t total = early + recentCount_;
    auto timeOf = [&](std::size_t i) {
        return i < early ? overviewTimes_[i] : recentTimes_[recentIndex(i - early)];
    };
    // A binary search over the joined series for the first index whose time is at or after t, or
    // strictly after it when strictlyAfter is set.
    auto firstAtOrAfter = [&](double t, bool strictlyAfter) {
        std::size_t lo = 0, hi = total;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            const double tm = timeOf(mid);
            if (strictlyAfter ? tm <= t : tm < t)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    std::size_t from = firstAtOrAfter(t0, false);
    std::size_t to = firstAtOrAfter(t1, true);
    // One row before t0 and one after t1 are included when they exist, so the result reaches past
    // both edges of the window.
    if (from > 0) --from;
    if (to < total) ++to;
    if (from >= to) return rows;
    rows.t.reserve(to - from);
    for (std::size_t c = 0; c < channels.size(); ++c) {
        rows.values[c].reserve(to - from);
        rows.lows[c].reserve(to - from);
        rows.highs[c].reserve(to - from);
    }
    const std::size_t n = static_cast<std::size_t>(channels_);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t i = from; i < to; ++i) {
        rows.t.push_back(timeOf(i));
        const bool thinned = i < early;
        const float* row = thinned ? &overviewValues_[i * 3 * n] : recentRow(i - early);
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const int ch = channels[c];
            // Channel indices outside 0..channels_-1 give NaN in all three series.
            const bool known = ch >= 0 && ch < channels_;
            const std::size_t k = static_cast<std::size_t>(ch);
            rows.values[c].push_back(known ? row[k] : nan);
            // Ring rows hold one value per channel, so the value, low and high all read it;
            // thinned rows read their three blocks.
            rows.lows[c].push_back(known ? row[thinned ? n + k : k] : nan);
            rows.highs[c].push_back(known ? row[thinned ? 2 * n + k : k] : nan);
        }
    }
    return rows;
}

// Interpolates linearly at t over the sorted times. It returns NaN outside the covered range and
// when either neighbour is not finite.
double ValueAt(const std::vector<double>& times, const std::vector<float>& values, double t) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::size_t n = std::min(times.size(), values.size());
    // The negated test also returns NaN when t is NaN.
    if (n == 0 || !(t >= times.front() && t <= times[n - 1])) return nan;
    const std::size_t hi = std::lower_bound(times.begin(), times.begin() + n, t) - times.begin();
    // Away from an exact sample time, t lies above times.front(), so hi > 0 and lo is valid. For
    // example, times 0 and 2 with values 10 and 20 give 12.5 at t 0.5.
    if (times[hi] == t) return values[hi];
    const std::size_t lo = hi - 1;
    const double a = values[lo], b = values[hi];
    if (!std::isfinite(a) || !std::isfinite(b)) return nan;
    const double f = (t - times[lo]) / (times[hi] - times[lo]);
    return a + (b - a) * f;
}
