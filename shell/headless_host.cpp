/*
 * Runs the simulation without a window. It parses the options, picks the scenery and vehicle files
 * and builds the model. It then loads the world into a name-index viewer, pumped until loading
 * finishes, and binds the CAR0 node. Next it opens the plug-in server with any controller FMUs
 * wrapped around it and drives SimulationLoop for a tick count worked out from the duration.
 * Driver inputs come from a table or from constants. A stop signal, an idle plug-in, an FMU
 * failure or the last plug-in leaving ends the loop early. The log is then closed, an animation
 * may be exported, and the panes, timing summary and metrics line are printed. The return value is
 * the exit status.
 */
#include "shell/headless_host.h"

#include <signal.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "model/state_index.h"
#include "model/vehicle_model.h"
#include "pluginlink/fmi/controller_fmu.h"
#include "pluginlink/model_states.h"
#include "pluginlink/plugin_service.h"
#include "shell/animation_export.h"
#include "shell/data_paths.h"
#include "shell/driver_inputs.h"
#include "shell/headless_metrics.h"
#include "shell/headless_options.h"
#include "shell/model_setup.h"
#include "shell/run_log_session.h"
#include "shell/scene_binding_view.h"
#include "shell/settings.h"
#include "shell/simulation_loop.h"
#include "shell/vehicle_loop_model.h"
#include "view/name_index_viewer.h"
#include "view/world_files.h"

