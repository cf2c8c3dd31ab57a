// Cost of one StepDynamics (four ground queries included) and the real-time
// factor at dt = 0.004 s, on a flat 2-triangle world and on a 300 x 300 grid
// world of about 180,000 triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "model/vehicle_model.h"

namespace {

constexpr float kDt = 0.004f;

void FlatWorld(GroundStore& g) {
    const float l = 5000;
    g.vertices = {{-l, -l, 0}, {l, -l, 0}, {l, l, 0}, {-l, l, 0}};
    g.triangles = {{0, 1, 2}, {0, 2, 3}};
    g.BuildIndex();
}

// n x n heights 1 m apart around the origin, gently rolling, two upward
// triangles per cell.
void GridWorld(GroundStore& g, int n) {
    g.Clear();
    const float half = (n - 1) * 0.5f;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float u = i - half, w = j - half;
            g.vertices.push_back({u, w, 0.3f * std::sin(u * 0.05f) * std::cos(w * 0.07f)});
        }
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const int32_t a = j * n + i, b = a + 1, c = a + n + 1, d = a + n;
            g.triangles.push_back({a, b, c});
            g.triangles.push_back({a, c, d});
        }
    g.BuildIndex();
}

std::unique_ptr<VehicleModel> DrivingModel(void (*world)(GroundStore&)) {
    auto model = std::make_unique<VehicleModel>();
    model->UseBuiltInParameters();
    model->PrepareModel();
    world(model->ground());
    model->PlaceVehicle({});
    for (int i = 0; i < 500; ++i) model->StepDynamics(kDt, 0, 0, nullptr);
    return model;
}

void RunSteps(benchmark::State& state, VehicleModel& model) {
    int reverse = 0;
    for (auto _ : state) {
        // A slow circle keeps the vehicle on the ground of the grid world.
        model.StepDynamics(kDt, 0.3f, -0.3f, &reverse);
        benchmark::DoNotOptimize(model.state().position);
    }
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kDt, benchmark::Counter::kIsRate);
    state.counters["triangles"] = static_cast<double>(model.ground().triangles.size());
}

void BM_StepDynamicsFlatWorld(benchmark::State& state) {
    auto model = DrivingModel(FlatWorld);
    RunSteps(state, *model);
}
BENCHMARK(BM_StepDynamicsFlatWorld);

void BM_StepDynamicsGridWorld300(benchmark::State& state) {
    auto model = DrivingModel([](GroundStore& g) { GridWorld(g, 300); });
    RunSteps(state, *model);
}
BENCHMARK(BM_StepDynamicsGridWorld300);

// The matrix work alone: the step on a world without triangles.
void BM_StepDynamicsNoGround(benchmark::State& state) {
    auto model = DrivingModel([](GroundStore& g) { g.Clear(); });
    RunSteps(state, *model);
}
BENCHMARK(BM_StepDynamicsNoGround);

}  // namespace

BENCHMARK_MAIN();
