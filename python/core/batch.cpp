/*
 * Holds n cars built from one world, each with its own copy of the road and its own road-search
 * hint. It steps, observes and measures them row by row into flat arrays the caller provides.
 */
#include "batch.h"

#include <stdexcept>

CarBatch::CarBatch(const CarWorld& world, int n, double dt, int subplug)
    : dt_(dt), subplug_(subplug) {
    // Rejects n below 1, dt outside (0, 1] (the negated test also catches NaN) and subplug below
    // 1.
    if (n < 1) throw std::invalid_argument("a batch needs at least one car");
    if (!(dt > 0) || dt > 1) throw std::invalid_argument("dt must be in (0, 1] seconds");
    if (subplug < 1) throw std::invalid_argument("subplug must be at least 1");
    const Road road = RoadOf(world.road, world.start);
    cars_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) cars_.push_back(std::make_unique<Car>(world));
    roads_.assign(static_cast<size_t>(n), road);
    hints_.assign(static_cast<size_t>(n), -1);
}

void CarBatch::Step(const float* actions, const bool* reverse, int substeps, bool* placed) {
    // actions holds two floats per car, steer then pedal; a null reverse means that no car
    // reverses.
    for (size_t i = 0; i < cars_.size(); ++i)
        placed[i] = cars_[i]->Step(dt_, subplug_, actions[2 * i], actions[2 * i + 1],
                                   reverse != nullptr && reverse[i], substeps);
}

void CarBatch::Observe(float* out) {
    for (size_t i = 0; i < cars_.size(); ++i) cars_[i]->Observe(out + i * kObsColumns);
}

void CarBatch::Ahead(const double* distances, int k, float* out) {
    // Each row has 2k + 1 floats: with k = 3, car 2 writes at out + 14, where RoadAhead fills the
    // first six and its return value goes in the seventh.
    const size_t row = static_cast<size_t>(2 * k + 1);
    for (size_t i = 0; i < cars_.size(); ++i) {
        const VehicleState& s = cars_[i]->model().state();
        float* o = out + i * row;
        o[2 * k] =
            static_cast<float>(RoadAhead(*roads_[i].centre, s.position(0, 0), s.position(1, 0),
                                         s.angles(2, 0), distances, k, hints_[i], o));
    }
}

void CarBatch::Reset(int i) {
    car(i).Reset();
    // The hint from the previous position is dropped, since the car has jumped to a new place.
    hints_[static_cast<size_t>(i)] = -1;
}

void CarBatch::Reset(int i, const StartPose& pose) {
    car(i).Reset(pose);
    hints_[static_cast<size_t>(i)] = -1;
}

void CarBatch::SetRoad(int i, const Road& road) {
    car(i).SetRoad(road.course, road.start);
    roads_[static_cast<size_t>(i)] = road;
    hints_[static_cast<size_t>(i)] = -1;
}
