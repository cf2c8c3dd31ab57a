#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <array>
#include <deque>

// "Telemetry": scrolling charts of the last 30 s of driving, one sample a tick.
class TelemetryWindow : public QWidget {
  public:
    enum Channel {
        kSpeed,        // km/h
        kEngineSpeed,  // rpm
        kGear,
        kSteering,    // degrees
        kThrottle,    // 0..1
        kBrake,       // 0..1
        kLateralAcc,  // m/s^2
        kLongitudinalAcc,
        kSusp0,  // suspension travel of the four wheels, m
        kSusp1,
        kSusp2,
        kSusp3,
        kChannels
    };
    using Values = std::array<float, kChannels>;
    static constexpr double kSpanSeconds = 30.0;

    explicit TelemetryWindow(QWidget* parent = nullptr);

    // Adds the values at simulation time t; a time that goes back (a reset) starts afresh.
    void addSample(double t, const Values& values);
    int sampleCount() const { return static_cast<int>(samples_.size()); }
    // Milliseconds the last repaint took.
    double lastPaintMs() const { return lastPaintMs_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Sample {
        double t;
        Values v;
    };
    std::deque<Sample> samples_;
    double lastPaintMs_ = 0;
};
