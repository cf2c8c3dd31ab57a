/*
 * Replays a run log. LogReplay lays its rows on a time axis that never runs backwards, and At
 * interpolates a row for any time. ReplayClock advances replay time by wall time multiplied by the
 * speed, and stops at the end. ReplayDriver writes an interpolated row into a VehicleModel's
 * states, then has its SceneBinding pose the car and wheels exactly as during a simulation.
 * ReplayTimeText formats a time for display.
 */
#include "view/log_replay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "model/state_index.h"
#include "model/vehicle_model.h"

namespace {

// The angle columns are the three from kRoll, and the block running from kWheelAngle to the end of
// the four columns at kSteer.
bool IsAngle(int column) {
    return (column >= run_log::kRoll && column < run_log::kRoll + 3) ||
           (column >= run_log::kWheelAngle && column < run_log::kSteer + 4);
}

// Angles blend along the shorter way round. For a=3.1 and b=-3.1, d=-6.2 becomes about 0.083, so
// the midpoint is about 3.14 rather than 0. The result is not wrapped back into -pi..pi.
float Blend(float a, float b, double f, bool angle) {
    double d = static_cast<double>(b) - a;
    if (angle) d = std::remainder(d, 2 * std::numbers::pi);
    return static_cast<float>(a + d * f);
}

}  // namespace

LogReplay::LogReplay(std::vector<run_log::Row> rows) : rows_(std::move(rows)) {
    axis_.reserve(rows_.size());
    // step holds the last positive gap. A backward step in the logged time reuses it: times 0,
    // 0.1, 0.2, 0.0, 0.1 give the axis 0, 0.1, 0.2, 0.3, 0.4.
    double step = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const double t = rows_[i][run_log::kTime];
        if (i == 0) {
            axis_.push_back(t);
            continue;
        }
        const double d = t - rows_[i - 1][run_log::kTime];
        if (d > 0) step = d;
        axis_.push_back(axis_.back() + (d >= 0 ? d : step));
    }
}

run_log::Row LogReplay::At(double t) const {
    // The negated test also sends NaN to the first row.
    if (!(t > axis_.front())) return rows_.front();
    if (t >= axis_.back()) return rows_.back();
    // The last row at or before t, and the one after it.
    const auto after = std::upper_bound(axis_.begin(), axis_.end(), t);
    // Here front < t < back, so i lies in 0..size-2 and axis_[i] <= t < axis_[i+1].
    const std::size_t i = static_cast<std::size_t>(after - axis_.begin()) - 1;
    const double span = axis_[i + 1] - axis_[i];
    const double f = span > 0 ? (t - axis_[i]) / span : 0.0;
    run_log::Row row;
    for (int k = 0; k < run_log::kValues; ++k) {
        row[k] = Blend(rows_[i][k], rows_[i + 1][k], f, IsAngle(k));
    }
    return row;
}

ReplayClock::ReplayClock(double start, double end)
    : start_(start), end_(std::max(start, end)), time_(start) {}

void ReplayClock::Play() {
    // Pressing play at the end starts again from the start.
    if (time_ >= end_) time_ = start_;
    playing_ = true;
}

void ReplayClock::Pause() {
    playing_ = false;
}

void ReplayClock::SetSpeed(double speed) {
    // NaN or infinite speeds fall back to 1.
    speed_ = std::isfinite(speed) ? std::clamp(speed, 0.01, 100.0) : 1.0;
}

void ReplayClock::Seek(double t) {
    time_ = std::isfinite(t) ? std::clamp(t, start_, end_) : start_;
}

void ReplayClock::Advance(double wallSeconds) {
    // Zero, negative or NaN wall time leaves the clock where it is.
    if (!playing_ || !(wallSeconds > 0)) return;
    time_ += wallSeconds * speed_;
    if (time_ >= end_) {
        time_ = end_;
        playing_ = false;
    }
}

ReplayDriver::ReplayDriver(Viewer& viewer, const LogReplay& replay)
    : replay_(replay),
      model_(std::make_unique<VehicleModel>()),
      binding_(viewer, *model_, SceneBinding::Role::MainView) {
    model_->UseBuiltInParameters();
    model_->PrepareModel();
}

ReplayDriver::~ReplayDriver() = default;

void ReplayDriver::Bind(int vehicleIndex) {
    vehicleIndex_ = vehicleIndex;
    binding_.BindScene(vehicleIndex);
}

bool ReplayDriver::HasCar() const {
    return binding_.HasCar(vehicleIndex_);
}

void ReplayDriver::Show(double t) {
    using namespace state_index;
    const run_log::Row row = replay_.At(t);
    VehicleModel& m = *model_;
    m.WriteScalarState(kSimulationTime, row[run_log::kTime]);
    m.WriteVectorState(kPosition, &row[run_log::kX]);
    m.WriteVectorState(kAngles, &row[run_log::kRoll]);
    for (int w = 0; w < 4; ++w) {
        // Each of the four wheels takes its own column at offset w within the suspension,
        // wheel-angle and steer blocks.
        m.WriteScalarState(Wheel(w, kWheelSuspensionDeflection), row[run_log::kSuspension + w]);
        m.WriteScalarState(Wheel(w, kWheelRotationAngle), row[run_log::kWheelAngle + w]);
        m.WriteScalarState(Wheel(w, kWheelSteerAngle), row[run_log::kSteer + w]);
    }
    binding_.UpdateVehiclePose(vehicleIndex_);
    // The pose and wheels are updated only after every state has been written, so they read one
    // consistent row.
    binding_.UpdateWheels(vehicleIndex_, SceneBinding::ScaledSuspension(m));
}

std::string ReplayTimeText(double seconds) {
    if (!std::isfinite(seconds)) return "-";
    const bool negative = seconds < 0;
    const double s = std::fabs(seconds);
    const long long whole = static_cast<long long>(s);
    // The hundredths are truncated: 3725.678 s shows as "1:02:05.67", and 65.5 s shows as
    // "1:05.50".
    const int hundredths = static_cast<int>((s - static_cast<double>(whole)) * 100);
    char buffer[48];
    if (whole >= 3600) {
        std::snprintf(buffer, sizeof buffer, "%s%lld:%02lld:%02lld.%02d", negative ? "-" : "",
                      whole / 3600, whole / 60 % 60, whole % 60, hundredths);
    } else {
        std::snprintf(buffer, sizeof buffer, "%s%lld:%02lld.%02d", negative ? "-" : "", whole / 60,
                      whole % 60, hundredths);
    }
    return buffer;
}
