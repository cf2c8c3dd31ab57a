// Lane keeping on a batch of cars: actions in, observations, rewards and the
// ends of episodes out, for the Python environments.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "batch.h"

struct LaneTaskSettings {
    double targetSpeed = 10;   // m/s
    double lane = -1.75;       // lane centre, metres left of the road's centre line
    double halfLane = 1.75;    // lane error that costs the whole lane weight
    double roadHalfWidth = 0;  // off the road beyond this; 0: half the road's width
    int maxSteps = 2000;       // truncated after this many steps
    double endMargin = 5;      // truncated this close to an open road's end (m)
    double maxSteer = 0.6545;  // radians at steer action 1
    double laneWeight = 1, speedWeight = 1, headingWeight = 0, steerRateWeight = 0.1;
    std::vector<double> preview;  // metres ahead of the car
};

// Why an episode ended (bits).
enum LaneEnd : uint8_t { kOffRoad = 1, kOverturned = 2, kRoadEnd = 4, kTimeUp = 8 };

// The columns before the preview.
enum LaneColumn {
    kLaneError,
    kHeadingError,
    kSpeedError,
    kForwardSpeed,
    kSteerAction,
    kAccelAction,
    kLaneColumns
};

class LaneTask {
  public:
    LaneTask(std::unique_ptr<CarBatch> batch, const LaneTaskSettings& settings);

    int size() const { return batch_->size(); }
    int width() const { return kLaneColumns + 2 * static_cast<int>(s_.preview.size()); }
    const LaneTaskSettings& settings() const { return s_; }
    CarBatch& batch() { return *batch_; }
    // The bounds every observation is clipped to.
    void Bounds(float* low, float* high) const;

    // actions: n rows of (steer, accelerator), each clipped to -1..1. Cars with
    // hold set are not stepped: their row is observed again, reward 0, no end.
    // obs: n rows of width(); ends: LaneEnd bits, 0 while the episode goes on.
    void Step(const float* actions, const bool* hold, float* obs, float* reward, uint8_t* ends);
    // The car at its start pose (on road when given), its episode counters cleared.
    void Reset(int i);
    void Reset(int i, const Road& road);
    void Observe(int i, float* obs);
    int steps(int i) const { return cars_[static_cast<size_t>(i)].steps; }

  private:
    struct Episode {
        int steps = 0;
        float steer = 0, accel = 0;
        int hint = -1;
        double roadHalfWidth = 0;
    };
    // Fills row i; returns the lateral offset (m) and the road left ahead (m).
    void Fill(int i, float* row, double& lateral, double& left);

    std::unique_ptr<CarBatch> batch_;
    LaneTaskSettings s_;
    std::vector<Episode> cars_;
    std::vector<float> low_, high_;
};
