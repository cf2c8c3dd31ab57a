/*
 * Turns a CarBatch into a lane-keeping task. The constructor checks the settings, builds the
 * clipping bounds (six fixed columns, then k preview offsets and k preview headings) and resets
 * every car. Step clips each car's actions and steps it subplug substeps, then Fill measures its
 * observation row. The reward and end bits come from that row and from Fill's unclipped lateral
 * offset and road left. Each Episode keeps a car's step count, last actions and RoadAhead hint,
 * and Reset clears all of them.
 */
#include "lane_task.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

constexpr double kPi = std::numbers::pi;

double Wrap(double a) {
    // Maps any angle into [-pi, pi): 3pi/2 gives fmod(5pi/2, 2pi) = pi/2, so the result is -pi/2.
    // fmod keeps a negative sign, hence the 2pi added when a is negative.
    a = std::fmod(a + kPi, 2 * kPi);
    if (a < 0) a += 2 * kPi;
    return a - kPi;
}

float Clip(double v, float lo, float hi) {
    return std::clamp(static_cast<float>(v), lo, hi);
}

}  // namespace

LaneTask::LaneTask(std::unique_ptr<CarBatch> batch, const LaneTaskSettings& settings)
    : batch_(std::move(batch)), s_(settings) {
    if (!(s_.targetSpeed > 0)) throw std::invalid_argument("target_speed must be above 0");
    if (!(s_.halfLane > 0)) throw std::invalid_argument("half_lane must be above 0");
    if (!(s_.roadHalfWidth >= 0))
        throw std::invalid_argument("road_half_width must not be negative");
    if (s_.maxSteps < 1) throw std::invalid_argument("max_steps must be at least 1");
    for (double d : s_.preview)
        if (!std::isfinite(d) || d < 0 || d > 1000)
            throw std::invalid_argument("preview distances must be within 0..1000 m");
    for (double w : {s_.lane, s_.laneWeight, s_.speedWeight, s_.headingWeight, s_.steerRateWeight,
                     s_.endMargin, s_.maxSteer})
        if (!std::isfinite(w)) throw std::invalid_argument("settings must be finite");
    cars_.resize(static_cast<size_t>(size()));
    const size_t k = s_.preview.size();
    // Bounds follow the LaneColumn order. The preview part gets offsets within ±100 m, then
    // headings within ±pi.
    low_ = {-20, static_cast<float>(-kPi), -50, -50, -1, -1};
    high_ = {20, static_cast<float>(kPi), 50, 50, 1, 1};
    low_.insert(low_.end(), k, -100.0f);
    high_.insert(high_.end(), k, 100.0f);
    low_.insert(low_.end(), k, static_cast<float>(-kPi));
    high_.insert(high_.end(), k, static_cast<float>(kPi));
    for (int i = 0; i < size(); ++i) Reset(i);
}

void LaneTask::Bounds(float* low, float* high) const {
    std::copy(low_.begin(), low_.end(), low);
    std::copy(high_.begin(), high_.end(), high);
}

void LaneTask::Reset(int i) {
    batch_->Reset(i);
    // The first observation needs the road measures of the start pose.
    batch_->car(i).model().UpdateRoadMeasures();
    Episode& e = cars_[static_cast<size_t>(i)];
    e = Episode{};
    const double w = batch_->road(i).width;
    // Uses the settings' half width when it is above 0, else half the road's width, else 3.5 m
    // when the road has no width.
    e.roadHalfWidth = s_.roadHalfWidth > 0 ? s_.roadHalfWidth : (w > 0 ? 0.5 * w : 3.5);
}

void LaneTask::Reset(int i, const Road& road) {
    batch_->SetRoad(i, road);
    Reset(i);
}

void LaneTask::Observe(int i, float* obs) {
    double lateral, left;
    Fill(i, obs, lateral, left);
}

