#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "shell/controller_state.h"
#include "shell/loop_model.h"
#include "shell/loop_platform.h"
#include "shell/model_substep.h"
#include "shell/settings.h"

// Refreshes the controller state once per tick.
class ControllerReader {
  public:
    virtual ~ControllerReader() = default;
    virtual void read(ControllerState& state) = 0;
    // Before each substep, at the run time it starts at: inputs scripted in
    // time (a headless input table) take effect at the first substep at or
    // after their time. A live controller is read once per tick and leaves this.
    virtual void readAtSubstep(double runTime, ControllerState& state) {
        (void)runTime;
        (void)state;
    }
};

// Everything the loop talks to; all references must outlive the loop.
struct LoopPorts {
    LoopModel& model;
    ControllerReader& controller;
    MillisecondClock& clock;
    StatusPanes& panes;
    StatsTextSink& stats;
    PowertrainTextSink& maps;
    SceneView& mainView;
    ExtraViewHost& views;
    PluginService& plugins;
    EngineSoundLink& sound;
    // Reads the saved rectangle "View" + digit; may be empty.
    std::function<std::optional<WindowRect>(int)> savedViewRect;
};

// Timer period: truncate(subsample * dt * 1000) ms, at least 1.
int TimerPeriodMs(const TimingSettings& timing);
// "Time=%i:%02i:%02i.%02i".
std::string FormatTimeText(double simTime);
// The scenery path after its last folder separator.
std::string SceneryPaneText(const std::string& sceneryPath);
// Truncation towards zero that maps NaN to 0 and clamps to the int range.
int TruncateToInt(double value);

class SimulationLoop {
  public:
    SimulationLoop(const LoopPorts& ports, const TimingSettings& timing);

    // One timer tick.
    void SimulationTick();

    // Texts of the status panes before the first tick.
    void WriteStartupPanes(const std::string& sceneryPath);
    // Starts (or restarts) the timer; the wall-clock reckoning begins afresh, so a
    // pause owes no substeps.
    void StartTimer(PeriodicTimer& timer) {
        lastTickMs_ = -1;
        samples_.clear();  // a pause is not slowness
        timer.start(TimerPeriodMs(timing_));
    }
    // Keeps the simulated clock on the wall clock: each tick runs the substeps the
    // wall time since the previous tick owes, at most kMaxCatchUp ticks' worth or
    // twice the time a frame of the views takes (or the drawing done since the
    // previous tick, a recording's pictures included), whichever is longer (up to
    // kMaxCatchUpSeconds); the rest is dropped. Pane 5 shows the real-time figures.
    void setHoldRealTime(bool on) { holdRealTime_ = on; }
    static constexpr int kMaxCatchUp = 8;
    static constexpr double kMaxCatchUpSeconds = 1.0;
    // The real-time figures are measured over the last kRateWindowMs of wall time.
    static constexpr int64_t kRateWindowMs = 3000;

    // Drawing done since the previous call: wall milliseconds and frames.
    struct DrawingReport {
        double ms = 0;
        int frames = 0;
    };
    // When set, "Load" is the share of wall time spent in ticks and drawing, and the
    // views' frame interval is paced so that drawing leaves the ticks their time.
    void setDrawingMeter(std::function<DrawingReport()> meter) { drawingMeter_ = std::move(meter); }
    // Called after the substeps of every tick that ran some, with runTime().
    void setRecorder(std::function<void(double)> recorder) { recorder_ = std::move(recorder); }
    // Over the measuring window, as a stopwatch would take them: simulated seconds
    // per wall second, ticks and frames per wall second, and the busy share of the
    // wall time (ticks and drawing, 0..1). 0 until a second has been measured.
    double realTimeFactor() const { return realTimeFactor_; }
    double tickRate() const { return tickRate_; }
    double frameRate() const { return frameRate_; }
    double busyShare() const { return busyShare_; }
    // Wall milliseconds one frame of the views takes (a running average).
    double frameCostMs() const { return frameCostMs_; }
    // The shortest wall time between two frames that keeps drawing within its share
    // of the wall time; 0 while drawing fits between the ticks.
    int frameIntervalMs() const { return frameIntervalMs_; }
    // Largest share of the wall time drawing may take, with the ticks' own share taken off.
    static constexpr double kDrawingShare = 0.75;
    // Substeps run by the last tick.
    int lastSubsteps() const { return lastSubsteps_; }
    // Places the vehicle at the start pose; the simulation time restarts at 0.
    void Reset();

    TimingSettings& timing() { return timing_; }
    const TimingSettings& timing() const { return timing_; }
    ControllerState& controllerState() { return controller_; }

    double simTime() const { return clock_.simTime; }
    // Simulated time since the loop started; a reset does not set it back.
    double runTime() const { return clock_.runTime; }
    int pluginCounter() const { return clock_.pluginCounter; }
    double loadAverage() const { return loadAverage_; }
    void setPendingViews(int n) { pendingViews_ = n; }
    int pendingViews() const { return pendingViews_; }
    void setSceneryPath(const std::string& path) { sceneryPath_ = path; }
    void setLogging(bool on) { logging_ = on; }
    bool logging() const { return logging_; }
    void setVehicleIndex(int index) { vehicleIndex_ = index; }
    int vehicleIndex() const { return vehicleIndex_; }

  private:
    void RestoreViews();
    int SubstepsOwed(int64_t now, double gapDrawingMs);
    // Takes the drawing meter's report into the totals; its milliseconds.
    double TakeDrawing();
    void Measure(int64_t start, int64_t end);
    void UpdateView(SceneView& view, const float scaled[4]);

    LoopPorts ports_;
    TimingSettings timing_;
    ControllerState controller_;
    SubstepClock clock_;
    double loadAverage_ = 0;
    int pendingViews_ = 0;
    bool logging_ = false;
    int vehicleIndex_ = -1;
    std::string sceneryPath_;
    bool holdRealTime_ = false;
    int64_t lastTickMs_ = -1;
    double owedSeconds_ = 0;
    int lastSubsteps_ = 0;
    std::function<DrawingReport()> drawingMeter_;
    std::function<void(double)> recorder_;
    // One sample a tick: its start on the wall clock and the running totals after it.
    struct RateSample {
        int64_t wallMs;
        double runTime;
        double tickMs, drawMs;
        int64_t ticks;
        int64_t frames;
    };
    std::deque<RateSample> samples_;
    double tickMs_ = 0, drawMs_ = 0;
    int64_t ticks_ = 0, frames_ = 0;
    double realTimeFactor_ = 0;
    double tickRate_ = 0;
    double frameRate_ = 0;
    double busyShare_ = 0;
    double frameCostMs_ = 0;
    int frameIntervalMs_ = 0;
};
