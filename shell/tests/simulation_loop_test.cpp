#include "shell/simulation_loop.h"
#include "shell/tests/loop_fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

using namespace loop_fakes;

namespace {
struct PeriodicTimerStub : PeriodicTimer {
    int period = -1;
    void start(int ms) override { period = ms; }
    void stop() override { period = -1; }
};
}  // namespace

TEST(SimulationLoop, TimerPeriodIsTruncated) {
    EXPECT_EQ(TimerPeriodMs({0.004, 10, 10}), 40);
    EXPECT_EQ(TimerPeriodMs({0.0029, 10, 10}), 28);  // 28.999... in double
    EXPECT_EQ(TimerPeriodMs({0.004, 0, 10}), 1);     // never a zero period
}

TEST(SimulationLoop, TimeText) {
    struct Case {
        double t;
        const char* text;
    };
    for (const Case& c : {Case{0, "Time=0:00:00.00"}, Case{0.29, "Time=0:00:00.28"},
                          Case{3725.5, "Time=1:02:05.50"}, Case{59.999, "Time=0:00:59.99"},
                          Case{36000.04, "Time=10:00:00.04"}})
        EXPECT_EQ(FormatTimeText(c.t), c.text) << c.t;
}

TEST(SimulationLoop, NothingRunsUntilCar0IsBound) {
    Rig rig;
    rig.view.bound = false;
    rig.loop.setPendingViews(2);
    rig.savedRects[1] = {5, 6, 105, 206};
    rig.loop.SimulationTick();
    // Pending views are restored even while the scene loads ...
    EXPECT_EQ(rig.views.created, 2);
    ASSERT_EQ(rig.views.placed.size(), 1u);
    EXPECT_EQ(rig.views.placed[0], (std::array<int, 5>{1, 5, 6, 105, 206}));
    EXPECT_EQ(rig.loop.pendingViews(), 0);
    // ... but nothing else happens.
    EXPECT_EQ(rig.model.steps, 0);
    EXPECT_TRUE(rig.texts.panes.empty());
    EXPECT_EQ(rig.loop.simTime(), 0);
}

TEST(SimulationLoop, PendingViewsBeyondTheTableAreDroppedAndMinusOneReloads) {
    Rig rig;
    rig.view.bound = false;
    rig.loop.setPendingViews(14);
    rig.loop.SimulationTick();
    EXPECT_EQ(rig.views.created, 10);
    rig.loop.setSceneryPath("/w/new.wrl");
    rig.loop.setPendingViews(-1);
    rig.loop.SimulationTick();
    EXPECT_EQ(rig.views.loaded, "/w/new.wrl");
    EXPECT_EQ(rig.loop.pendingViews(), 0);
}

TEST(SimulationLoop, PluginCounterRunsAcrossTicks) {
    Rig rig({0.004, 10, 25});
    for (int i = 0; i < 8; ++i) rig.loop.SimulationTick();
    EXPECT_EQ(rig.plugins.atSubstep, (std::vector<int>{25, 50, 75}));
    EXPECT_EQ(rig.model.roadUpdates, 3);
    EXPECT_EQ(rig.loop.pluginCounter(), 5);

    // Lowering subplug below the current counter makes the next substep exchange.
    rig.loop.timing().subplug = 3;
    rig.loop.SimulationTick();
    ASSERT_GE(rig.plugins.atSubstep.size(), 4u);
    EXPECT_EQ(rig.plugins.atSubstep[3], 81);
}

TEST(SimulationLoop, OverturnResetsOnStrictThresholds) {
    struct Case {
        float roll, pitch;
        bool reset;
    };
    for (const Case& c : {Case{1.5f, 0, false}, Case{1.5001f, 0, true}, Case{-1.5f, 0, false},
                          Case{-1.5001f, 0, true}, Case{0, 1.5001f, true}, Case{0, -1.5001f, true},
                          Case{NAN, 0, true}, Case{0, -NAN, true}, Case{2.0f, 2.0f, true}}) {
        Rig rig({0.004, 3, 10});
        rig.model.rollScript = {0, c.roll, 0};
        rig.model.pitchScript = {0, c.pitch, 0};
        rig.loop.SimulationTick();
        EXPECT_EQ(rig.model.placements, c.reset ? 1 : 0) << c.roll << " " << c.pitch;
        // A reset in substep 2 restarts the clock before that substep counts.
        EXPECT_NEAR(rig.loop.simTime(), c.reset ? 0.008 : 0.012, 1e-12);
        EXPECT_FLOAT_EQ(rig.model.timeCopy, static_cast<float>(rig.loop.simTime()));
    }
}

