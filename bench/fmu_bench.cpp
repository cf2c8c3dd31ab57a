// zavo.fmu through the FMI host: the cost of doStep per physics step (one
// substep per doStep, and ten per doStep at the default communication step),
// next to the model's own StepDynamics on the same demo world with the same
// inputs; and the time to load the archive and to instantiate and initialise
// an instance (the world read included).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "fmu_host.h"
#include "model/vehicle_model.h"

namespace {

constexpr double kDt = 0.004;  // the FMU's default dt
constexpr float kSteer = 0.1f, kThrottle = 0.3f;

std::unique_ptr<fmu::LoadedFmu> Load(benchmark::State& state) {
    std::string error;
    auto fmu = fmu::LoadedFmu::Load(ZAVO_FMU, error);
    if (!fmu) state.SkipWithError(error.c_str());
    return fmu;
}

std::unique_ptr<fmu::Instance> Started(benchmark::State& state, const fmu::LoadedFmu& fmu) {
    auto in = std::make_unique<fmu::Instance>(fmu, "bench");
    if (!in->Instantiate() || !in->EnterInitialization(0) || !in->SetReal("steering", kSteer) ||
        !in->SetReal("throttle", kThrottle) || !in->ExitInitialization()) {
        state.SkipWithError(in->lastError().c_str());
        return nullptr;
    }
    return in;
}

void DoSteps(benchmark::State& state, int substeps) {
    auto fmu = Load(state);
    if (!fmu) return;
    auto in = Started(state, *fmu);
    if (!in) return;
    const double h = substeps * kDt;
    double t = 0;
    for (int i = 0; i < 500 / substeps; ++i, t += h) in->DoStep(t, h);  // under way first
    for (auto _ : state) {
        if (!in->DoStep(t, h)) {
            state.SkipWithError(in->lastError().c_str());
            return;
        }
        t += h;
    }
    state.counters["physics_step_ns"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * substeps * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FmuDoStepOneSubstep(benchmark::State& state) {
    DoSteps(state, 1);
}
BENCHMARK(BM_FmuDoStepOneSubstep);

void BM_FmuDoStepTenSubsteps(benchmark::State& state) {
    DoSteps(state, 10);
}
BENCHMARK(BM_FmuDoStepTenSubsteps);

// The model's StepDynamics on the demo world, as model_step_bench measures it.
void BM_StepDynamicsDemoWorld(benchmark::State& state) {
    VehicleModel model;
    model.UseBuiltInParameters();
    model.ReadVehicleFile(ZAVO_DATA_DIR "/vehicles/default.def");
    model.PrepareModel();
    StartPose pose;
    model.ReadScenery(ZAVO_DATA_DIR "/demo/demo.wrl", pose);
    model.PlaceVehicle(pose);
    int reverse = 0;
    for (int i = 0; i < 500; ++i) model.StepDynamics(kDt, kSteer, -kThrottle, &reverse);
    for (auto _ : state) {
        model.StepDynamics(kDt, kSteer, -kThrottle, &reverse);
        benchmark::DoNotOptimize(model.state().position);
    }
    state.counters["physics_step_ns"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepDynamicsDemoWorld);

// Unpack, read the description, load the binary.
void BM_FmuLoad(benchmark::State& state) {
    for (auto _ : state) {
        auto fmu = Load(state);
        benchmark::DoNotOptimize(fmu.get());
    }
}
BENCHMARK(BM_FmuLoad)->Unit(benchmark::kMillisecond);

// fmi2Instantiate to the end of initialisation (the world and vehicle read).
void BM_FmuInstantiate(benchmark::State& state) {
    auto fmu = Load(state);
    if (!fmu) return;
    for (auto _ : state) {
        auto in = Started(state, *fmu);
        benchmark::DoNotOptimize(in.get());
    }
}
BENCHMARK(BM_FmuInstantiate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
