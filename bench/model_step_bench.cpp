// Cost of one StepDynamics (four ground queries included) and the real-time
// factor at dt = 0.004 s, on a flat 2-triangle world and on a 300 x 300 grid
// terrain world of about 180,000 triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "ground/scenery_reader.h"
#include "ground/testing/grid_world.h"
#include "model/vehicle_model.h"

namespace {

constexpr float kDt = 0.004f;

void FlatWorld(GroundStore& g) {
    const float l = 5000;
    g.vertices = {{-l, -l, 0}, {l, -l, 0}, {l, l, 0}, {-l, l, 0}};
    g.triangles = {{0, 1, 2}, {0, 2, 3}};
    g.BuildIndex();
}

// The ground developer's generated terrain: 300 x 300 points over 1000 m with
// hills (178,802 triangles), read by the scenery reader as a world file is.
void GridWorld300(GroundStore& g) {
    ReadSceneryGroundText(g, GridWorldText(GridWorldOptions{}));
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
    auto model = DrivingModel(GridWorld300);
    RunSteps(state, *model);
}
BENCHMARK(BM_StepDynamicsGridWorld300);

}  // namespace

BENCHMARK_MAIN();
