#include "shell/scope_history.h"

#include <algorithm>
#include <cmath>
#include <limits>

ScopeHistory::ScopeHistory(int channels, std::size_t recentRows, std::size_t overviewRows)
    : channels_(std::max(channels, 0)),
      recentRows_(std::max<std::size_t>(recentRows, 2)),
      overviewRows_(std::max<std::size_t>(overviewRows, 2)) {}

ScopeHistory ScopeHistory::WithBudget(int channels, std::size_t bytes) {
    const std::size_t row = sizeof(double) + sizeof(float) * static_cast<std::size_t>(channels);
    const std::size_t rows = bytes / row;
    return ScopeHistory(channels, rows * 2 / 3, rows - rows * 2 / 3);
}

std::size_t ScopeHistory::capacityBytes() const {
    const std::size_t row = sizeof(double) + sizeof(float) * static_cast<std::size_t>(channels_);
    return (recentRows_ + overviewRows_) * row;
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
    return overviewTimes_.empty() ? recentTimes_[recentIndex(0)] : overviewTimes_.front();
}

double ScopeHistory::lastTime() const {
    return empty() ? 0 : recentTimes_[recentIndex(recentCount_ - 1)];
}

void ScopeHistory::add(double t, const float* values) {
    if (!std::isfinite(t)) return;
    if (!empty() && t <= lastTime()) clear();
    const std::size_t n = static_cast<std::size_t>(channels_);
    if (recentCount_ < recentRows_) {
        recentTimes_.push_back(t);
        recentValues_.insert(recentValues_.end(), values, values + n);
        ++recentCount_;
    } else {
        recentTimes_[recentStart_] = t;
        std::copy(values, values + n, recentValues_.begin() + recentStart_ * n);
        recentStart_ = (recentStart_ + 1) % recentRows_;
    }
    if (added_ % stride_ == 0) {
        overviewTimes_.push_back(t);
        overviewValues_.insert(overviewValues_.end(), values, values + n);
        if (overviewTimes_.size() >= overviewRows_) {
            // Keep every second row: the kept rows are those a doubled stride picks.
            std::size_t kept = 0;
            for (std::size_t i = 0; i < overviewTimes_.size(); i += 2, ++kept) {
                overviewTimes_[kept] = overviewTimes_[i];
                std::copy_n(overviewValues_.begin() + i * n, n, overviewValues_.begin() + kept * n);
            }
            overviewTimes_.resize(kept);
            overviewValues_.resize(kept * n);
            stride_ *= 2;
        }
    }
    ++added_;
}

ScopeHistory::Rows ScopeHistory::collect(double t0, double t1,
                                         const std::vector<int>& channels) const {
    Rows rows;
    rows.values.resize(channels.size());
    if (empty()) return rows;
    // The thinned rows before the ring's oldest, then the ring: one rising sequence.
    const double cut = recentTimes_[recentIndex(0)];
    const std::size_t early = std::lower_bound(overviewTimes_.begin(), overviewTimes_.end(), cut) -
                              overviewTimes_.begin();
    const std::size_t total = early + recentCount_;
    auto timeOf = [&](std::size_t i) {
        return i < early ? overviewTimes_[i] : recentTimes_[recentIndex(i - early)];
    };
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
    if (from > 0) --from;
    if (to < total) ++to;
    if (from >= to) return rows;
    rows.t.reserve(to - from);
    for (auto& v : rows.values) v.reserve(to - from);
    const std::size_t n = static_cast<std::size_t>(channels_);
    for (std::size_t i = from; i < to; ++i) {
        rows.t.push_back(timeOf(i));
        const float* row = i < early ? &overviewValues_[i * n] : recentRow(i - early);
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const int ch = channels[c];
            rows.values[c].push_back(
                ch >= 0 && ch < channels_ ? row[ch] : std::numeric_limits<float>::quiet_NaN());
        }
    }
    return rows;
}

double ValueAt(const std::vector<double>& times, const std::vector<float>& values, double t) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::size_t n = std::min(times.size(), values.size());
    if (n == 0 || !(t >= times.front() && t <= times[n - 1])) return nan;
    const std::size_t hi = std::lower_bound(times.begin(), times.begin() + n, t) - times.begin();
    if (times[hi] == t) return values[hi];
    const std::size_t lo = hi - 1;
    const double a = values[lo], b = values[hi];
    if (!std::isfinite(a) || !std::isfinite(b)) return nan;
    const double f = (t - times[lo]) / (times[hi] - times[lo]);
    return a + (b - a) * f;
}
