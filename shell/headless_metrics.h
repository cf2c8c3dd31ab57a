// The figures a study keeps of one run, worked out while the run goes, so that
// a study needs no run log. They follow the run log as it would be written:
// positions rounded to the log's 3 decimals, sampled every SAMPLE_S seconds
// of rows; the road offset is the model's own measure against its road.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ground/road_course.h"

class RunMetrics {
  public:
    static constexpr double kSampleSeconds = 0.1;  // spacing of the samples
    static constexpr double kResetSpeed = 150.0;   // m/s: a faster jump is a reset

    // dt: substep length; road: the model's road course (kept by reference,
    // may be empty).
    RunMetrics(double dt, const RoadCourse& road);

    // One log row's time, position and yaw, as the model holds them.
    void AddRow(float time, float x, float y, float z, float yaw);

    // "Metrics name=value ..." with every figure; values read back exactly.
    std::string Line() const;

    struct Figures {
        double distance = 0, topSpeed = 0, peakLat = 0, peakLon = 0, maxRoadOffset = 0;
        int resets = 0;
        double simSeconds = 0;
    };
    Figures Compute() const;

  private:
    struct Sample {
        double t, x, y, yaw;
    };
    static Sample Rounded(float time, float x, float y, float yaw);
    // |lateral offset| from the road at the position, NaN out of its reach.
    double RoadOffset(float x, float y, float z) const;

    double dt_;
    int64_t stride_;
    int64_t rows_ = 0;
    std::vector<Sample> samples_;
    std::vector<double> offsets_;      // road offset of each sample
    float last_[5] = {0, 0, 0, 0, 0};  // the latest row (time, x, y, z, yaw)
    bool lastSampled_ = false;
    const RoadCourse& road_;
};
