// What the simulator's window adds to its main view: a camera of its own that
// follows the car from behind, a read-out of speed, gear and steering over the
// picture, the paused notice, and the view recorded as a video in simulated time.
#pragma once

#include <QLabel>
#include <QString>
#include <memory>
#include <string>

#include "view/follow_camera.h"
#include "view/replay/sim_time_recorder.h"

class CoinViewerWidget;
class VehicleModel;

class MainViewExtras {
  public:
    struct Readout {
        float speedKmh = 0;
        float gear = 0;
        float steerDeg = 0;
    };
    static constexpr double kVideoFps = 25;

    MainViewExtras(CoinViewerWidget& viewer, const VehicleModel& model);
    ~MainViewExtras();

    // The follow camera replaces the world's viewpoints while on.
    void setFollow(bool on);
    bool following() const { return follow_; }
    void setReadoutShown(bool on);
    bool readoutShown() const;
    QString readoutText() const;
    void setPaused(bool paused);
    bool pausedShown() const;

    // Once a tick, after the simulation step: camera, read-out and the
    // recording's frames. False with `error` when the recording failed (it is
    // then ended without a file).
    bool update(double simTime, const Readout& readout, std::string& error);

    // Records the view (its size now) from simulated time simTime on.
    bool startRecording(const QString& path, double simTime, std::string& error);
    bool stopRecording(std::string& error);
    bool recording() const { return recorder_.Recording(); }
    const SimTimeRecorder& recorder() const { return recorder_; }

    // "123 km/h  Gear 3  Steer -12°"
    static QString ReadoutText(const Readout& r);

  private:
    void place();
    bool recordFrames(double simTime, std::string& error);

    CoinViewerWidget& viewer_;
    const VehicleModel& model_;
    FollowCamera camera_;
    bool follow_ = false;
    double lastSim_ = 0;
    QLabel* readout_;
    QLabel* paused_;
    QLabel* rec_;
    SimTimeRecorder recorder_;
};
