#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/controller_state.h"
#include "shell/loop_model.h"
#include "shell/loop_platform.h"
#include "shell/settings.h"

// Refreshes the controller state once per tick.
class ControllerReader {
  public:
    virtual ~ControllerReader() = default;
    virtual void read(ControllerState& state) = 0;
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
        timer.start(TimerPeriodMs(timing_));
    }
    // Keeps the simulated clock on the wall clock: each tick runs the substeps the
    // wall time since the previous tick owes (at most kMaxCatchUp ticks' worth, the
    // rest is dropped), and pane 5 shows the real-time factor and tick rate.
    void setHoldRealTime(bool on) { holdRealTime_ = on; }
    static constexpr int kMaxCatchUp = 8;
    // Share (0..1) of the wall time the program was busy, drawing included, since
    // the previous call; when set, "Load" shows its average instead of the tick's own work.
    void setBusyMeter(std::function<double()> meter) { busyMeter_ = std::move(meter); }
    // Simulated seconds per wall second and ticks per wall second over the last
    // completed measuring window (about one second); 0 before the first.
    double realTimeFactor() const { return realTimeFactor_; }
    double tickRate() const { return tickRate_; }
    // Substeps run by the last tick.
    int lastSubsteps() const { return lastSubsteps_; }
    // Places the vehicle at the start pose; the simulation time restarts at 0.
    void Reset();

    TimingSettings& timing() { return timing_; }
    const TimingSettings& timing() const { return timing_; }
    ControllerState& controllerState() { return controller_; }

    double simTime() const { return simTime_; }
    // Simulated time since the loop started; a reset does not set it back.
    double runTime() const { return runTime_; }
    int pluginCounter() const { return pluginCounter_; }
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
    int SubstepsOwed(int64_t now);
    void MeasureRate(int64_t now, int substeps);
    void UpdateView(SceneView& view, const float scaled[4]);

    LoopPorts ports_;
    TimingSettings timing_;
    ControllerState controller_;
    double simTime_ = 0;
    double runTime_ = 0;
    int pluginCounter_ = 0;
    double loadAverage_ = 0;
    int pendingViews_ = 0;
    bool logging_ = false;
    int vehicleIndex_ = -1;
    std::string sceneryPath_;
    bool holdRealTime_ = false;
    int64_t lastTickMs_ = -1;
    double owedSeconds_ = 0;
    int lastSubsteps_ = 0;
    std::function<double()> busyMeter_;
    int64_t windowStartMs_ = -1;
    double windowSimSeconds_ = 0;
    int windowTicks_ = 0;
    double realTimeFactor_ = 0;
    double tickRate_ = 0;
};
