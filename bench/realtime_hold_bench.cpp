// The simulation loop against the wall clock with an artificial drawing cost after
// each tick, under a timer that fires as Qt's precise timer does (a late timeout
// is not queued: the next one is a full period after it). Prints, for each drawing
// cost, the simulated seconds per wall second with and without holding real time.
//
//   realtime_hold_bench [seconds per case, default 3]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "shell/simulation_loop.h"
#include "shell/tests/loop_fakes.h"

namespace {

using Clock = std::chrono::steady_clock;

struct SteadyMs : MillisecondClock {
    Clock::time_point start = Clock::now();
    int64_t nowMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    }
};

// Busy for `ms`, as drawing keeps the thread busy.
void Draw(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
    }
}

struct Result {
    double realTime;  // simulated / wall seconds
    double ticksPerSecond;
};

Result Run(bool hold, int drawMs, double seconds) {
    using namespace loop_fakes;
    FakeModel model;
    FakeController controller;
    SteadyMs clock;
    Texts texts;
    FakeView view;
    FakeViews views;
    CountingPlugins plugins;
    plugins.model = &model;
    FakeSound sound;
    SimulationLoop loop(LoopPorts{model, controller, clock, texts, texts, texts, view, views,
                                  plugins, sound, nullptr},
                        TimingSettings{});
    loop.setHoldRealTime(hold);
    const auto period = std::chrono::milliseconds(TimerPeriodMs(loop.timing()));
    const auto begin = Clock::now();
    const auto end = begin + std::chrono::duration<double>(seconds);
    auto next = begin + period;
    int ticks = 0;
    auto lastTick = begin;
    while (Clock::now() < end) {
        std::this_thread::sleep_until(next);
        // The simulated time after a tick stands for the wall time up to its start.
        lastTick = Clock::now();
        loop.SimulationTick();
        Draw(drawMs);
        ++ticks;
        next += period;
        if (next < Clock::now()) next = Clock::now() + period;
    }
    const double wall = std::chrono::duration<double>(lastTick - begin).count();
    return {loop.simTime() / wall, ticks / wall};
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    std::printf("timer 40 ms, 10 substeps of 4 ms a tick; %.1f s per case\n", seconds);
    std::printf("%-10s %-22s %-22s\n", "draw ms", "fixed steps: RT, tick/s", "held: RT, tick/s");
    for (int drawMs : {0, 20, 35, 60, 100, 150}) {
        const Result fixed = Run(false, drawMs, seconds);
        const Result held = Run(true, drawMs, seconds);
        std::printf("%-10d %6.3f  %6.1f         %6.3f  %6.1f\n", drawMs, fixed.realTime,
                    fixed.ticksPerSecond, held.realTime, held.ticksPerSecond);
    }
    return 0;
}
