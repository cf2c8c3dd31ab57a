/*
 * Drives one timer tick of the simulator: SimulationTick restores any pending extra views, reads
 * the controller, runs the substeps that SubstepsOwed grants through RunSubstep, then pushes the
 * model's readout into the views, the sound link and the pane, stats and powertrain texts.
 * SubstepsOwed and Measure share the wall-clock state: the owed seconds, the running frame cost
 * that TakeDrawing keeps, and the sample window that yields the real-time figures and the frame
 * interval. StartTimer resets lastTickMs_ and the samples before ticking resumes, so a pause owes
 * no substeps.
 */
#include "shell/simulation_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "shell/model_substep.h"

namespace {

// snprintf cuts output longer than the 64-byte buffer instead of overrunning it.
std::string Format(const char* format, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
constexpr double kMilesPerHour = 2.2369363;

}  // namespace

// The bounds are checked first because casting NaN or an out-of-range double to int is undefined;
// 3e9 gives 2147483647 and -3e9 gives INT_MIN.
int TruncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(value);
}

// Example: subsample 10 at dt 0.004 s gives 10 x 0.004 x 1000 = 40 ms; subsample 1 at dt 0.0005 s
// truncates to 0 and is raised to 1.
int TimerPeriodMs(const TimingSettings& timing) {
    const int period = TruncateToInt(timing.subsample * timing.dt * 1000);
    return period < 1 ? 1 : period;
}

// Example: t = 3725.5 gives whole 3725, hours 1, r 125.5, minutes 2, seconds 5, hundredths 50, so
// "Time=1:02:05.50"; hundredths are truncated, not rounded.
std::string FormatTimeText(double t) {
    const int whole = TruncateToInt(t);
    const int hours = whole / 3600;
    const double r = t - 3600.0 * hours;
    const int minutes = TruncateToInt(r) / 60;
    const int seconds = TruncateToInt(r - 60.0 * minutes);
    const int hundredths = TruncateToInt((t - whole) * 100);
    char buf[96];
    std::snprintf(buf, sizeof buf, "Time=%i:%02i:%02i.%02i", hours, minutes, seconds, hundredths);
    return buf;
}

