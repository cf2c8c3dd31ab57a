// Replaying a run log in a world: the rows on a time axis, a play/pause/speed
// clock over it, and the car of the world posed from the row at a time through
// the same scene binding the simulator drives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/run_log_reader.h"
#include "view/scene_binding.h"

class VehicleModel;

// The rows of a log on a replay time axis. The axis is the logged time, except
// that a step back in time (a reset during logging) is passed over: replay
// time never runs backwards.
class LogReplay {
  public:
    // rows must not be empty.
    explicit LogReplay(std::vector<run_log::Row> rows);

    double StartTime() const { return axis_.front(); }
    double EndTime() const { return axis_.back(); }
    double Duration() const { return EndTime() - StartTime(); }
    std::size_t RowCount() const { return rows_.size(); }

    // The state at replay time t (clamped to the log): linear between the two
    // rows around t, angles along the shorter way round.
    run_log::Row At(double t) const;

  private:
    std::vector<run_log::Row> rows_;
    std::vector<double> axis_;
};

// Replay time over wall time: plays at a speed, pauses, seeks; stops at the end.
class ReplayClock {
  public:
    ReplayClock(double start, double end);

    double Time() const { return time_; }
    double Start() const { return start_; }
    double End() const { return end_; }
    bool Playing() const { return playing_; }
    double Speed() const { return speed_; }

    // Playing at the end starts again from the start.
    void Play();
    void Pause();
    // Speeds outside 0.01..100 are clamped.
    void SetSpeed(double speed);
    // Clamped to start..end.
    void Seek(double t);
    // Moves on by wallSeconds x speed while playing; pauses at the end.
    void Advance(double wallSeconds);

  private:
    double start_, end_, time_;
    double speed_ = 1.0;
    bool playing_ = false;
};

// Poses car vehicleIndex of a viewer's world from a log: each shown row goes
// into a model's states, and the scene binding writes them to the car as it
// does for a running simulation.
class ReplayDriver {
  public:
    ReplayDriver(Viewer& viewer, const LogReplay& replay);
    ~ReplayDriver();

    // When the world has loaded: looks the car up, shows it, reads its scale.
    void Bind(int vehicleIndex);
    // Poses the car at replay time t.
    void Show(double t);
    bool HasCar() const;
    const VehicleModel& Model() const { return *model_; }

  private:
    const LogReplay& replay_;
    std::unique_ptr<VehicleModel> model_;
    SceneBinding binding_;
    int vehicleIndex_ = 0;
};

// The replay's time shown as "m:ss.ss" (or "h:mm:ss.ss").
std::string ReplayTimeText(double seconds);
