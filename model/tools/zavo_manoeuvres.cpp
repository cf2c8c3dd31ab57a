// Runs the textbook manoeuvres on a vehicle and prints what it did, for the
// validation figures (scripts/validation_plots.py).
//   zavo-manoeuvres summary [DEF]        one "name value" line per figure
//   zavo-manoeuvres series NAME [DEF]    CSV of one manoeuvre over time
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testing/manoeuvres.h"

using namespace manoeuvre;

namespace {

// Builds one car from def to print its name, key parameters and stable step. It then runs each
// manoeuvre at fixed settings and prints one space-separated line per figure, led by a word naming
// the figure.
void PrintSummary(const std::string& def) {
    Car car(def);
    const VehicleParameters& p = car.p();
    std::printf("vehicle %s\n", p.vehicleName.c_str());
    std::printf("params %g %g %g %g %g %g %g %g\n", p.M, p.MT, p.ALENGTH, p.BLENGTH, p.CG_X, p.CA,
                p.MU0, p.GRAVITY);
    std::printf("stable_step %g\n", car.model().StableStep());
    // Steer for about 0.3 g by the neutral-steer geometry, at most 0.1 rad.
    const float wheelbase = p.ALENGTH - p.BLENGTH;
    for (float speed : {5.0f, 10.0f, 15.0f, 20.0f, 25.0f, 30.0f}) {
        // Steer from a = v² · steer / wheelbase set to 0.3 g. With ALENGTH 1.225, BLENGTH −1.225
        // and GRAVITY 9.81 the wheelbase is 2.45, so 20 m/s gives 0.3 · 9.81 · 2.45 / 400 ≈ 0.018
        // rad. At 5 m/s it gives ≈ 0.29 rad, which is capped to 0.1 below.
        float steer = 0.3f * p.GRAVITY * wheelbase / (speed * speed);
        if (steer > 0.1f) steer = 0.1f;
        const SteadyCircle c = RunSteadyCircle(def, speed, steer);
        std::printf("circle %g %g %g %g %g %g\n", speed, c.steer, c.forwardSpeed, c.yawRate,
                    c.lateralAcceleration, c.reportedLateral);
    }
    const StepSteer s = RunStepSteer(def, 20, 0.02f);
    std::printf("stepsteer 20 0.02 %g %g %g\n", s.speed, s.steadyYawRate, s.peakYawRate);
    const Braking b = RunBraking(def, 25, 1);
    std::printf("braking 25 1 %g\n", b.stoppingDistance);
    const Drop fall = RunDrop(def, 30, 1.2f);
    std::printf("freefall %g\n", fall.fallAcceleration);
    for (float h : {1.0f, 10.0f, 50.0f}) {
        const Drop d = RunDrop(def, h, 8);
        std::printf("drop %g %g %g %g %g %g %g\n", h, d.energyBefore, d.energyPeakAfter,
                    d.minNormalForce, d.maxTireDeflection, d.maxSpin, d.drift);
    }
    for (float h : {10.0f, 50.0f}) {
        const PlatformDrop d = RunPlatformDrop(def, h);
        std::printf("platform %g %g %g %g %g %g %g %g\n", h, d.energyBefore, d.energyPeakAfter,
                    d.lowestBelowRest, d.minNormalForce, d.maxTireDeflection, d.maxSpin,
                    d.sideways);
    }
    const HillStart hs = RunHillStart(def, 0.25f, 6);
    std::printf("hillstart 0.25 %g %g %g\n", hs.climbed, hs.rolledBack, hs.speed);
    for (float grade : {0.1f, 0.3f}) {
        const SlopeHold h = RunSlopeHold(def, grade, 60);
        std::printf("hold %g %g\n", grade, h.finalTravel);
    }
    const AcrossSlope a = RunAcrossSlope(def, 0.2f, 0.1f, 6);
    std::printf("across 0.2 0.1 %g\n", a.acceleration);
    // The same run at six step lengths from 0.001 to 0.1. The last column goes through %d, so
    // finite prints as a whole number.
    for (float dt : {0.001f, 0.004f, 0.01f, 0.02f, 0.05f, 0.1f}) {
        const StepSizeRun r = RunStepSize(def, dt, 20);
        std::printf("stepsize %g %g %g %g %d\n", dt, r.straight, r.weave, r.maxHeight, r.finite);
    }
}

// Prints one manoeuvre as CSV under a header row, with the settings the summary uses, except that
// the drop series runs with 6 as its last argument instead of 8. Returns 0, or 1 after a message
// on stderr when NAME is none of the five series below.
int PrintSeries(const std::string& name, const std::string& def) {
    if (name == "stepsteer") {
        const StepSteer s = RunStepSteer(def, 20, 0.02f);
        std::printf("time,yaw_rate\n");
        for (size_t i = 0; i < s.time.size(); ++i) std::printf("%g,%g\n", s.time[i], s.yawRate[i]);
    } else if (name == "braking") {
        const Braking b = RunBraking(def, 25, 1);
        std::printf("distance,speed\n");
        for (size_t i = 0; i < b.distance.size(); ++i)
            std::printf("%g,%g\n", b.distance[i], b.speed[i]);
    } else if (name == "drop") {
        std::printf("height,time,z,energy\n");
        for (float h : {1.0f, 10.0f, 50.0f}) {
            const Drop d = RunDrop(def, h, 6);
            // Only every fifth sample is printed. Energy is shown relative to energyBefore, so the
            // three heights share one scale.
            for (size_t i = 0; i < d.time.size(); i += 5)
                std::printf("%g,%g,%g,%g\n", h, d.time[i], d.z[i], d.energy[i] / d.energyBefore);
        }
    } else if (name == "hold") {
        std::printf("grade,time,travel\n");
        for (float grade : {0.1f, 0.3f}) {
            const SlopeHold h = RunSlopeHold(def, grade, 60);
            for (size_t i = 0; i < h.time.size(); ++i)
                std::printf("%g,%g,%g\n", grade, h.time[i], h.travel[i]);
        }
    } else if (name == "across") {
        const AcrossSlope a = RunAcrossSlope(def, 0.2f, 0.1f, 6);
        std::printf("time,slide\n");
        for (size_t i = 0; i < a.time.size(); ++i) std::printf("%g,%g\n", a.time[i], a.slide[i]);
    } else {
        std::fprintf(stderr, "zavo-manoeuvres: no series \"%s\"\n", name.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// The first argument picks the command: summary needs nothing more and series needs NAME. DEF is
// optional in both and is passed on as an empty string when absent. Any other form prints the
// usage and exits with 2, apart from the 1 that an unknown series name gives.
int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "summary") == 0) {
        PrintSummary(argc >= 3 ? argv[2] : "");
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "series") == 0)
        return PrintSeries(argv[2], argc >= 4 ? argv[3] : "");
    std::fprintf(stderr,
                 "usage: zavo-manoeuvres summary [DEF] | zavo-manoeuvres series NAME [DEF]\n");
    return 2;
}
