#pragma once

// The simulation loop's platform operations over Qt, the SDL controller, the
// engine sound program and the Coin views.

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>

#include "model/notifier.h"
#include "shell/controller/controller.h"
#include "shell/gui/maps_dlg.h"
#include "shell/gui/stats_dlg.h"
#include "shell/loop_platform.h"
#include "shell/simulation_loop.h"
#include "shell/sound/engine_sound_process.h"

class QWidget;

class QtPeriodicTimer : public PeriodicTimer {
  public:
    explicit QtPeriodicTimer(QTimer& timer) : timer_(timer) {}
    void start(int periodMs) override { timer_.start(periodMs < 0 ? 0 : periodMs); }
    void stop() override { timer_.stop(); }

  private:
    QTimer& timer_;
};

class QtClock : public MillisecondClock {
  public:
    QtClock() { clock_.start(); }
    int64_t nowMs() override { return clock_.elapsed(); }

  private:
    QElapsedTimer clock_;
};

// The status panes: the loop's five and the real-time figures. While the views'
// frames are spaced out, the texts are shown at most once a frame interval: each
// change of the bar redraws the whole window.
class StatusBarPanes : public StatusPanes {
  public:
    static constexpr int kPanes = 6;
    std::array<QLabel*, kPanes> labels{};
    void setPaneText(int pane, const std::string& text) override;
    // Shows the texts held back, when the interval since the last showing has passed.
    void flush(int minIntervalMs);

  private:
    std::array<QString, kPanes> pending_;
    std::array<bool, kPanes> held_{};
    bool holding_ = false;
    QElapsedTimer shown_;
};

// Wall time the windows that show the scene spend drawing (painting, composing
// and handing the picture to the display), and the frames of the main view.
class DrawingMeter {
  public:
    void add(double ms) { ms_ += ms; }
    void addFrames(int frames) { frames_ += frames; }
    SimulationLoop::DrawingReport take() {
        const SimulationLoop::DrawingReport report{ms_, frames_};
        ms_ = 0;
        frames_ = 0;
        return report;
    }

  private:
    double ms_ = 0;
    int frames_ = 0;
};

// Times one update of a top-level window for the meter.
bool TimedWindowEvent(DrawingMeter* meter, QEvent* event, const std::function<bool()>& handle);

class StatsSink : public StatsTextSink {
  public:
    explicit StatsSink(CStats& dlg) : dlg_(dlg) {}
    void setStatsText(int id, const std::string& text) override {
        dlg_.setStatsText(id, QString::fromStdString(text));
    }

  private:
    CStats& dlg_;
};

class MapsSink : public PowertrainTextSink {
  public:
    explicit MapsSink(CMapsDlg& dlg) : dlg_(dlg) {}
    void setMapsText(int id, const std::string& text) override {
        dlg_.setMapsText(id, QString::fromStdString(text));
    }
    void showMarker(int throttle, int speed) override {
        if (dlg_.isVisible()) dlg_.showMarker(throttle, speed);
    }

  private:
    CMapsDlg& dlg_;
};

class ControllerPort : public ControllerReader {
  public:
    explicit ControllerPort(Controller& controller) : controller_(controller) {}
    void read(ControllerState& state) override { controller_.Read(state); }

  private:
    Controller& controller_;
};

class SoundPort : public EngineSoundLink {
  public:
    explicit SoundPort(EngineSoundProcess& process) : process_(process) {}
    bool connected() const override { return process_.Connected(); }
    void sendPosition(int position) override { process_.SendPosition(position); }

  private:
    EngineSoundProcess& process_;
};

// The model's messages as message boxes. They do not block: a box opened
// from inside a tick must not let the next tick run inside it.
class MessageBoxNotifier : public Notifier {
  public:
    explicit MessageBoxNotifier(QWidget* parent) : parent_(parent) {}
    void ShowMessage(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;

  private:
    QPointer<QWidget> parent_;
};
