// N cars stepped together, for the Python module's Batch and Model.
#pragma once

#include <memory>
#include <vector>

#include "car.h"
#include "road.h"

class CarBatch {
  public:
    // n cars on the world (n >= 1).
    CarBatch(const CarWorld& world, int n, double dt, int subplug);

    int size() const { return static_cast<int>(cars_.size()); }
    double dt() const { return dt_; }
    int subplug() const { return subplug_; }

    // actions: n rows of (steer radians, pedal); reverse: n flags or null. placed[i]
    // is set when car i overturned and was put back on its start pose.
    void Step(const float* actions, const bool* reverse, int substeps, bool* placed);
    void Observe(float* out);  // n rows of kObsColumns
    // The road ahead of every car (see RoadAhead): n rows of 2k + 1, the last the
    // distance left to the road's end.
    void Ahead(const double* distances, int k, float* out);

    void Reset(int i);
    void Reset(int i, const StartPose& pose);
    void SetRoad(int i, const Road& road);

    Car& car(int i) { return *cars_[static_cast<size_t>(i)]; }
    const Road& road(int i) const { return roads_[static_cast<size_t>(i)]; }

  private:
    std::vector<std::unique_ptr<Car>> cars_;
    std::vector<Road> roads_;
    std::vector<int> hints_;
    double dt_;
    int subplug_;
};