TEST(SimulationLoop, ControllerDrivesTheStepAndResetButton) {
    Rig rig;
    rig.controller.next.steerInput = 0.8;
    rig.controller.next.throttleBrake = -0.4;
    rig.controller.next.buttons[0] = 1;
    rig.loop.SimulationTick();
    EXPECT_FLOAT_EQ(rig.model.lastSteer, 0.4f);
    EXPECT_FLOAT_EQ(rig.model.lastPedal, -0.4f);
    ASSERT_NE(rig.model.reversePtr, nullptr);
    EXPECT_EQ(*rig.model.reversePtr, 1);
    EXPECT_EQ(rig.model.placements, 0);

    rig.controller.next.buttons[2] = 1;  // button 3 held: placed before the substeps
    rig.loop.SimulationTick();
    EXPECT_EQ(rig.model.placements, 1);
    EXPECT_NEAR(rig.loop.simTime(), 0.04, 1e-12);
}

TEST(SimulationLoop, LogRowsOnlyWhileLogging) {
    Rig rig;
    rig.loop.SimulationTick();
    EXPECT_EQ(rig.model.logRows, 0);
    rig.loop.setLogging(true);
    rig.loop.SimulationTick();
    rig.loop.SimulationTick();
    EXPECT_EQ(rig.model.logRows, 20);
}

TEST(SimulationLoop, TickTexts) {
    Rig rig;
    rig.loop.setVehicleIndex(2);
    rig.controller.next.throttleBrake = -0.4;
    TickReadout& v = rig.model.values;
    v.ownPosition[0] = 12.345f;
    v.ownPosition[1] = -3.2f;
    v.ownPosition[2] = 0.5f;
    v.ownYaw = 1.0f;
    v.gear = 1.9f;
    v.engineSpeed = 1234.56f;
    v.wheelSpin[0] = 10;
    v.wheelSpin[1] = 11;
    v.throttle = 0.5f;
    v.velocityNorm = 10;
    v.suspension[1] = 0.2f;
    rig.model.scale = 0.5f;
    rig.sound.on = true;
    rig.clock.perCall = 8;  // each tick takes 8 ms
    rig.loop.SimulationTick();

    EXPECT_EQ(rig.texts.panes[0], "Time=0:00:00.04");
    EXPECT_EQ(rig.texts.stats[StatsTextSink::kTime], "Time=0:00:00.04");
    EXPECT_EQ(rig.texts.panes[4], "Gear=1 (-0.4)");
    EXPECT_EQ(rig.texts.maps[PowertrainTextSink::kGear], "Gear=1 (-0.4)");
    EXPECT_EQ(rig.texts.stats[StatsTextSink::kFrameRate], "Frame rate 12.35");
    EXPECT_EQ(rig.texts.stats[StatsTextSink::kX], "12.35");
    EXPECT_EQ(rig.texts.stats[StatsTextSink::kY], "-3.20");
    EXPECT_EQ(rig.texts.stats[StatsTextSink::kHeading], "57.30");  // degrees of 1 rad
    EXPECT_EQ(rig.texts.maps[PowertrainTextSink::kEngineRpm], "1234.6");
    EXPECT_EQ(rig.texts.maps[PowertrainTextSink::kDriveshaftRpm], "10.5");
    EXPECT_EQ(rig.texts.markerThrottle, 100);
    EXPECT_EQ(rig.texts.markerSpeed, 22);
    EXPECT_EQ(rig.sound.sent, std::vector<int>{7});
    EXPECT_FLOAT_EQ(rig.view.lastScaled[1], 0.4f);
    EXPECT_EQ(rig.view.lastVehicle, 2);
    EXPECT_EQ(rig.views.ready.poses, 1);  // the ready extra view is updated too
    // 8 ms of 40 ms, averaged with weight 0.02: 0.4 %.
    EXPECT_NEAR(rig.loop.loadAverage(), 0.008 * 0.02, 1e-12);
    EXPECT_EQ(rig.texts.panes[3], "Load=  0 %");
    EXPECT_EQ(rig.texts.panes.count(1), 0u);  // pane 1 belongs to the plug-in service
}

TEST(SimulationLoop, ScaleIsReadOnlyWhileZeroAndNaNMarkersAreSafe) {
    Rig rig;
    rig.loop.SimulationTick();
    EXPECT_EQ(rig.view.scaleReads, 0);
    rig.model.scale = 0;
    rig.model.values.velocityNorm = NAN;
    rig.model.values.gear = INFINITY;
    rig.loop.SimulationTick();
    EXPECT_EQ(rig.view.scaleReads, 1);
    EXPECT_EQ(rig.texts.markerSpeed, 0);
    EXPECT_EQ(rig.texts.panes[4], "Gear=2147483647 (0.0)");
}

