#include "shell/simulation_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

// Records what the loop does to the model; roll and pitch follow a script per substep.
struct FakeModel : LoopModel {
    int steps = 0, placements = 0, logRows = 0, roadUpdates = 0;
    std::vector<float> rollScript, pitchScript;
    float timeCopy = -1;
    float scale = 1;
    float lastSteer = 0, lastPedal = 0;
    int* reversePtr = nullptr;
    TickReadout values;

    void stepDynamics(float, float steer, float pedal, int* reverse) override {
        ++steps;
        lastSteer = steer;
        lastPedal = pedal;
        reversePtr = reverse;
    }
    void placeVehicle() override { ++placements; }
    void ownRollPitch(float& roll, float& pitch) const override {
        const size_t i = steps - 1;
        roll = i < rollScript.size() ? rollScript[i] : 0;
        pitch = i < pitchScript.size() ? pitchScript[i] : 0;
    }
    void setTimeCopy(float t) override { timeCopy = t; }
    void writeLogRow() override { ++logRows; }
    void updateRoadMeasures() override { ++roadUpdates; }
    float geometryScale() const override { return scale; }
    TickReadout readout() const override { return values; }
};

struct FakeController : ControllerReader {
    ControllerState next;
    void read(ControllerState& s) override { s = next; }
};

struct FakeClock : MillisecondClock {
    int64_t now = 0;
    int64_t perCall = 0;
    int64_t nowMs() override {
        const int64_t t = now;
        now += perCall;
        return t;
    }
};

struct Texts : StatusPanes, StatsTextSink, PowertrainTextSink {
    std::map<int, std::string> panes, stats, maps;
    int markerThrottle = -1, markerSpeed = -1;
    void setPaneText(int pane, const std::string& t) override { panes[pane] = t; }
    void setStatsText(int id, const std::string& t) override { stats[id] = t; }
    void setMapsText(int id, const std::string& t) override { maps[id] = t; }
    void showMarker(int throttle, int speed) override {
        markerThrottle = throttle;
        markerSpeed = speed;
    }
};

struct FakeView : SceneView {
    bool bound = true;
    int scaleReads = 0, poses = 0;
    float lastScaled[4] = {};
    int lastVehicle = -2;
    bool hasCar0() const override { return bound; }
    void readScale(int) override { ++scaleReads; }
    float frameRate() override { return 12.345f; }
    void updateVehiclePose(const float*, const float*, int v) override {
        ++poses;
        lastVehicle = v;
    }
    void updateWheels(const float* s, const float*, const float*, int) override {
        for (int i = 0; i < 4; ++i) lastScaled[i] = s[i];
    }
};

struct CountingPlugins : PluginService {
    std::vector<int> atSubstep;  // substep numbers (1-based, whole run) of each exchange
    const FakeModel* model = nullptr;
    void servePlugins() override { atSubstep.push_back(model->steps); }
};

struct FakeViews : ExtraViewHost {
    int created = 0;
    std::vector<std::array<int, 5>> placed;
    std::string loaded;
    FakeView ready;
    int createView() override { return created < kSlots ? created++ : -1; }
    void placeView(int slot, int l, int t, int r, int b) override {
        placed.push_back({slot, l, t, r, b});
    }
    void loadWorldInAll(const std::string& path) override { loaded = path; }
    SceneView* readyView(int slot) override { return slot == 3 ? &ready : nullptr; }
};

struct FakeSound : EngineSoundLink {
    bool on = false;
    std::vector<int> sent;
    bool connected() const override { return on; }
    void sendPosition(int p) override { sent.push_back(p); }
};

struct Rig {
    FakeModel model;
    FakeController controller;
    FakeClock clock;
    Texts texts;
    FakeView view;
    FakeViews views;
    CountingPlugins plugins;
    FakeSound sound;
    std::map<int, WindowRect> savedRects;
    SimulationLoop loop;

    explicit Rig(TimingSettings timing = {})
        : loop(LoopPorts{model, controller, clock, texts, texts, texts, view, views, plugins, sound,
                         [this](int i) -> std::optional<WindowRect> {
                             auto it = savedRects.find(i);
                             if (it == savedRects.end()) return std::nullopt;
                             return it->second;
                         }},
               timing) {
        plugins.model = &model;
    }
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
                          Case{2.0f, 2.0f, true}}) {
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
    EXPECT_EQ(rig.texts.stats[StatsTextSink::kHeading], "57.55");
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