namespace {

// Keeps the five status panes so they can be printed after the run. Pane numbers outside 0 to 4
// are dropped, and statistics, maps and marker output are discarded.
struct ConsoleTexts : StatusPanes, StatsTextSink, PowertrainTextSink {
    std::string panes[5];
    void setPaneText(int pane, const std::string& text) override {
        if (pane >= 0 && pane < 5) panes[pane] = text;
    }
    void setStatsText(int, const std::string&) override {}
    void setMapsText(int, const std::string&) override {}
    void showMarker(int, int) override {}
};

struct SteadyClock : MillisecondClock {
    int64_t nowMs() override {
        using namespace std::chrono;
        // A steady clock is used so that changes to the system clock cannot make loop timing jump.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

// Inputs from the table, looked up at the run's elapsed time at the tick (a reset
// sets the simulation clock back to 0, not the script).
struct TableController : ControllerReader {
    DriverInputTable& table;
    const SimulationLoop* loop = nullptr;
    explicit TableController(DriverInputTable& t) : table(t) {}
    // loop stays null until the loop is wired in further down; until then the table is read at
    // time 0.
    void read(ControllerState& state) override { table.apply(loop ? loop->runTime() : 0, state); }
    // A row acts from the first substep at or after its time, whatever the
    // subsample; the buttons (reset) still act once per tick.
    void readAtSubstep(double runTime, ControllerState& state) override {
        // The row is applied to a copy. Only steering, throttle/brake and the reverse button are
        // taken from it, so the other buttons in state keep their values from read() within this
        // substep.
        ControllerState row = state;
        table.apply(runTime, row);
        state.steerInput = row.steerInput;
        state.throttleBrake = row.throttleBrake;
        state.buttons[ControllerState::kReverseButton] =
            row.buttons[ControllerState::kReverseButton];
    }
};

// The configured file, or the bundled one when the configured file is missing. A
// file named on the command line must exist.
bool PickFile(const std::string& fromOption, const std::string& fromSettings,
              const std::string& bundled, const char* kind, std::string& path, std::ostream& err) {
    // Using the error_code overloads means filesystem failures return false instead of throwing,
    // and they count as "not a file".
    std::error_code ec;
    if (!fromOption.empty()) {
        if (!std::filesystem::is_regular_file(fromOption, ec)) {
            // The message separates a path that exists but is not a regular file, such as a
            // directory, from one that is missing.
            err << "zavo: " << kind << " \"" << fromOption << "\" "
                << (std::filesystem::exists(fromOption, ec) ? "is not a file" : "does not exist")
                << "\n";
            return false;
        }
        path = fromOption;
        return true;
    }
    // Without a command-line path, the settings value and the bundled default are resolved into
    // one path, which must still be a regular file.
    path = ResolveDataFile(fromSettings, bundled, kind);
    if (!std::filesystem::is_regular_file(path, ec)) {
        err << "zavo: " << kind << " \"" << path << "\" does not exist either (set ZAVO_HOME)\n";
        return false;
    }
    return true;
}

// volatile sig_atomic_t is the type a signal handler may write portably. The handler only stores
// the signal number here, and the run loop polls it.
volatile sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int sig) {
    // On a second signal the default handler is restored and the signal raised again, so the
    // process ends the way the default action for that signal does.
    if (g_stopSignal != 0) {  // the second one ends the process at once
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    g_stopSignal = sig;
}

// While it lives, Ctrl-C, SIGTERM and SIGHUP end the run as its end does (log
// closed, summary printed); a second one ends the process at once. Signals that
// were ignored when the program started stay ignored.
class StopSignals {
  public:
    StopSignals() {
        g_stopSignal = 0;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < kCount; ++i) {
            // The previous disposition is saved for every signal, including ignored ones, so the
            // destructor can restore each one exactly.
            sigaction(kSignals[i], nullptr, &old_[i]);
            // A signal ignored by whoever started us (nohup, a study's workers) stays so.
            if (old_[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &action, nullptr);
        }
        // A reader of the output that has gone (a killed parent) must not end the run
        // before its log is closed.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        // With SIGPIPE ignored, a write to a closed pipe fails with an error instead of ending the
        // process.
        sigaction(SIGPIPE, &ignore, &oldPipe_);
    }
    ~StopSignals() {
        // Handlers are restored in the destructor, so code that runs after this object is gone
        // sees the dispositions the program started with.
        for (std::size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &old_[i], nullptr);
        sigaction(SIGPIPE, &oldPipe_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    static int received() { return g_stopSignal; }

  private:
    static constexpr std::size_t kCount = 3;
    static constexpr int kSignals[kCount] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction old_[kCount] {};
    struct sigaction oldPipe_ {};
};

// Hands every row the log would hold to the run's figures too.
class MetricsLoopModel : public VehicleLoopModel {
  public:
    MetricsLoopModel(VehicleModel& model, const StartPose& resetPose)
        : VehicleLoopModel(model, resetPose), model_(model) {}
    std::unique_ptr<RunMetrics> metrics;

    void writeLogRow() override {
        // The base row is written first. The metrics then get time, x, y, z and the third angle,
        // which AddRow takes as the yaw.
        VehicleLoopModel::writeLogRow();
        if (!metrics) return;
        StateSlots& slots = model_.slots();
        const Vec& position = slots.Vector(state_index::kPosition);
        metrics->AddRow(slots.Scalar(state_index::kSimulationTime), position(0, 0), position(1, 0),
                        position(2, 0), slots.Vector(state_index::kAngles)(2, 0));
    }

  private:
    VehicleModel& model_;
};

}  // namespace

int RunHeadless(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    HeadlessOptions o;
    if (std::string e = ParseHeadlessOptions(args, o); !e.empty()) {
        err << "zavo: " << e << "\n";
        return 1;
    }
    if (o.help) {
        out << HeadlessUsage();
        return 0;
    }

    DriverInputTable inputs;
    if (!o.inputPath.empty()) {
        if (std::string e = inputs.load(o.inputPath); !e.empty()) {
            err << "zavo: driver inputs: " << e << "\n";
            return 1;
        }
    } else {
        // Without a table, a single constant row at time 0 holds the steering, pedal and buttons
        // given as options.
        inputs.setConstant({0, o.steer, o.pedal, o.buttons});
    }

    SettingsProfile profile(ProfilePath(o.settingsPath));
    const StartupSettings settings = ReadStartupSettings(profile);
    TimingSettings timing = settings.timing;
    // Each timing value given on the command line overrides the one from the settings profile,
    // field by field.
    if (o.dt) timing.dt = *o.dt;
    if (o.subsample) timing.subsample = *o.subsample;
    if (o.subplug) timing.subplug = *o.subplug;

    std::string worldPath, vehiclePath;
    if (!PickFile(o.worldPath, settings.sceneryPath, DemoWorldPath(), "scenery", worldPath, err) ||
        !PickFile(o.vehiclePath, settings.vehicleDefPath, DefaultVehiclePath(),
                  "vehicle definition", vehiclePath, err))
        return 1;

    // The world is read once: the model's ground and road take the text up to
    // its first zero byte, the name index the text the bytes unpack to.
    std::string worldBytes, worldError;
    const bool worldRead = ReadWorldBytes(worldPath, worldBytes, worldError);
    std::string_view groundText;
    // When there is no zero byte, find returns npos and substr keeps the whole text.
    if (worldRead) groundText = std::string_view(worldBytes).substr(0, worldBytes.find('\0'));
    VehicleModel model;
    StartPose resetPose;
    // Any problem at all refuses the definition, and nothing is simulated.
    if (const std::vector<DefinitionProblem> refused =
            SetUpModelWithScenery(model, vehiclePath, groundText, resetPose);
        !refused.empty()) {
        err << "zavo: the vehicle definition \"" << vehiclePath
            << "\" was refused; nothing was simulated:\n"
            << ProblemsText(refused);
        return 1;
    }

    NameIndexViewer viewer;
    viewer.SetHomeFolder(ZavoHome());
    bool loaded = false;
    // The handler records whether the load succeeded. Pump is called until it returns false, so
    // loading has finished before loaded is checked.
    viewer.SetWorldLoadedHandler([&loaded](bool ok) { loaded = ok; });
    MetricsLoopModel loopModel(model, resetPose);
    // The metrics are given the step dt and the model's road, which they use for sample spacing
    // and road offsets.
    if (o.metrics) loopModel.metrics = std::make_unique<RunMetrics>(timing.dt, model.road());
    SceneBinding binding(viewer, model, SceneBinding::Role::MainView);
    SceneBindingView view(binding);
    if (worldRead)
        viewer.LoadWorldBytes(worldPath, std::move(worldBytes));
    else
        viewer.LoadWorld(worldPath);
    while (viewer.Pump()) {
    }
    if (!loaded) {
        err << "zavo: cannot load the world \"" << worldPath << "\": " << viewer.LoadError()
            << "\n";
        return 1;
    }
    binding.BindScene(o.vehicleIndex);
    if (!view.hasCar0()) {
        err << "zavo: the world \"" << worldPath
            << "\" has no node \"CAR0\"; there is no vehicle to simulate\n";
        return 1;
    }

    ConsoleTexts texts;
    SteadyClock clock;
    TableController controller(inputs);
    NoExtraViews views;
    std::string pluginError;
    plugin::ServerOptions pluginOptions = plugin::PluginServerOptions(
        !o.pluginAddress.empty() ? o.pluginAddress
                                 : profile.readString("PluginAddress").value_or(""),
        pluginError);
    if (!pluginError.empty()) {
        err << "zavo: " << pluginError << "\n";
        return 1;
    }
    // A port given on the command line overrides the one taken from the plug-in address.
    if (o.pluginPort) pluginOptions.port = static_cast<uint16_t>(*o.pluginPort);
    // This lets the server give up waiting as soon as a stop signal has arrived.
    pluginOptions.interrupted = [] { return StopSignals::received() != 0; };
    // Controller FMUs serve next to the server and count in its pane.
    fmu::ControllerFmuService fmus(texts, timing.subplug * timing.dt);
    plugin::ServerPluginService plugins(fmus, model.notifier(), model.stateTable(), pluginOptions);
    // fmus wraps the server and is the service handed to the loop below, so plug-in traffic goes
    // through it.
    fmus.SetInner(&plugins);
    plugins.onRefusedWrite = [&err](const std::string& text) { err << "zavo: " << text << "\n"; };
    fmus.onRefusedWrite = plugins.onRefusedWrite;
    plugin::ModelStateTable fmuStates(model.stateTable());
    for (const HeadlessOptions::Fmu& f : o.fmus) {
        std::map<std::string, std::string> map;
        std::string error;
        if (!f.mapPath.empty()) error = fmu::ReadFmuMap(f.mapPath, map);
        // An error reading the map skips opening the FMU. Any FMU that fails to open ends the
        // program with status 1 before the run.
        auto controller =
            error.empty() ? fmu::ControllerFmu::Open(f.path, map, fmuStates, error) : nullptr;
        if (!controller) {
            err << "zavo: " << error << "\n";
            return 1;
        }
        fmus.Add(std::move(controller));
    }
    // Without a server the simulator runs on without plug-ins, unless they were asked for.
    if (!plugins.Open(pluginError) &&
        (o.lockstep || o.waitPlugins > 0 || o.pluginPort || !o.pluginAddress.empty())) {
        err << "zavo: the plug-in server did not start: " << pluginError << "\n";
        return 1;
    }
    if (o.idleTimeout) {
        // An idle timeout forces lockstep with that timeout in milliseconds, clamped to INT_MAX.
        // For example, 2.5 s becomes 2500.
        plugins.SetLockstep(
            true, static_cast<int>(std::min(*o.idleTimeout * 1000.0, double(INT_MAX))), false);
    } else {
        plugins.SetLockstep(o.lockstep, o.lockstepTimeoutMs);
    }
    NoEngineSound sound;
    SimulationLoop loop(LoopPorts{loopModel, controller, clock, texts, texts, texts, view, views,
                                  fmus, sound, nullptr},
                        timing);
    controller.loop = &loop;
    loop.setVehicleIndex(o.vehicleIndex);
    loop.WriteStartupPanes(worldPath);

    // Installed only here, so a signal during setup still ends the process the usual way.
    StopSignals stopSignals;
    RunLogSession log(loop, [&model](std::FILE* f) { AttachRunLog(model, f); });
    // When exporting from an existing log, no simulation runs (ticks stays 0), so no new log is
    // started.
    if (o.exportFrom.empty() && !o.logPath.empty() && !log.start(o.logPath)) {
        err << "zavo: cannot create the run log \"" << log.lastPath() << "\": " << log.lastError()
            << "\n";
        return 1;
    }

    // The figures need the rows even without a log file.
    if (o.metrics && o.exportFrom.empty()) loop.setLogging(true);

    const double tickSeconds = timing.subsample * timing.dt;
    int64_t ticks = 0;
    if (o.exportFrom.empty() && o.duration > 0) {
        if (tickSeconds <= 0) {
            err << "zavo: subsample must be at least 1 to simulate\n";
            return 1;
        }
        // Example: a duration of 10, dt 0.001 and subsample 10 give 0.01 s per tick and 1000
        // ticks, while 10.005 gives 1001. The 1e-9 stops a ratio such as 1000.0000000001 from
        // adding a tick.
        ticks = static_cast<int64_t>(std::ceil(o.duration / tickSeconds - 1e-9));
    }
    // Printed once the run is sure to start, so a client that reads it finds the server.
    if (plugins.port() != 0 && pluginOptions.port == 0)
        out << "Plug-in port " << plugins.port() << std::endl;
    // After the port line, which clients read first.
    if (!o.quiet)
        for (const auto& c : fmus.controllers()) out << "FMU connected: " << c->Summary() << "\n";
    // The wait lasts at most 60000 ms. The run fails if fewer plug-ins than asked for registered,
    // unless they all left again or a stop signal came in.
    if (o.waitPlugins > 0 &&
        plugins.WaitForPlugins(o.waitPlugins, 60000, o.endWithPlugins) < o.waitPlugins) {
        // Plug-ins that came and left before their first exchange end the run at once.
        const bool allLeft = o.endWithPlugins && plugins.server().AdoptedCount() > 0;
        if (!allLeft && StopSignals::received() == 0) {
            err << "zavo: " << o.waitPlugins << " plug-in(s) did not register within 60 s\n";
            return 1;
        }
    }
    const auto period = std::chrono::milliseconds(TimerPeriodMs(timing));
    const auto wallStart = std::chrono::steady_clock::now();
    int64_t ran = 0;
    bool fmuFailed = false;
    bool idle = false;
    for (; ran < ticks && StopSignals::received() == 0; ++ran) {
        if (o.endWithPlugins && plugins.server().LiveCount() == 0) break;
        // Sleeping until an absolute time measured from the start keeps delays from adding up. A
        // tick that is already late runs at once.
        if (o.realtime) std::this_thread::sleep_until(wallStart + ran * period);
        loop.SimulationTick();
        if (o.idleTimeout && plugins.lockstepTimedOut() && StopSignals::received() == 0) {
            // The break skips the loop's own ++ran, so the tick that just ran is counted here. The
            // FMU branch below does the same.
            ++ran;
            idle = true;
            break;
        }
        if (const fmu::ControllerFmu* failed = fmus.failure()) {
            err << "zavo: the FMU " << failed->name() << " failed at " << loop.runTime()
                << " s; the run stops there: " << failed->error() << "\n";
            ++ran;
            fmuFailed = true;
            break;
        }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    // Logging is switched off before the log is stopped. logWritten is true when no log was open.
    loop.setLogging(false);
    const bool logWritten = !log.logging() || log.stop();
    if (const int sig = StopSignals::received()) {
        err << "zavo: stopped by " << strsignal(sig) << " at " << loop.runTime()
            << " s; the run log holds the run up to there\n";
    }
    if (idle) {
        err << "zavo: a plug-in sent nothing for " << *o.idleTimeout
            << " s (--idle-timeout); the run ends at " << loop.runTime() << " s\n";
    }
    if (const long refused = plugins.server().RefusedWrites() + fmus.refusedWrites(); refused > 0) {
        err << "zavo: " << refused
            << " non-finite value(s) written by plug-ins were not taken in this run\n";
    }
    if (!logWritten) {
        err << "zavo: writing the run log \"" << log.lastPath() << "\" failed\n";
        return 1;
    }

    int status = fmuFailed ? 1 : 0;
    // A stop signal overrides the FMU status with 128 plus the signal number. For example, SIGINT
    // (2) gives 130.
    if (StopSignals::received()) status = 128 + StopSignals::received();
    if (!o.exportPath.empty()) {
        AnimationExportRequest req;
        // The export reads either the given log or the one this run just wrote.
        req.logPath = o.exportFrom.empty() ? log.lastPath() : o.exportFrom;
        req.sceneryPath = worldPath;
        req.outputPath = o.exportPath;
        req.geometryScale = GeometryScale(model);
        req.vehicleIndex = o.vehicleIndex;
        if (std::string e = ExportAnimation(req); !e.empty()) {
            err << "zavo: animation export: " << e << "\n";
            status = 1;
        } else if (!o.quiet) {
            out << "Animation written to " << o.exportPath << "\n";
        }
    }

    if (!o.quiet && o.exportFrom.empty()) {
        for (const std::string& pane : texts.panes) out << pane << "\n";
        // Simulated time is ticks run times seconds per tick, so a reset inside the run does not
        // shorten it.
        const double simulated = static_cast<double>(ran) * tickSeconds;
        out << std::fixed << std::setprecision(2) << "Simulated " << simulated << " s in "
            << std::setprecision(3) << wall << " s wall time, real-time factor "
            << std::setprecision(1) << (wall > 0 ? simulated / wall : 0.0) << "\n";
    }
    if (loopModel.metrics && o.exportFrom.empty()) out << loopModel.metrics->Line() << "\n";
    return status;
}