TEST(SimulationLoop, StartupPanesAndNullPluginService) {
    Rig rig;
    rig.loop.WriteStartupPanes("/home/u/MyScenes/scene.wrl");
    EXPECT_EQ(rig.texts.panes[0], "Time=0.00");
    EXPECT_EQ(rig.texts.panes[1], "Plugins=0");
    EXPECT_EQ(rig.texts.panes[2], "scene.wrl");
    EXPECT_EQ(rig.texts.panes[3], "Overload=FALSE");
    EXPECT_EQ(rig.texts.panes[4], "Gear=1");
    EXPECT_EQ(SceneryPaneText("C:\\w\\a.wrl"), "a.wrl");
    EXPECT_EQ(SceneryPaneText("plain.wrl"), "plain.wrl");

    Texts texts;
    NoPluginService none(texts);
    none.servePlugins();
    EXPECT_EQ(texts.panes[1], "Plugins=0");
}

TEST(SimulationLoop, HoldingRealTimeRunsTheSubstepsTheWallClockOwes) {
    Rig rig;  // dt 4 ms, 10 substeps a tick
    rig.loop.setHoldRealTime(true);
    rig.clock.now = 1000;
    rig.loop.SimulationTick();  // the first tick after a start runs one period
    EXPECT_EQ(rig.loop.lastSubsteps(), 10);
    // (wall ms since the previous tick, substeps owed)
    const struct {
        int64_t gapMs;
        int substeps;
    } ticks[] = {{40, 10}, {60, 15}, {38, 9}, {42, 11}, {1000, 80}, {40, 10}, {2, 0}, {38, 10}};
    for (const auto& t : ticks) {
        rig.clock.now += t.gapMs;
        rig.loop.SimulationTick();
        EXPECT_EQ(rig.loop.lastSubsteps(), t.substeps) << t.gapMs;
    }
    // A stall of 1 s makes up only eight ticks' worth: no spiral.
    EXPECT_NEAR(rig.loop.simTime(), 0.004 * (10 + 10 + 15 + 9 + 11 + 80 + 10 + 0 + 10), 1e-9);
    // Stopwatch figures: simulated over wall time since the first tick's start.
    EXPECT_NEAR(rig.loop.realTimeFactor(), 0.004 * (155 - 10) / 1.260, 1e-6);
    EXPECT_EQ(rig.texts.panes[5].rfind("RT=0.46", 0), 0u) << rig.texts.panes[5];

    // A restart of the timer (after a pause) owes nothing for the pause.
    PeriodicTimerStub timer;
    rig.loop.StartTimer(timer);
    rig.clock.now += 60000;
    rig.loop.SimulationTick();
    EXPECT_EQ(rig.loop.lastSubsteps(), 10);
}

// Ticks every `gapMs` of wall time, each after `drawMs` of drawing in one frame.
struct DrawnTicks {
    Rig& rig;
    double drawMs = 0;
    int frames = 0;
    explicit DrawnTicks(Rig& r) : rig(r) {
        rig.loop.setHoldRealTime(true);
        rig.loop.setDrawingMeter([this] {
            const SimulationLoop::DrawingReport report{drawMs * frames, frames};
            return report;
        });
    }
    void run(int ticks, int64_t gapMs, double draw, int framesPerTick = 1) {
        drawMs = draw;
        frames = framesPerTick;
        for (int i = 0; i < ticks; ++i) {
            rig.clock.now += gapMs;
            rig.loop.SimulationTick();
        }
    }
};

TEST(SimulationLoop, RealTimeFiguresAreAStopwatchOverTheLastSeconds) {
    Rig rig;
    DrawnTicks ticks(rig);
    rig.clock.now = 5000;
    ticks.run(1, 40, 0);
    EXPECT_EQ(rig.texts.panes[5], "RT=-") << "nothing measured yet";
    ticks.run(100, 40, 10);
    EXPECT_NEAR(rig.loop.realTimeFactor(), 1.0, 1e-9);
    EXPECT_NEAR(rig.loop.frameRate(), 25.0, 1e-9);
    EXPECT_EQ(rig.texts.panes[5], "RT=1.00  25.0 fps");
    EXPECT_EQ(rig.texts.panes[3], "Load= 25 %") << "10 ms of drawing every 40 ms";

    // A stall of 3 s: eight ticks' worth is made up, the rest is lost, and the figure says so.
    const double simBefore = rig.loop.runTime();
    ticks.run(1, 3000, 10);
    const double madeUp = 0.004 * 10 * SimulationLoop::kMaxCatchUp;
    EXPECT_NEAR(rig.loop.runTime() - simBefore, madeUp, 1e-9);
    ticks.run(25, 40, 10);
    // The window reaches back to the tick before the stall.
    const double rt = (madeUp + 25 * 0.040) / (3.0 + 25 * 0.040);
    EXPECT_NEAR(rig.loop.realTimeFactor(), rt, 1e-9);
    char text[32];
    std::snprintf(text, sizeof text, "RT=%4.2f", rt);
    EXPECT_EQ(rig.texts.panes[5].rfind(text, 0), 0u) << rig.texts.panes[5];
    // Once the window has passed the stall, real time is shown as held again.
    ticks.run(100, 40, 10);
    EXPECT_NEAR(rig.loop.realTimeFactor(), 1.0, 1e-9);

    // A pause (timer restarted) is not counted as slowness.
    PeriodicTimerStub timer;
    rig.loop.StartTimer(timer);
    rig.clock.now += 60000;
    ticks.run(40, 40, 10);
    EXPECT_NEAR(rig.loop.realTimeFactor(), 1.0, 1e-9);
}

