// zavo.core: the vehicle model, its ground and road course in-process.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <dlfcn.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "batch.h"
#include "headless_run.h"
#include "lane_task.h"
#include "model/state_index.h"
#include "shell/data_paths.h"

namespace py = pybind11;

namespace {

using FloatRows = py::array_t<float, py::array::c_style | py::array::forcecast>;
using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Flags = py::array_t<bool, py::array::c_style | py::array::forcecast>;

// Half size for the flat ground under a Road world: a square 10 km on a side, centred on the
// origin.
constexpr float kFlatHalfSize = 5000;

#ifndef ZAVO_CORE_DATA_REL
// Path from the module's own folder to its data, used when the build does not define one.
#define ZAVO_CORE_DATA_REL "../../../../share/zavo"
#endif

// The data installed beside this module (an installed package, wherever its
// prefix is), else the programs' own choice.
std::string DataFolder() {
    // Worked out once and then reused. dladdr names the shared object that holds DataFolder. Its
    // folder plus the relative path is taken only when that holds a vehicles folder; otherwise
    // ZavoHome decides. The error_code overloads keep filesystem failures from throwing here.
    static const std::string folder = [] {
        namespace fs = std::filesystem;
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&DataFolder), &info) != 0 && info.dli_fname) {
            std::error_code ec;
            const fs::path here = fs::absolute(info.dli_fname, ec).parent_path();
            const fs::path data = (here / ZAVO_CORE_DATA_REL).lexically_normal();
            if (fs::is_directory(data / "vehicles", ec)) return data.string();
        }
        return ZavoHome();
    }();
    return folder;
}

// The vehicle used when vehicle is None.
std::string DefaultVehicle() {
    return (std::filesystem::path(DataFolder()) / "vehicles/default.def").string();
}

// The world used when world is None.
std::string DemoWorld() {
    return (std::filesystem::path(DataFolder()) / "demo/demo.wrl").string();
}

// Accepts a str or any path-like object through os.fspath.
std::string PathText(const py::object& path) {
    return py::str(py::module_::import("os").attr("fspath")(path));
}

// The world (a path, a Road, or None for the demo world) and the vehicle.
struct WorldChoice {
    CarWorld world;
    std::optional<Road> road;
};

// A Road gives a flat world carrying that road's course and start pose. Anything else is a world
// file path, or the demo world when it is None. A None vehicle means the default vehicle.
WorldChoice ChooseWorld(const py::object& world, const py::object& vehicle) {
    const std::string vehiclePath = vehicle.is_none() ? DefaultVehicle() : PathText(vehicle);
    WorldChoice c;
    if (py::isinstance<Road>(world)) {
        c.road = world.cast<Road>();
        c.world = FlatCarWorld(vehiclePath, kFlatHalfSize);
        c.world.road = c.road->course;
        c.world.start = c.road->start;
    } else {
        c.world = LoadCarWorld(world.is_none() ? DemoWorld() : PathText(world), vehiclePath);
    }
    return c;
}

// With a Road, each car is also given the Road itself through SetRoad, because the world holds
// only the course and the start pose.
std::unique_ptr<CarBatch> MakeBatch(const py::object& world, const py::object& vehicle, int n,
                                    double dt, int subplug) {
    WorldChoice c = ChooseWorld(world, vehicle);
    auto batch = std::make_unique<CarBatch>(c.world, n, dt, subplug);
    if (c.road)
        for (int i = 0; i < n; ++i) batch->SetRoad(i, *c.road);
    return batch;
}

