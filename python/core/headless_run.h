// A headless run in-process: the simulation loop's controller reading, its
// substeps, the run log and the run's figures, without a window or a plug-in
// server. Stepped a number of ticks at a time, so a caller can stop it between.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "car.h"
#include "shell/driver_inputs.h"
#include "shell/headless_metrics.h"

struct HeadlessRunOptions {
    std::string world, vehicle;
    std::string inputs;  // CSV of driver inputs; empty: the constants below
    std::string log;     // run log path; empty: none
    double duration = 10, dt = 0.004;
    int subsample = 10, subplug = 10;
    double steer = 0, pedal = 0;  // steering input -1..1 (+ left), pedal -1..1
    int buttons = 0;
};

class HeadlessRun {
  public:
    // Throws MissingFileError, RefusedDefinitionError, std::invalid_argument or
    // std::runtime_error (a world without ground, an unreadable input table or log).
    explicit HeadlessRun(const HeadlessRunOptions& options);
    ~HeadlessRun();

    // Runs up to `ticks` ticks; true when the run's duration is done.
    bool Run(int64_t ticks);
    int64_t ticksLeft() const { return total_ - done_; }
    // "Metrics name=value ..." as zavo --headless --metrics prints it.
    std::string MetricsLine() const { return metrics_->Line(); }
    // Closes the run log (throws when writing it failed).
    void Finish();

  private:
    HeadlessRunOptions o_;
    CarWorld world_;
    std::unique_ptr<Car> car_;
    DriverInputTable inputs_;
    std::unique_ptr<RunMetrics> metrics_;
    int64_t total_ = 0, done_ = 0;
};
