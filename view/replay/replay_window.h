// The replay window of zavo-view: a run log drives the car of a world, with
// play/pause, speed, a time slider and the world's viewpoints.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <memory>

#include "view/log_replay.h"

class CoinViewerWidget;
class QComboBox;
class QLabel;
class QMenu;
class QSlider;
class QToolButton;

class ReplayWindow : public QMainWindow {
    Q_OBJECT
  public:
    // logName is what the title shows; viewpoint as BindReplayViewpoint takes it.
    ReplayWindow(std::unique_ptr<LogReplay> replay, const QString& logName, int vehicleIndex,
                 const std::string& viewpoint, const std::string& home);
    ~ReplayWindow() override;

    void LoadWorld(const QString& world);

    CoinViewerWidget* View() const { return view_; }
    const ReplayClock& Clock() const { return clock_; }
    const ReplayDriver& Driver() const { return *driver_; }
    QSlider* Slider() const { return slider_; }
    QToolButton* PlayButton() const { return playButton_; }
    QComboBox* SpeedBox() const { return speedBox_; }

    void SetPlaying(bool playing);
    // Moves the replay on by wallSeconds of wall time (the window's timer does
    // this with the time elapsed since its last tick).
    void Step(double wallSeconds);
    void Seek(double t);

  signals:
    // After the world was read: loaded is false when it could not be shown
    // or has no car to replay.
    void replayReady(bool loaded);

  private:
    void OnWorldLoaded(bool loaded);
    void ShowTime();
    void Tick();

    std::unique_ptr<LogReplay> replay_;
    ReplayClock clock_;
    CoinViewerWidget* view_;
    std::unique_ptr<ReplayDriver> driver_;
    int vehicleIndex_;
    std::string viewpoint_;
    QString logName_;
    QMenu* viewpoints_;
    QToolButton* playButton_;
    QSlider* slider_;
    QLabel* timeLabel_;
    QComboBox* speedBox_;
    QTimer timer_;
    QElapsedTimer wall_;
    bool ready_ = false;
};