TEST(SimulationLoop, AGapSpentDrawingIsMadeUpAtOnceAndTheFigureAgreesWithTheWallClock) {
    // A tick comes late because of the drawing done since the previous one (a
    // recording starting, its first pictures): that wall time is made up although
    // frames cost little until then; a gap without drawing is a stall.
    const struct {
        int64_t gapMs;
        double drawMs;
        double madeUp;  // simulated seconds the late tick runs
    } cases[] = {
        {600, 500, 0.600},
        {600, 0, 0.004 * 10 * SimulationLoop::kMaxCatchUp},
        {1500, 1400, SimulationLoop::kMaxCatchUpSeconds},
    };
    for (const auto& c : cases) {
        Rig rig;
        DrawnTicks ticks(rig);
        rig.clock.now = 1000;
        ticks.run(100, 40, 10);
        const double before = rig.loop.runTime();
        ticks.run(1, c.gapMs, c.drawMs);
        EXPECT_NEAR(rig.loop.runTime() - before, c.madeUp, 1e-9) << c.gapMs << " " << c.drawMs;
        ticks.run(30, 40, 10);
        // The figure reaches back 3 s, to before the gap: what was not made up shows.
        const double lost = c.gapMs / 1000.0 - c.madeUp;
        EXPECT_NEAR(rig.loop.realTimeFactor(), 1.0 - lost / 3.02, 0.005)
            << c.gapMs << " " << c.drawMs;
    }
}

TEST(SimulationLoop, SlowDrawingIsPacedAndMadeUpInsteadOfSlowingTheSimulation) {
    const struct {
        double drawMs;
        int expectedIntervalMs;  // drawing cost / its 75 % share; 0: frames fit between ticks
    } cases[] = {{10, 0}, {29, 0}, {60, 80}, {150, 200}, {300, 400}};
    for (const auto& c : cases) {
        Rig rig;
        DrawnTicks ticks(rig);
        // Each frame delays the next tick by its cost; the tick itself costs nothing here.
        ticks.run(200, 40 + static_cast<int64_t>(c.drawMs), c.drawMs);
        EXPECT_EQ(rig.loop.frameIntervalMs(), c.expectedIntervalMs) << c.drawMs;
        EXPECT_NEAR(rig.loop.frameCostMs(), c.drawMs, 1e-9);
        // Every frame's wall time is made up, also past eight ticks' worth (320 ms).
        EXPECT_NEAR(rig.loop.realTimeFactor(), 1.0, 0.02) << c.drawMs;
        const double busy = c.drawMs / (40 + c.drawMs);
        EXPECT_NEAR(rig.loop.busyShare(), busy, 0.01) << c.drawMs;
        char load[32];
        std::snprintf(load, sizeof load, "Load=%3.0f %%", rig.loop.busyShare() * 100);
        EXPECT_EQ(rig.texts.panes[3], load);
    }
    // Without a drawing meter the load is the ticks' own work (the headless form).
    Rig plain;
    plain.clock.perCall = 20;
    for (int i = 0; i < 400; ++i) plain.loop.SimulationTick();
    EXPECT_EQ(plain.texts.panes[3], "Load= 50 %");
}

TEST(SimulationLoop, RecorderSeesEveryTickThatRanOnTheRunClock) {
    Rig rig;
    rig.loop.setHoldRealTime(true);
    std::vector<double> times;
    rig.loop.setRecorder([&](double t) { times.push_back(t); });
    rig.clock.now = 1000;
    rig.loop.SimulationTick();
    rig.clock.now += 2;  // too soon: no substep, no row
    rig.loop.SimulationTick();
    rig.loop.Reset();  // the run clock goes on
    rig.clock.now += 40;
    rig.loop.SimulationTick();
    ASSERT_EQ(times.size(), 2u);
    EXPECT_NEAR(times[0], 0.04, 1e-9);
    EXPECT_GT(times[1], times[0]);
    EXPECT_NEAR(times[1], rig.loop.runTime(), 1e-12);
}
