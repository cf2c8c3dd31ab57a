// The figures a study keeps of one run, worked out while the run goes, so that
// a study needs no run log. They follow the run log as it would be written:
// positions rounded to the log's 3 decimals, sampled every SAMPLE_S seconds
// of rows, the road's centre line as the study reads it from the world.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class RunMetrics {
  public:
    static constexpr double kSampleSeconds = 0.1;  // spacing of the samples
    static constexpr double kResetSpeed = 150.0;   // m/s: a faster jump is a reset

    // dt: substep length; worldText: the world, for its road (may be empty).
    RunMetrics(double dt, std::string_view worldText);

    // One log row's time, X, Y and yaw, as the model holds them.
    void AddRow(float time, float x, float y, float yaw);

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

    double dt_;
    int64_t stride_;
    int64_t rows_ = 0;
    std::vector<Sample> samples_;
    float last_[4] = {0, 0, 0, 0};  // the latest row, the last sample at the end
    bool lastSampled_ = false;
    std::vector<std::array<double, 4>> road_;  // centre-line segments x0, y0, x1, y1
};

// Centre-line segments of the world's "DEF ROAD" point list in model
// coordinates: midpoints of the point pairs, joined in order.
std::vector<std::array<double, 4>> RoadCentreSegments(std::string_view worldText);
