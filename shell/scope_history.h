// The scope's record of the run: one row of channel values per tick, kept in
// bounded memory from the start of the run.
//
// Two stores share the budget: the recent rows at full rate in a ring, and the
// whole run thinned to one row per n ticks (n doubles each time that store
// fills). A thinned row holds the first tick's values and the lowest and
// highest of its n ticks, so peaks stay visible. Reading a time range takes the
// thinned rows before the ring's oldest row and the ring's rows after it, so
// any range of the run can be shown.
#pragma once

#include <cstddef>
#include <vector>

class ScopeHistory {
  public:
    // recentRows and overviewRows are at least 2.
    ScopeHistory(int channels, std::size_t recentRows, std::size_t overviewRows);
    // Capacities that fit `bytes`, two thirds of them for the recent rows.
    static ScopeHistory WithBudget(int channels, std::size_t bytes);

    // Appends a row of channels() values at time t. Times must rise: a time at or
    // before the last one (a new run) starts the history afresh.
    void add(double t, const float* values);
    void clear();

    int channels() const { return channels_; }
    bool empty() const { return recentCount_ == 0; }
    double firstTime() const;  // 0 when empty
    double lastTime() const;   // 0 when empty
    // Bytes the stores take when full.
    std::size_t capacityBytes() const;
    std::size_t recentCapacity() const { return recentRows_; }
    std::size_t overviewCapacity() const { return overviewRows_; }
    // Every how many rows the thinned store keeps one.
    std::size_t overviewStride() const { return stride_; }
    // Rows added since the start.
    std::size_t rowsAdded() const { return added_; }

    // Rows of the chosen channels with t0 <= t <= t1, plus the nearest row on
    // each side so that lines run to the edges.
    struct Rows {
        std::vector<double> t;
        std::vector<std::vector<float>> values;  // one vector per chosen channel
        // The lowest and highest value each row stands for (its own at full rate).
        std::vector<std::vector<float>> lows, highs;
    };
    Rows collect(double t0, double t1, const std::vector<int>& channels) const;

  private:
    std::size_t recentIndex(std::size_t i) const { return (recentStart_ + i) % recentRows_; }
    const float* recentRow(std::size_t i) const {
        return &recentValues_[recentIndex(i) * static_cast<std::size_t>(channels_)];
    }

    int channels_;
    std::size_t recentRows_, overviewRows_;
    std::vector<double> recentTimes_;
    std::vector<float> recentValues_;
    std::size_t recentStart_ = 0, recentCount_ = 0;
    std::vector<double> overviewTimes_;
    // Per thinned row: the first values, the lows, the highs (3 x channels).
    std::vector<float> overviewValues_;
    std::size_t stride_ = 1;
    std::size_t added_ = 0;
};

// The value at t by linear interpolation between the rows around it; NaN
// outside the rows or where a neighbour is not finite (a gap shows as one).
double ValueAt(const std::vector<double>& times, const std::vector<float>& values, double t);