// Expects exactly three finite numbers, x, y and yaw, which are narrowed to float.
StartPose PoseFrom(const py::object& pose) {
    const auto v = pose.cast<std::vector<double>>();
    if (v.size() != 3 || !std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
        throw py::value_error("a pose is (x, y, yaw): three finite numbers");
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

py::tuple PoseTuple(const StartPose& p) {
    return py::make_tuple(p.x, p.y, p.yaw);
}

// None means the batch's subplug. Zero is allowed.
int Substeps(const CarBatch& b, const py::object& substeps) {
    const int n = substeps.is_none() ? b.subplug() : substeps.cast<int>();
    if (n < 0) throw py::value_error("substeps must not be negative");
    return n;
}

// forcecast lets a Python list of numbers through. Each row holds k offsets, k headings and then
// the distance left, so three distances give 7 columns.
py::array_t<float> Ahead(CarBatch& b, const py::object& distances) {
    const Doubles d = Doubles::ensure(distances);
    if (!d || d.ndim() != 1) throw py::value_error("distances: a list of metres");
    const int k = static_cast<int>(d.shape(0));
    py::array_t<float> out(
        {static_cast<py::ssize_t>(b.size()), static_cast<py::ssize_t>(2 * k + 1)});
    b.Ahead(d.data(), k, out.mutable_data());
    return out;
}

// The road ahead of a pose on a road, as Batch.ahead sees it from a car.
py::array_t<float> RoadAheadOf(const Road& r, double x, double y, double yaw,
                               const py::object& distances) {
    const Doubles d = Doubles::ensure(distances);
    if (!d || d.ndim() != 1) throw py::value_error("distances: a list of metres");
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(yaw))
        throw py::value_error("a pose is (x, y, yaw): three finite numbers");
    const int k = static_cast<int>(d.shape(0));
    py::array_t<float> out(static_cast<py::ssize_t>(2 * k + 1));
    int hint = -1;
    float* o = out.mutable_data();
    o[2 * k] = static_cast<float>(RoadAhead(*r.centre, x, y, yaw, d.data(), k, hint, o));
    return out;
}

// Reads state `number` of a car (a float, or three for a vector state).
py::object ReadState(Car& car, int number) {
    VehicleModel& m = car.model();
    // Numbers at or above kVectorBase name vector states, which take three floats; those below
    // name scalar states.
    if (number >= state_index::kVectorBase) {
        float v[3];
        if (!m.ReadVectorState(number, v))
            throw py::key_error("the model has no vector state " + std::to_string(number));
        return py::make_tuple(v[0], v[1], v[2]);
    }
    float v = 0;
    if (!m.ReadScalarState(number, v))
        throw py::key_error("the model has no state " + std::to_string(number));
    return py::float_(v);
}

void WriteState(Car& car, int number, const py::object& value) {
    VehicleModel& m = car.model();
    bool ok;
    if (number >= state_index::kVectorBase) {
        // A vector state takes exactly three numbers. The model's Write call reports an unknown
        // number, which becomes KeyError.
        const auto v = value.cast<std::vector<float>>();
        if (v.size() != 3) throw py::value_error("a vector state takes three numbers");
        ok = m.WriteVectorState(number, v.data());
    } else {
        ok = m.WriteScalarState(number, value.cast<float>());
    }
    if (!ok) throw py::key_error("the model has no state " + std::to_string(number));
}

// Returns the task so that a call can chain on it after the index check.
LaneTask& CheckedCar(LaneTask& t, int i) {
    if (i < 0 || i >= t.size()) throw py::index_error("no such car");
    return t;
}

// One observation row of width() floats, for car i.
py::array_t<float> LaneRow(LaneTask& t, int i) {
    py::array_t<float> out(static_cast<py::ssize_t>(t.width()));
    t.Observe(i, out.mutable_data());
    return out;
}

// One car: a batch of one.
struct Model {
    std::unique_ptr<CarBatch> batch;
    Car& car() { return batch->car(0); }
};

}  // namespace