// Both separators are searched, so backslash and slash paths both reduce to the file name; a path
// without one is returned whole, one ending in a separator gives an empty text.
std::string SceneryPaneText(const std::string& path) {
    const auto cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

SimulationLoop::SimulationLoop(const LoopPorts& ports, const TimingSettings& timing)
    : ports_(ports), timing_(timing) {}

void SimulationLoop::WriteStartupPanes(const std::string& sceneryPath) {
    sceneryPath_ = sceneryPath;
    ports_.panes.setPaneText(0, "Time=0.00");
    ports_.panes.setPaneText(1, "Plugins=0");
    ports_.panes.setPaneText(2, SceneryPaneText(sceneryPath));
    ports_.panes.setPaneText(3, "Overload=FALSE");
    ports_.panes.setPaneText(4, "Gear=1");
}

void SimulationLoop::Reset() {
    PlaceAtStart(ports_.model, clock_);
}

// pendingViews_ is a one-shot request: a positive count recreates that many saved views (at most
// kSlots) and places view i from savedViewRect(i), while -1 loads the current scenery into all
// views; either way it returns to 0.
void SimulationLoop::RestoreViews() {
    if (pendingViews_ > 0) {
        for (int i = 0; i < pendingViews_ && i < ExtraViewHost::kSlots; ++i) {
            const int slot = ports_.views.createView();
            if (slot < 0) break;  // table full: the rest are dropped
            if (!ports_.savedViewRect) continue;
            if (auto r = ports_.savedViewRect(i))
                ports_.views.placeView(slot, r->left, r->top, r->right, r->bottom);
        }
        pendingViews_ = 0;
    } else if (pendingViews_ == -1) {
        ports_.views.loadWorldInAll(sceneryPath_);
        pendingViews_ = 0;
    }
}

// The frame-rate text is rewritten for every view, so with extra views ready the stats show the
// last ready view's rate.
void SimulationLoop::UpdateView(SceneView& view, const float scaled[4]) {
    ports_.stats.setStatsText(StatsTextSink::kFrameRate,
                              Format("Frame rate %4.2f", view.frameRate()));
    view.updateVehiclePose(vehicleIndex_);
    view.updateWheels(scaled, vehicleIndex_);
}

// Without real-time holding, or with unusable timing, every tick runs exactly subsample substeps.
// The first tick after StartTimer only anchors the clock; later ticks add the elapsed wall seconds
// to owedSeconds_ and pay them in whole dt steps, carrying the remainder.
int SimulationLoop::SubstepsOwed(int64_t now, double gapDrawingMs) {
    if (!holdRealTime_ || timing_.subsample <= 0 || !(timing_.dt > 0)) return timing_.subsample;
    if (lastTickMs_ < 0) {
        lastTickMs_ = now;
        owedSeconds_ = 0;
        return timing_.subsample;
    }
    owedSeconds_ += static_cast<double>(now - lastTickMs_) / 1000.0;
    lastTickMs_ = now;
    // A slow frame is made up; a stall (the window dragged, the machine asleep) is not.
    // The drawing done since the last tick (a recording's pictures among it) counts as
    // it is, before the running frame cost has caught up with it.
    const double frameSeconds =
        2 * std::max({frameCostMs_, double(frameIntervalMs_), gapDrawingMs}) / 1000.0;
    const double tickCap = timing_.subsample * kMaxCatchUp * timing_.dt;
    // Example: subsample 10, dt 0.004 s: tickCap = 10 x 8 x 0.004 = 0.32 s; a 50 ms frame gives
    // frameSeconds 0.1, so the cap is 0.32 s, 80 substeps. With 0.5 s owed, 80 run and
    // owedSeconds_ ends near 0: the excess is dropped.
    const double capSeconds = std::max(tickCap, std::min(frameSeconds, kMaxCatchUpSeconds));
    const double cap = std::floor(capSeconds / timing_.dt + 1e-6);
    // A small tolerance so that a tick a hair early does not drop a whole substep.
    double steps = std::floor(owedSeconds_ / timing_.dt + 1e-6);
    if (steps > cap) {
        steps = cap;
        owedSeconds_ = cap * timing_.dt;
    }
    // Negative only when now precedes lastTickMs_; the deficit stays in owedSeconds_ and later
    // ticks pay it off first.
    if (steps < 0) steps = 0;
    owedSeconds_ -= steps * timing_.dt;
    return static_cast<int>(steps);
}

// Negative milliseconds count as 0. The per-frame cost is an exponential average weighting the new
// value 0.3, seeded by the first report: 20 ms before and 40 ms now give 0.7 x 20 + 0.3 x 40 = 26.
double SimulationLoop::TakeDrawing() {
    if (!drawingMeter_) return 0;
    const DrawingReport drawn = drawingMeter_();
    const double ms = std::max(0.0, drawn.ms);
    drawMs_ += ms;
    if (drawn.frames > 0) {
        frames_ += drawn.frames;
        const double perFrame = ms / drawn.frames;
        frameCostMs_ = frameCostMs_ == 0 ? perFrame : 0.7 * frameCostMs_ + 0.3 * perFrame;
    }
    return ms;
}

void SimulationLoop::Measure(int64_t start, int64_t end) {
    tickMs_ += static_cast<double>(end - start);
    ++ticks_;
    samples_.push_back({start, clock_.runTime, tickMs_, drawMs_, ticks_, frames_});
    while (samples_.size() > 2 && samples_[1].wallMs <= start - kRateWindowMs) samples_.pop_front();
    const RateSample& first = samples_.front();
    const double wallMs = static_cast<double>(start - first.wallMs);
    if (wallMs < 1000) return;
    const double wall = wallMs / 1000.0;
    realTimeFactor_ = (clock_.runTime - first.runTime) / wall;
    tickRate_ = static_cast<double>(ticks_ - first.ticks) / wall;
    frameRate_ = static_cast<double>(frames_ - first.frames) / wall;
    const double tickShare = (tickMs_ - first.tickMs) / wallMs;
    busyShare_ = std::clamp(tickShare + (drawMs_ - first.drawMs) / wallMs, 0.0, 1.0);
    // Drawing gets what the ticks leave of its share; frames that cost more are spaced out.
    const double drawingShare = std::max(0.25, kDrawingShare - tickShare);
    const double interval = frameCostMs_ / drawingShare;
    frameIntervalMs_ =
        interval > TimerPeriodMs(timing_) ? static_cast<int>(std::ceil(interval)) : 0;
}

void SimulationLoop::SimulationTick() {
    RestoreViews();
    // Views are restored even before the main view has its first vehicle; nothing else runs until
    // it has.
    if (!ports_.mainView.hasCar0()) return;

    LoopModel& model = ports_.model;
    // A zero scale means it is not read yet; the suspension values are divided by it below.
    if (model.geometryScale() == 0.0f) ports_.mainView.readScale(vehicleIndex_);

    const int64_t t0 = ports_.clock.nowMs();
    // The drawing done since the previous tick: in the figures of the wall time up to t0.
    const double gapDrawingMs = TakeDrawing();
    ports_.controller.read(controller_);
    // Reset comes before the substeps, so the button's tick already runs from the start pose.
    if (controller_.buttons[ControllerState::kResetButton]) Reset();

    const int substeps = SubstepsOwed(t0, gapDrawingMs);
    lastSubsteps_ = substeps;
    for (int i = 0; i < substeps; ++i) {
        ports_.controller.readAtSubstep(clock_.runTime, controller_);
        // Plugins are served only after substeps that report a road measurement.
        if (RunSubstep(model, clock_, timing_.dt, timing_.subplug,
                       static_cast<float>(0.5 * controller_.steerInput),
                       static_cast<float>(controller_.throttleBrake),
                       &controller_.buttons[ControllerState::kReverseButton], logging_)
                .roadMeasured)
            ports_.plugins.servePlugins();
    }
    // Only ticks that ran substeps record, so a tick owing nothing adds no record.
    if (substeps > 0 && recorder_) recorder_(clock_.runTime);

    const TickReadout r = model.readout();
    const float scale = model.geometryScale();
    float scaled[4];
    for (int w = 0; w < 4; ++w) scaled[w] = r.suspension[w] / scale;
    UpdateView(ports_.mainView, scaled);
    for (int slot = 0; slot < ExtraViewHost::kSlots; ++slot) {
        if (SceneView* view = ports_.views.readyView(slot)) UpdateView(*view, scaled);
    }

    if (ports_.sound.connected())
        ports_.sound.sendPosition(TruncateToInt((r.engineSpeed - 500.0f) / 100.0f));

    const std::string timeText = FormatTimeText(clock_.simTime);
    ports_.panes.setPaneText(0, timeText);
    ports_.stats.setStatsText(StatsTextSink::kTime, timeText);

    char gear[96];
    std::snprintf(gear, sizeof gear, "Gear=%i (%1.1f)", TruncateToInt(r.gear),
                  controller_.throttleBrake);
    ports_.panes.setPaneText(4, gear);
    ports_.maps.setMapsText(PowertrainTextSink::kGear, gear);

    ports_.stats.setStatsText(StatsTextSink::kX, Format("%1.2f", r.ownPosition[0]));
    ports_.stats.setStatsText(StatsTextSink::kY, Format("%1.2f", r.ownPosition[1]));
    ports_.stats.setStatsText(StatsTextSink::kZ, Format("%1.2f", r.ownPosition[2]));
    ports_.stats.setStatsText(StatsTextSink::kHeading,
                              Format("%1.2f", r.ownYaw * kDegreesPerRadian));

    ports_.maps.setMapsText(PowertrainTextSink::kEngineRpm, Format("%1.1f", r.engineSpeed));
    ports_.maps.setMapsText(PowertrainTextSink::kDriveshaftRpm,
                            Format("%1.1f", (r.wheelSpin[0] + r.wheelSpin[1]) / 2.0f));
    ports_.maps.showMarker(TruncateToInt(r.throttle * 200.0f),
                           TruncateToInt(r.velocityNorm * kMilesPerHour));

    const int64_t t1 = ports_.clock.nowMs();
    // Measure runs only when its figures are shown or paced on.
    if (holdRealTime_ || drawingMeter_) Measure(t0, t1);
    if (drawingMeter_) {
        loadAverage_ = busyShare_;
        ports_.panes.setPaneText(3, Format("Load=%3.0f %%", busyShare_ * 100));
    } else {
        // Without a meter, Load is an exponential average of tick seconds with weight 0.02, shown
        // against the period subsample x dt: 8 ms ticks at 40 ms settle at 20 %.
        loadAverage_ = (t1 - t0) * 0.02 / 1000 + loadAverage_ * 0.98;
        ports_.panes.setPaneText(
            3, Format("Load=%3.0f %%", loadAverage_ / timing_.dt / timing_.subsample * 100));
    }
    if (holdRealTime_) {
        char rate[96];
        // "RT=-" until Measure has spanned a full second of wall time.
        if (realTimeFactor_ == 0 && tickRate_ == 0)
            std::snprintf(rate, sizeof rate, "RT=-");
        else
            std::snprintf(rate, sizeof rate, "RT=%4.2f  %4.1f fps", realTimeFactor_,
                          drawingMeter_ ? frameRate_ : tickRate_);
        ports_.panes.setPaneText(5, rate);
    }
}
