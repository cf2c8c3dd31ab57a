// The telemetry scope's costs: recording one row of every signal per tick, a
// run far past the full-rate rows, reading a time window back, and (with a
// display) painting the charts. Prints Google Benchmark's table.
#include <benchmark/benchmark.h>

#include <vector>

#include "model/vehicle_model.h"
#include "shell/scope_history.h"
#include "shell/scope_signals.h"

#ifdef ZAVO_SCOPE_BENCH_GUI
#include <QApplication>
#include <QImage>

#include "shell/gui/scope_plot.h"
#include "shell/gui/telemetry_window.h"
#endif

namespace {

VehicleModel& Model() {
    // Built once on first call and shared by every benchmark below.
    static VehicleModel* model = [] {
        auto* m = new VehicleModel;
        m->UseBuiltInParameters();
        m->PrepareModel();
        return m;
    }();
    return *model;
}

// Ten hours at a 40 ms tick with a moving value.
const ScopeRecorder& LongRun() {
    static ScopeRecorder* recorder = [] {
        auto* r = new ScopeRecorder;
        VehicleModel& m = Model();
        // 900000 ticks of 0.04 s make 36000 s, the ten hours.
        for (int tick = 1; tick <= 900000; ++tick) {
            // The forward velocity climbs from 0 to 19.98 over each 1000 ticks, then starts again.
            m.state().velocity(0, 0) = static_cast<float>(tick % 1000) / 50;
            r->record(tick * 0.04, m.stateTable());
        }
        return r;
    }();
    return *recorder;
}

void BM_RecordOneTick(benchmark::State& state) {
    ScopeRecorder recorder;
    double t = 0;
    // Time advances 0.04 s per iteration, so the recorder's figures below reflect as many rows as
    // the benchmark ran.
    for (auto _ : state) recorder.record(t += 0.04, Model().stateTable());
    state.counters["bytes"] = static_cast<double>(recorder.history().capacityBytes());
    state.counters["channels"] = recorder.history().channels();
    state.counters["full_rate_rows"] = static_cast<double>(recorder.history().recentCapacity());
    state.counters["thinned_rows"] = static_cast<double>(recorder.history().overviewCapacity());
}
BENCHMARK(BM_RecordOneTick);

void BM_CollectWindow(benchmark::State& state) {
    const ScopeHistory& h = LongRun().history();
    // The window spans 30 s, 600 s or 36000 s, the last covering the whole ten-hour run.
    const double span = static_cast<double>(state.range(0));
    const std::vector<int> channels = {0, 1, 2, 3, 4, 5, 6, 7};
    std::size_t rows = 0;
    for (auto _ : state) {
        // The window ends at the last recorded time.
        const auto r = h.collect(h.lastTime() - span, h.lastTime(), channels);
        rows = r.t.size();
        benchmark::DoNotOptimize(r.values.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["stride"] = static_cast<double>(h.overviewStride());
}
BENCHMARK(BM_CollectWindow)->Arg(30)->Arg(600)->Arg(36000);

#ifdef ZAVO_SCOPE_BENCH_GUI
void BM_PaintCharts(benchmark::State& state) {
    TelemetryWindow window(LongRun().history());
    window.resize(700, 900);
    window.setTimeWindow(static_cast<double>(state.range(0)));
    window.show();
    QImage image(window.plot()->size(), QImage::Format_ARGB32_Premultiplied);
    // Renders the chart widget into an image rather than the screen.
    for (auto _ : state) window.plot()->render(&image);
}
BENCHMARK(BM_PaintCharts)->Arg(30)->Arg(600)->Arg(0)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef ZAVO_SCOPE_BENCH_GUI
    // Offscreen only when no platform is set, so a run can still choose its own.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application must exist before any widget is made in the paint benchmark.
    QApplication app(argc, argv);
#endif
    // Reads and removes the benchmark's own flags from argv before running.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