PYBIND11_MODULE(core, m) {
    m.doc() =
        "The vehicle model, its ground and road course in-process: the simulator's own "
        "physics substep by substep, without a simulator process.";

    // MissingFileError becomes FileNotFoundError and RefusedDefinitionError becomes ValueError.
    // Exceptions that match neither leave this translator and go to pybind11's other translators.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const MissingFileError& e) {
            PyErr_SetString(PyExc_FileNotFoundError, e.what());
        } catch (const RefusedDefinitionError& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });

    // COLUMNS holds the names in ObservationColumn order, matching each observe row.
    py::list names;
    for (const char* name : kObservationNames) names.append(name);
    m.attr("COLUMNS") = py::tuple(names);
    // Equals the LaneTaskSettings default maxSteer: the radians of LaneKeeping's steer action 1.
    m.attr("MAX_STEER") = 0.6545;

    py::class_<Road>(m, "Road", "A road course with its start pose and centre line.")
        .def_property_readonly("seed", [](const Road& r) { return r.seed; })
        .def_property_readonly("width", [](const Road& r) { return r.width; })
        .def_property_readonly(
            "start", [](const Road& r) { return PoseTuple(r.start); }, "(x, y, yaw) of the start")
        .def_property_readonly("closed", [](const Road& r) { return r.centre->closed; })
        .def_property_readonly(
            "length", [](const Road& r) { return r.centre->length; }, "metres of centre line")
        .def_property_readonly(
            "points",
            [](const Road& r) {
                // Count() points, each with x, y and z.
                const size_t n = r.course.Count();
                py::array_t<float> out({static_cast<py::ssize_t>(n), py::ssize_t{3}});
                auto o = out.mutable_unchecked<2>();
                for (size_t i = 0; i < n; ++i) {
                    o(i, 0) = r.course.x[i];
                    o(i, 1) = r.course.y[i];
                    o(i, 2) = r.course.z[i];
                }
                return out;
            },
            "the cross-sections' ends (x, y, z), right edge first in each pair")
        .def_property_readonly(
            "centre",
            [](const Road& r) {
                const size_t n = r.centre->x.size();
                py::array_t<double> out({static_cast<py::ssize_t>(n), py::ssize_t{2}});
                auto o = out.mutable_unchecked<2>();
                for (size_t i = 0; i < n; ++i) {
                    o(i, 0) = r.centre->x[i];
                    o(i, 1) = r.centre->y[i];
                }
                return out;
            },
            "the centre line (x, y)")
        .def(
            "pose_beside",
            [](const Road& r, double lateral, const py::object& pose) {
                // Without a pose, the road's start pose is the reference.
                return PoseTuple(PoseBeside(r, pose.is_none() ? r.start : PoseFrom(pose), lateral));
            },
            py::arg("lateral"), py::arg("pose") = py::none(),
            "The pose lateral metres left of the centre line next to pose (default: the "
            "start), along the road.")
        .def("ahead", &RoadAheadOf, py::arg("x"), py::arg("y"), py::arg("yaw"),
             py::arg("distances"),
             "The road ahead of a car at (x, y) with yaw, as Batch.ahead gives it for a car.");
    m.attr("DATA_FOLDER") = DataFolder();

    m.def(
        "random_road",
        [](uint64_t seed, double min_length, double max_length, double min_width, double max_width,
           double max_curvature, double straight_share) {
            static RoadMaker maker;  // its scene document is reused; the GIL guards it
            const RandomRoadRanges r{.minLength = min_length,
                                     .maxLength = max_length,
                                     .minWidth = min_width,
                                     .maxWidth = max_width,
                                     .maxCurvature = max_curvature,
                                     .straightShare = straight_share};
            // The ranges are checked before the maker runs. For example, min_length 5 or max_width
            // 100 raises ValueError.
            if (!(min_length >= 10 && max_length >= min_length && max_length <= 19000) ||
                !(min_width > 0 && max_width >= min_width && max_width < 100) ||
                !(max_curvature >= 0 && max_curvature <= 1) ||
                !(straight_share >= 0 && straight_share <= 1))
                throw py::value_error(
                    "random_road: lengths 10..19000 m, widths above 0 and below 100 m, "
                    "curvature 0..1 per metre, straight_share 0..1, each minimum not above its "
                    "maximum");
            return maker.Make(seed, r);
        },
        py::arg("seed"), py::arg("min_length") = RandomRoadRanges{}.minLength,
        py::arg("max_length") = RandomRoadRanges{}.maxLength,
        py::arg("min_width") = RandomRoadRanges{}.minWidth,
        py::arg("max_width") = RandomRoadRanges{}.maxWidth,
        py::arg("max_curvature") = RandomRoadRanges{}.maxCurvature,
        py::arg("straight_share") = RandomRoadRanges{}.straightShare,
        "A road drawn from the seed: length, width and bends within the ranges given, its "
        "edges made by the scene generator's road geometry.");

    py::class_<CarBatch>(m, "Batch",
                         "n cars on one world, stepped together in C++ (the GIL released).")
        .def(py::init(&MakeBatch), py::arg("world") = py::none(), py::arg("vehicle") = py::none(),
             py::arg("n") = 1, py::arg("dt") = 0.004, py::arg("subplug") = 10)
        .def_property_readonly("n", &CarBatch::size)
        .def_property_readonly("dt", &CarBatch::dt)
        .def_property_readonly("subplug", &CarBatch::subplug)
        .def(
            "step",
            [](CarBatch& b, const py::object& actions, const py::object& substeps,
               const py::object& reverse) {
                // forcecast converts lists or float64 arrays to contiguous float32. The shape must
                // be n rows of two.
                const FloatRows a = FloatRows::ensure(actions);
                const py::ssize_t n = b.size();
                if (!a || a.ndim() != 2 || a.shape(0) != n || a.shape(1) != 2)
                    throw py::value_error("actions: an array of n rows (steer radians, pedal)");
                Flags r;
                if (!reverse.is_none()) {
                    r = Flags::ensure(reverse);
                    if (!r || r.ndim() != 1 || r.shape(0) != n)
                        throw py::value_error("reverse: n flags");
                }
                const int k = Substeps(b, substeps);
                py::array_t<bool> placed(n);
                const float* ap = a.data();
                // Checked while the GIL is held, because raising a Python error needs it.
                for (py::ssize_t i = 0; i < 2 * n; ++i)
                    if (!std::isfinite(ap[i]))
                        throw py::value_error("actions must be finite; row " +
                                              std::to_string(i / 2) + " is not");
                // Null when reverse is not given.
                const bool* rp = reverse.is_none() ? nullptr : r.data();
                bool* pp = placed.mutable_data();
                {
                    // From here on no Python object is touched. The arrays a, r and placed stay
                    // alive as locals until the block ends.
                    py::gil_scoped_release free;
                    b.Step(ap, rp, k, pp);
                }
                return placed;
            },
            py::arg("actions"), py::arg("substeps") = py::none(), py::arg("reverse") = py::none(),
            "Steps every car substeps times (default subplug) with its row of actions "
            "(steering command in radians, + left; pedal -1..1, negative throttle, positive "
            "brake). Returns which cars overturned and were put back at their start pose.")
        .def(
            "observe",
            [](CarBatch& b) {
                // n rows of kObsColumns floats, filled in one call.
                py::array_t<float> out(
                    {static_cast<py::ssize_t>(b.size()), static_cast<py::ssize_t>(kObsColumns)});
                b.Observe(out.mutable_data());
                return out;
            },
            "An array of n rows of COLUMNS.")
        .def("ahead", &Ahead, py::arg("distances"),
             "The road ahead of each car at the distances (m): n rows of the centre line's "
             "lateral offsets (m, + left), its headings against the car's yaw (rad), and the "
             "distance left to the road's end (inf on a closed road).")
        .def(
            "reset",
            [](CarBatch& b, int i, const py::object& pose) {
                // Index checks happen in Python-facing code because CarBatch is reached with the
                // raw index.
                if (i < 0 || i >= b.size()) throw py::index_error("no such car");
                if (pose.is_none())
                    b.Reset(i);
                else
                    b.Reset(i, PoseFrom(pose));
            },
            py::arg("i"), py::arg("pose") = py::none(),
            "Car i as it was set up, placed at its start pose or at pose (x, y, yaw).")
        .def(
            "set_road",
            [](CarBatch& b, int i, const Road& road) {
                if (i < 0 || i >= b.size()) throw py::index_error("no such car");
                b.SetRoad(i, road);
            },
            py::arg("i"), py::arg("road"),
            "Gives car i a road course and its start pose; the car stays where it is.")
        .def(
            "road",
            [](CarBatch& b, int i) {
                if (i < 0 || i >= b.size()) throw py::index_error("no such car");
                return b.road(i);
            },
            py::arg("i"));

    py::class_<LaneTask>(m, "LaneKeeping",
                         "Lane keeping on n cars: observations, rewards and ends of episodes "
                         "computed in C++ (the GIL released while stepping).")
        .def(py::init([](const py::object& world, const py::object& vehicle, int n, double dt,
                         int subplug, double target_speed, double lane, double half_lane,
                         double road_half_width, int max_steps, double end_margin,
                         std::vector<double> preview, double lane_weight, double speed_weight,
                         double heading_weight, double steer_rate_weight) {
                 // maxSteer is not exposed, so it keeps its default of 0.6545 rad.
                 LaneTaskSettings s;
                 s.targetSpeed = target_speed;
                 s.lane = lane;
                 s.halfLane = half_lane;
                 s.roadHalfWidth = road_half_width;
                 s.maxSteps = max_steps;
                 s.endMargin = end_margin;
                 s.preview = std::move(preview);
                 s.laneWeight = lane_weight;
                 s.speedWeight = speed_weight;
                 s.headingWeight = heading_weight;
                 s.steerRateWeight = steer_rate_weight;
                 return std::make_unique<LaneTask>(MakeBatch(world, vehicle, n, dt, subplug), s);
             }),
             py::arg("world") = py::none(), py::arg("vehicle") = py::none(), py::arg("n") = 1,
             py::arg("dt") = 0.004, py::arg("subplug") = 10, py::arg("target_speed") = 10.0,
             py::arg("lane") = -1.75, py::arg("half_lane") = 1.75, py::arg("road_half_width") = 0.0,
             py::arg("max_steps") = 2000, py::arg("end_margin") = 5.0,
             py::arg("preview") = std::vector<double>{}, py::arg("lane_weight") = 1.0,
             py::arg("speed_weight") = 1.0, py::arg("heading_weight") = 0.0,
             py::arg("steer_rate_weight") = 0.1)
        .def_property_readonly("n", &LaneTask::size)
        .def_property_readonly("width", &LaneTask::width, "numbers in an observation")
        .def_property_readonly(
            "bounds",
            [](const LaneTask& t) {
                py::array_t<float> low(t.width()), high(t.width());
                t.Bounds(low.mutable_data(), high.mutable_data());
                return py::make_tuple(low, high);
            },
            "(low, high): every observation is clipped to them")
        .def(
            "step",
            [](LaneTask& t, const py::object& actions, const py::object& hold) {
                const FloatRows a = FloatRows::ensure(actions);
                const py::ssize_t n = t.size();
                if (!a || a.ndim() != 2 || a.shape(0) != n || a.shape(1) != 2)
                    throw py::value_error("actions: an array of n rows (steer, accelerator)");
                const float* ap = a.data();
                // Actions are checked before the GIL is released. Values outside -1..1 are clipped
                // by LaneTask::Step and do not raise.
                for (py::ssize_t i = 0; i < 2 * n; ++i)
                    if (!std::isfinite(ap[i]))
                        throw py::value_error("actions must be finite; row " +
                                              std::to_string(i / 2) + " is not");
                Flags h;
                if (!hold.is_none()) {
                    h = Flags::ensure(hold);
                    if (!h || h.ndim() != 1 || h.shape(0) != n)
                        throw py::value_error("hold: n flags");
                }
                // Outputs are allocated with the GIL held, and only their raw pointers are used
                // once it is released.
                py::array_t<float> obs({n, static_cast<py::ssize_t>(t.width())});
                py::array_t<float> reward(n);
                py::array_t<uint8_t> ends(n);
                py::array_t<bool> terminated(n), truncated(n);
                const bool* hp = hold.is_none() ? nullptr : h.data();
                float* op = obs.mutable_data();
                float* rp = reward.mutable_data();
                uint8_t* ep = ends.mutable_data();
                bool* tp = terminated.mutable_data();
                bool* up = truncated.mutable_data();
                {
                    py::gil_scoped_release free;
                    t.Step(ap, hp, op, rp, ep);
                    // Off-road or overturned means terminated; any other end bit means truncated.
                    // For example, ends 9 (off road and time up) is terminated, not truncated, and
                    // ends 4 is truncated.
                    for (py::ssize_t i = 0; i < n; ++i) {
                        tp[i] = (ep[i] & (kOffRoad | kOverturned)) != 0;
                        up[i] = ep[i] != 0 && !tp[i];
                    }
                }
                return py::make_tuple(obs, reward, terminated, truncated, ends);
            },
            py::arg("actions"), py::arg("hold") = py::none(),
            "One step of every car not held: (observations, rewards, terminated, truncated, "
            "ends), ends the END_* bits of each car (0 while its episode goes on): off the "
            "road or overturned terminate an episode, max_steps or the road's end truncate it.")
        .def(
            "step_one",
            [](LaneTask& t, float steer, float accel) {
                // Only for a batch of one. It returns scalars instead of arrays, with no hold.
                if (t.size() != 1) throw py::value_error("step_one is for a single car");
                if (!std::isfinite(steer) || !std::isfinite(accel))
                    throw py::value_error("steer and accelerator must be finite");
                py::array_t<float> obs(static_cast<py::ssize_t>(t.width()));
                const float a[2] = {steer, accel};
                float reward;
                uint8_t end;
                float* op = obs.mutable_data();
                {
                    py::gil_scoped_release free;
                    t.Step(a, nullptr, op, &reward, &end);
                }
                return py::make_tuple(obs, reward, end);
            },
            py::arg("steer"), py::arg("accelerator"),
            "step for a single car: (observation, reward, end)")
        .def(
            "reset",
            [](LaneTask& t, int i, const py::object& road) {
                // The index check comes first, so neither Reset nor LaneRow sees a bad index.
                CheckedCar(t, i);
                if (road.is_none())
                    t.Reset(i);
                else
                    t.Reset(i, road.cast<const Road&>());
                return LaneRow(t, i);
            },
            py::arg("i"), py::arg("road") = py::none(),
            "Car i back at its start pose (of road, when given); its observation.")
        .def(
            "observe", [](LaneTask& t, int i) { return LaneRow(CheckedCar(t, i), i); },
            py::arg("i"))
        .def(
            "states",
            [](LaneTask& t) {
                py::array_t<float> out(
                    {static_cast<py::ssize_t>(t.size()), static_cast<py::ssize_t>(kObsColumns)});
                t.batch().Observe(out.mutable_data());
                return out;
            },
            "n rows of COLUMNS")
        .def(
            "road", [](LaneTask& t, int i) { return CheckedCar(t, i).batch().road(i); },
            py::arg("i"))
        .def(
            "steps", [](LaneTask& t, int i) { return CheckedCar(t, i).steps(i); }, py::arg("i"),
            "steps of car i since its reset")
        .def(
            "open_log",
            [](LaneTask& t, int i, const py::object& p) {
                // Returns logPath, the path actually written, which can differ from the one asked
                // for.
                CheckedCar(t, i).batch().car(i).OpenLog(PathText(p));
                return t.batch().car(i).logPath();
            },
            py::arg("i"), py::arg("path"),
            "Starts car i's run log at path (the path written is returned).")
        .def(
            "close_log", [](LaneTask& t, int i) { CheckedCar(t, i).batch().car(i).CloseLog(); },
            py::arg("i"));

    py::class_<HeadlessRun>(m, "HeadlessRun",
                            "A headless run in-process: zavo --headless --metrics without a "
                            "process, stepped a number of ticks at a time.")
        .def(py::init([](const py::object& world, const py::object& vehicle, double duration,
                         double dt, int subsample, int subplug, const py::object& inputs,
                         double steer, double pedal, int buttons, const py::object& log) {
                 HeadlessRunOptions o;
                 // None for world or vehicle means the demo world and the default vehicle. None
                 // for inputs or log means the empty strings HeadlessRunOptions reads as none.
                 o.world = world.is_none() ? DemoWorld() : PathText(world);
                 o.vehicle = vehicle.is_none() ? DefaultVehicle() : PathText(vehicle);
                 o.inputs = inputs.is_none() ? "" : PathText(inputs);
                 o.log = log.is_none() ? "" : PathText(log);
                 o.duration = duration;
                 o.dt = dt;
                 o.subsample = subsample;
                 o.subplug = subplug;
                 // Checked here because HeadlessRun's constructor checks dt, subsample, subplug
                 // and duration but not these.
                 if (!std::isfinite(steer) || !std::isfinite(pedal))
                     throw py::value_error("steer and pedal must be finite");
                 o.steer = steer;
                 o.pedal = pedal;
                 o.buttons = buttons;
                 return std::make_unique<HeadlessRun>(o);
             }),
             py::arg("world") = py::none(), py::arg("vehicle") = py::none(),
             py::arg("duration") = 10.0, py::arg("dt") = 0.004, py::arg("subsample") = 10,
             py::arg("subplug") = 10, py::arg("inputs") = py::none(), py::arg("steer") = 0.0,
             py::arg("pedal") = 0.0, py::arg("buttons") = 0, py::arg("log") = py::none())
        .def(
            "run",
            [](HeadlessRun& r, int64_t ticks) {
                // Released for the whole call. A large ticks value can run long, and the run can
                // be resumed later.
                py::gil_scoped_release free;
                return r.Run(ticks);
            },
            py::arg("ticks"), "Runs up to ticks ticks; True when the duration is done.")
        .def_property_readonly("ticks_left", &HeadlessRun::ticksLeft)
        .def("metrics_line", &HeadlessRun::MetricsLine)
        .def("finish", &HeadlessRun::Finish, "Closes the run log.");
    // The bits of LaneKeeping's ends, exposed so Python can test them.
    m.attr("END_OFF_ROAD") = static_cast<int>(kOffRoad);
    m.attr("END_OVERTURNED") = static_cast<int>(kOverturned);
    m.attr("END_ROAD_END") = static_cast<int>(kRoadEnd);
    m.attr("END_TIME_UP") = static_cast<int>(kTimeUp);

    py::class_<Model>(m, "Model", "One car: the simulator's model stepped in-process.")
        .def(py::init([](const py::object& world, const py::object& vehicle, double dt, int subplug,
                         const py::object& log) {
                 // A batch of one. The log opens after the car exists, so its first rows are those
                 // of the first step.
                 Model model{MakeBatch(world, vehicle, 1, dt, subplug)};
                 if (!log.is_none()) model.car().OpenLog(PathText(log));
                 return model;
             }),
             py::arg("world") = py::none(), py::arg("vehicle") = py::none(), py::arg("dt") = 0.004,
             py::arg("subplug") = 10, py::arg("log") = py::none())
        .def_property_readonly("dt", [](Model& m) { return m.batch->dt(); })
        .def_property_readonly("subplug", [](Model& m) { return m.batch->subplug(); })
        .def_property_readonly(
            "time", [](Model& m) { return m.car().clock().simTime; },
            "simulated seconds since the last placement")
        .def_property_readonly(
            "run_time", [](Model& m) { return m.car().clock().runTime; },
            "simulated seconds since the start or the last reset")
        .def(
            "step",
            [](Model& m, float steer, float pedal, bool reverse, int substeps) {
                // Checked with the GIL held, before it is released.
                if (substeps < 0) throw py::value_error("substeps must not be negative");
                if (!std::isfinite(steer) || !std::isfinite(pedal))
                    throw py::value_error("steer and pedal must be finite");
                py::gil_scoped_release free;
                // The steering command goes straight through as radians, unlike LaneKeeping, which
                // scales an action of -1..1 by maxSteer.
                return m.car().Step(m.batch->dt(), m.batch->subplug(), steer, pedal, reverse,
                                    substeps);
            },
            py::arg("steer") = 0.0f, py::arg("pedal") = 0.0f, py::arg("reverse") = false,
            py::arg("substeps") = 1,
            "substeps physics substeps with the steering command (radians, + left) and the "
            "pedal (-1..1, negative throttle, positive brake). True when the car overturned "
            "and was put back at its start pose.")
        .def(
            "observe",
            [](Model& m) {
                py::array_t<float> out(static_cast<py::ssize_t>(kObsColumns));
                m.car().Observe(out.mutable_data());
                return out;
            },
            "An array of COLUMNS.")
        .def(
            "observation",
            [](Model& m) {
                // The same values as observe, keyed by the COLUMNS names.
                float v[kObsColumns];
                m.car().Observe(v);
                py::dict d;
                for (int i = 0; i < kObsColumns; ++i) d[kObservationNames[i]] = v[i];
                return d;
            },
            "COLUMNS and their values as a dict.")
        .def(
            "ahead",
            [](Model& m, const py::object& d) { return Ahead(*m.batch, d).attr("reshape")(-1); },
            py::arg("distances"), "As Batch.ahead, for this car.")
        .def(
            "reset",
            [](Model& m, const py::object& pose) {
                // Reset of car 0, at its start pose or at the pose given.
                if (pose.is_none())
                    m.batch->Reset(0);
                else
                    m.batch->Reset(0, PoseFrom(pose));
            },
            py::arg("pose") = py::none(),
            "The car as it was set up, placed at its start pose or at pose (x, y, yaw).")
        .def("set_road", [](Model& m, const Road& r) { m.batch->SetRoad(0, r); })
        .def_property_readonly("road", [](Model& m) { return m.batch->road(0); })
        .def(
            "read", [](Model& m, int number) { return ReadState(m.car(), number); },
            py::arg("number"), "State `number` through its slot (three numbers for a vector).")
        .def(
            "write",
            [](Model& m, int number, const py::object& v) { WriteState(m.car(), number, v); },
            py::arg("number"), py::arg("value"))
        .def(
            "log_row", [](Model& m) { return m.car().model().LogRowText(); },
            "The run log's row of the present state, with its CR LF.")
        .def(
            "open_log", [](Model& m, const py::object& p) { m.car().OpenLog(PathText(p)); },
            py::arg("path"),
            "Starts a run log (header, then a row per substep); \".csv\" is added to a path "
            "without \".\".")
        .def("close_log", [](Model& m) { m.car().CloseLog(); })
        .def_property_readonly("log_path", [](Model& m) { return m.car().logPath(); });
}
