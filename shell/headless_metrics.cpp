/*
 * Gathers one call per logged row. Every stride-th row is kept as a sample, rounded the way the
 * log prints it, together with its distance from the road. Compute adds the final row when it was
 * not sampled and then derives distance, top speed, peak longitudinal and lateral acceleration,
 * the largest road offset and the reset count from the samples. Line prints these figures as one
 * text line.
 */
#include "shell/headless_metrics.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Python's max(a, b): b only when it is larger.
void KeepLarger(double& best, double value) {
    if (value > best) best = value;
}

}  // namespace

RunMetrics::RunMetrics(double dt, const RoadCourse& road) : dt_(dt), road_(road) {
    // stride is the number of rows per sampling interval, rounded to the nearest whole number. A
    // dt that is not positive, a stride below 1 or one too large to convert all fall back to 1.
    const double stride = dt > 0 ? std::nearbyint(kSampleSeconds / dt) : 1.0;
    stride_ = stride >= 1 && stride < 1e15 ? static_cast<int64_t>(stride) : 1;
}

void RunMetrics::AddRow(float time, float x, float y, float z, float yaw) {
    // Rows 0, stride, 2 × stride and so on are sampled. lastSampled_ records whether the newest
    // row was one of them, for Compute.
    lastSampled_ = rows_ % stride_ == 0;
    if (lastSampled_) {
        samples_.push_back(Rounded(time, x, y, yaw));
        offsets_.push_back(RoadOffset(x, y, z));
    }
    last_[0] = time;
    last_[1] = x;
    last_[2] = y;
    last_[3] = z;
    last_[4] = yaw;
    ++rows_;
}

double RunMetrics::RoadOffset(float x, float y, float z) const {
    float lateral = 0, heading = 0;
    // NaN marks a point the road cannot measure. Compute skips such points.
    if (!RoadRelativeMeasures(road_, x, y, z, lateral, heading)) return kNaN;
    return std::fabs(static_cast<double>(lateral));
}

RunMetrics::Sample RunMetrics::Rounded(float time, float x, float y, float yaw) {
    // As the log prints the value and a reader reads it back.
    const auto logged = [](float value) {
        char buffer[64];
        // Fixed format with three decimals: for example, 1.23456 prints as "1.235" and reads back
        // as 1.235.
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                     std::chars_format::fixed, 3);
        double back = 0;
        std::from_chars(buffer, r.ptr, back);
        return back;
    };
    return {logged(time), logged(x), logged(y), logged(yaw)};
}

RunMetrics::Figures RunMetrics::Compute() const {
    std::vector<Sample> s = samples_;
    std::vector<double> offsets = offsets_;
    // The last row is added when it was not sampled, so the end of the run always counts.
    if (rows_ > 0 && !lastSampled_) {
        s.push_back(Rounded(last_[0], last_[1], last_[2], last_[4]));
        offsets.push_back(RoadOffset(last_[1], last_[2], last_[3]));
    }
    Figures f;
    f.maxRoadOffset = kNaN;
    // Simulated seconds come from the row count times dt, not from the sample times.
    f.simSeconds = static_cast<double>(rows_) * dt_;
    const size_t n = s.size();
    struct Velocity {
        double vx, vy, t;
        bool valid;
    };
    std::vector<Velocity> vel;
    for (size_t i = 1; i < n; ++i) {
        const double h = s[i].t - s[i - 1].t;
        const double dx = s[i].x - s[i - 1].x, dy = s[i].y - s[i - 1].y;
        const double step = std::hypot(dx, dy);
        // A reset puts the vehicle back at its start and its clock back to zero.
        if (h < 0 || (h > 0 && step / h > kResetSpeed)) {
            ++f.resets;
            vel.push_back({0, 0, 0, false});
            continue;
        }
        if (h == 0) {
            vel.push_back({0, 0, 0, false});
            continue;
        }
        f.distance += step;
        // Each velocity belongs to the midpoint time of its two samples.
        vel.push_back({dx / h, dy / h, (s[i].t + s[i - 1].t) / 2, true});
    }
    // Interval i uses its neighbours i-1 and i+1, and all three must be valid, so intervals next
    // to a reset or a zero time step are skipped.
    for (size_t i = 1; i + 1 < vel.size(); ++i) {
        const Velocity& a = vel[i - 1];
        const Velocity& b = vel[i + 1];
        if (!a.valid || !b.valid || !vel[i].valid) continue;
        // Central differences over two samples keep the log's 1 mm rounding small.
        KeepLarger(f.topSpeed, std::hypot((a.vx + b.vx) / 2, (a.vy + b.vy) / 2));
        const double h = b.t - a.t;
        if (h <= 0) continue;
        // The acceleration is turned into the vehicle's frame using the sample's yaw: longitudinal
        // is ax·cos + ay·sin and lateral is -ax·sin + ay·cos.
        const double ax = (b.vx - a.vx) / h, ay = (b.vy - a.vy) / h;
        const double c = std::cos(s[i].yaw), sn = std::sin(s[i].yaw);
        KeepLarger(f.peakLon, std::fabs(ax * c + ay * sn));
        KeepLarger(f.peakLat, std::fabs(-ax * sn + ay * c));
    }
    // Two samples give only one velocity and no central difference, so that velocity's speed is
    // taken directly.
    if (n == 2 && vel[0].valid) f.topSpeed = std::hypot(vel[0].vx, vel[0].vy);
    // Samples out of the road's reach do not count; none in reach leaves NaN.
    for (const double offset : offsets) {
        if (std::isnan(offset)) continue;
        if (std::isnan(f.maxRoadOffset))
            f.maxRoadOffset = offset;
        else
            KeepLarger(f.maxRoadOffset, offset);
    }
    return f;
}

std::string RunMetrics::Line() const {
    const Figures f = Compute();
    char buffer[512];
    // %.17g prints doubles exactly enough to read back the same value. A road offset that stayed
    // NaN prints as nan.
    std::snprintf(buffer, sizeof buffer,
                  "Metrics distance_m=%.17g top_speed_mps=%.17g peak_lat_acc_mps2=%.17g "
                  "peak_lon_acc_mps2=%.17g max_road_offset_m=%.17g resets=%d sim_s=%.9f",
                  f.distance, f.topSpeed, f.peakLat, f.peakLon, f.maxRoadOffset, f.resets,
                  f.simSeconds);
    return buffer;
}
