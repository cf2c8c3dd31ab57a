/*
 * Runs the headless simulation in-process. The constructor checks the options, loads the driver
 * inputs (a table, or one constant row), the world, one Car, its metrics and its optional log,
 * then counts the ticks the duration needs. Run steps up to a given number of ticks and keeps
 * done_ between calls, so a caller can pause and resume. Finish closes the log.
 */
#include "headless_run.h"

#include <cmath>
#include <stdexcept>

#include "shell/controller_state.h"

HeadlessRun::HeadlessRun(const HeadlessRunOptions& options) : o_(options) {
    if (!(o_.dt > 0) || o_.dt > 1) throw std::invalid_argument("dt must be in (0, 1] seconds");
    if (o_.subsample < 1) throw std::invalid_argument("subsample must be at least 1");
    if (o_.subplug < 1) throw std::invalid_argument("subplug must be at least 1");
    if (!(o_.duration >= 0) || !std::isfinite(o_.duration))
        throw std::invalid_argument("duration must be a number of seconds, 0 or more");
    if (!o_.inputs.empty()) {
        if (std::string e = inputs_.load(o_.inputs); !e.empty())
            throw std::runtime_error("driver inputs: " + e);
    } else {
        inputs_.setConstant({0, o_.steer, o_.pedal, o_.buttons});
    }
    world_ = LoadCarWorld(o_.world, o_.vehicle);
    car_ = std::make_unique<Car>(world_);
    // Built after the car, because the metrics take the car model's road.
    metrics_ = std::make_unique<RunMetrics>(o_.dt, car_->model().road());
    car_->SetMetrics(metrics_.get());
    if (!o_.log.empty()) car_->OpenLog(o_.log);
    // The ticks cover the duration, rounded up: 10 s at subsample 10 and dt 0.004 gives 10 / 0.04
    // = 250, and the 1e-9 keeps rounding error from adding a 251st tick.
    total_ = static_cast<int64_t>(std::ceil(o_.duration / (o_.subsample * o_.dt) - 1e-9));
}

HeadlessRun::~HeadlessRun() = default;

bool HeadlessRun::Run(int64_t ticks) {
    ControllerState controller;
    for (; ticks > 0 && done_ < total_; --ticks, ++done_) {
        // As the loop's tick: the inputs at the run's time, the reset button, then the
        // substeps, each with the row at its own time (as the headless simulator takes them).
        inputs_.apply(car_->clock().runTime, controller);
        if (controller.buttons[ControllerState::kResetButton]) car_->Place();
        // Each Step call is a single substep, so each substep reads the input row at its own run
        // time.
        for (int i = 0; i < o_.subsample; ++i) {
            ControllerState row = controller;
            inputs_.apply(car_->clock().runTime, row);
            car_->Step(o_.dt, o_.subplug, static_cast<float>(0.5 * row.steerInput),
                       static_cast<float>(row.throttleBrake),
                       row.buttons[ControllerState::kReverseButton] != 0, 1);
        }
    }
    return done_ >= total_;
}

void HeadlessRun::Finish() {
    car_->CloseLog();
}