void LaneTask::Fill(int i, float* row, double& lateral, double& left) {
    Episode& e = cars_[static_cast<size_t>(i)];
    Car& car = batch_->car(i);
    float state[kObsColumns];
    car.Observe(state);
    // The road measures turned round when the car drives against the road's direction.
    double heading = Wrap(static_cast<double>(state[kObsYaw]) - state[kObsRoadHeading]);
    lateral = state[kObsRoadOffset];
    // More than a quarter turn away from the road heading means the car drives against the road. A
    // heading error of 170 degrees becomes -10, and the offset is negated to match.
    if (std::fabs(heading) > kPi / 2) {
        lateral = -lateral;
        heading = Wrap(heading - kPi);
    }
    const float* lo = low_.data();
    const float* hi = high_.data();
    // Errors are measured against the lane centre s_.lane, not the road's centre line. The reward
    // reads these clipped values.
    row[kLaneError] = Clip(lateral - s_.lane, lo[kLaneError], hi[kLaneError]);
    row[kHeadingError] = Clip(heading, lo[kHeadingError], hi[kHeadingError]);
    row[kSpeedError] =
        Clip(state[kObsForwardSpeed] - s_.targetSpeed, lo[kSpeedError], hi[kSpeedError]);
    row[kForwardSpeed] = Clip(state[kObsForwardSpeed], lo[kForwardSpeed], hi[kForwardSpeed]);
    row[kSteerAction] = e.steer;
    row[kAccelAction] = e.accel;
    const int k = static_cast<int>(s_.preview.size());
    const VehicleState& vs = car.model().state();
    float* ahead = row + kLaneColumns;
    // RoadAhead fills k offsets and then k headings, and returns the distance left. e.hint lasts
    // through the episode and is back at -1 after each Reset.
    left = RoadAhead(*batch_->road(i).centre, vs.position(0, 0), vs.position(1, 0), vs.angles(2, 0),
                     s_.preview.data(), k, e.hint, ahead);
    for (int m = 0; m < 2 * k; ++m)
        ahead[m] = std::clamp(ahead[m], lo[kLaneColumns + m], hi[kLaneColumns + m]);
}

void LaneTask::Step(const float* actions, const bool* hold, float* obs, float* reward,
                    uint8_t* ends) {
    const int w = width();
    const double dt = batch_->dt();
    const int subplug = batch_->subplug();
    for (int i = 0; i < size(); ++i) {
        float* row = obs + static_cast<size_t>(i) * w;
        double lateral, left;
        if (hold != nullptr && hold[i]) {
            Fill(i, row, lateral, left);
            reward[i] = 0;
            ends[i] = 0;
            continue;
        }
        Episode& e = cars_[static_cast<size_t>(i)];
        const float steer = std::clamp(actions[2 * i], -1.0f, 1.0f);
        const float accel = std::clamp(actions[2 * i + 1], -1.0f, 1.0f);
        // Computed before e.steer is overwritten: the change from the previous step's clipped
        // action.
        const double steerRate = steer - e.steer;
        e.steer = steer;
        e.accel = accel;
        // Steer is scaled to radians by maxSteer. The accelerator is negated because the model's
        // pedal takes negative as throttle and positive as brake.
        const bool placed = batch_->car(i).Step(
            dt, subplug, static_cast<float>(steer * s_.maxSteer), -accel, false, subplug);
        ++e.steps;
        Fill(i, row, lateral, left);
        const double laneError = row[kLaneError] / s_.halfLane;
        const double speedError = row[kSpeedError] / s_.targetSpeed;
        // Example: a lane error of 0.875 m with halfLane 1.75 is 0.5, costing 0.25. A speed 5 m/s
        // under a 10 m/s target is -0.5, costing 0.25. A steer change of 0.2 costs 0.1 * 0.04 =
        // 0.004. So r = 0.496.
        const double r = 1.0 - s_.laneWeight * laneError * laneError -
                         s_.speedWeight * speedError * speedError -
                         s_.headingWeight * row[kHeadingError] * row[kHeadingError] -
                         s_.steerRateWeight * steerRate * steerRate;
        reward[i] = static_cast<float>(std::clamp(r, -1.0, 1.0));
        uint8_t end = 0;
        // Off-road uses the unclipped, direction-corrected offset. More than one bit can be set in
        // the same step.
        if (std::fabs(lateral) > e.roadHalfWidth) end |= kOffRoad;
        if (placed) end |= kOverturned;
        if (left < s_.endMargin) end |= kRoadEnd;
        if (e.steps >= s_.maxSteps) end |= kTimeUp;
        ends[i] = end;
    }
}
