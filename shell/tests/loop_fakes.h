/*
 * Test doubles for each port SimulationLoop takes, plus a Rig that owns them and builds the loop
 * over them. Each fake records calls in plain public fields, such as counters, last arguments and
 * maps of texts, so a test can run a tick and then inspect what happened. FakeModel's step counter
 * is shared state: ownRollPitch indexes its scripts with it, and CountingPlugins reads it to note
 * at which substep plugins ran. The clock advances a fixed amount per read, which gives tests
 * exact control of elapsed time.
 */
#pragma once

// Fakes of the loop's model and platform, shared by the loop and run-log tests.
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/simulation_loop.h"

namespace loop_fakes {

// Records what the loop does to the model; roll and pitch follow a script per substep.
struct FakeModel : LoopModel {
    // One counter per model call; steps also serves as the 1-based number of the substep just
    // taken.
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
        // steps - 1 is the zero-based index of the latest substep; before any step it wraps to the
        // largest size_t, which fails the bounds checks below and gives 0.
        const size_t i = steps - 1;
        // Substeps past the end of a script read as 0, so a short script only shapes the first
        // substeps.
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

// Each read returns the current time and then adds perCall: with perCall = 5, reads give 0, 5, 10,
// and perCall = 0 freezes time.
struct FakeClock : MillisecondClock {
    int64_t now = 0;
    int64_t perCall = 0;
    int64_t nowMs() override {
        const int64_t t = now;
        now += perCall;
        return t;
    }
};

// One object serves as all three sinks, which is why Rig passes texts three times; each map keys a
// text by its id, and later writes replace earlier ones.
struct Texts : StatusPanes, StatsTextSink, PowertrainTextSink {
    std::map<int, std::string> panes, stats, maps;
    // -1 means showMarker has not been called.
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
    // Starts at -2 so a test can tell whether updateVehiclePose ran at all.
    int lastVehicle = -2;
    bool hasCar0() const override { return bound; }
    void readScale(int) override { ++scaleReads; }
    float frameRate() override { return 12.345f; }
    void updateVehiclePose(int v) override {
        ++poses;
        lastVehicle = v;
    }
    // Copies exactly four values, one per wheel; the count argument is ignored.
    void updateWheels(const float* s, int) override {
        for (int i = 0; i < 4; ++i) lastScaled[i] = s[i];
    }
};

struct CountingPlugins : PluginService {
    std::vector<int> atSubstep;  // substep numbers (1-based, whole run) of each exchange
    const FakeModel* model = nullptr;
    // Reads the model's step count at the moment of the exchange, so model must be set before the
    // first tick.
    void servePlugins() override { atSubstep.push_back(model->steps); }
};

struct FakeViews : ExtraViewHost {
    int created = 0;
    std::vector<std::array<int, 5>> placed;
    std::string loaded;
    FakeView ready;
    // Hands out slots 0 to kSlots - 1 in order and then -1, so tests can fill every slot and see
    // the next request refused.
    int createView() override { return created < kSlots ? created++ : -1; }
    void placeView(int slot, int l, int t, int r, int b) override {
        placed.push_back({slot, l, t, r, b});
    }
    void loadWorldInAll(const std::string& path) override { loaded = path; }
    // Only slot 3 reports a ready view, so a test can see the loop drive that one extra view and
    // pass over the rest.
    SceneView* readyView(int slot) override { return slot == 3 ? &ready : nullptr; }
};

struct FakeSound : EngineSoundLink {
    bool on = false;
    std::vector<int> sent;
    bool connected() const override { return on; }
    void sendPosition(int p) override { sent.push_back(p); }
};

// The fakes are declared before loop, so they are built before it takes references to them and
// destroyed after it.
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
                             // The map is read at call time, so a test may store saved rectangles
                             // after the Rig is built; an index with none gives nullopt.
                             auto it = savedRects.find(i);
                             if (it == savedRects.end()) return std::nullopt;
                             return it->second;
                         }},
               timing) {
        // Must be set before the first tick, since servePlugins reads the model's step count.
        plugins.model = &model;
    }
};

}  // namespace loop_fakes
