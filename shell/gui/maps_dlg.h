#pragma once

#include <QDialog>
#include <QPointF>
#include <QRectF>

#include "shell/loop_platform.h"

class QLabel;

// Shift speeds in mph per throttle breakpoint (percent); 1000000 = never.
struct ShiftMap {
    double throttle[6];
    double speed[6][4];
};
const ShiftMap& UpshiftMap();
const ShiftMap& DownshiftMap();

// Where a throttle (percent) and speed (mph) land on the plot area.
QPointF ShiftChartPoint(const QRectF& plot, double throttlePercent, double mph);

// The transmission shift chart with the live marker.
class ShiftChart : public QWidget {
    Q_OBJECT
  public:
    explicit ShiftChart(QWidget* parent = nullptr);
    void setMarker(int throttle, int speed);
    int markerThrottle() const { return markerThrottle_; }
    int markerSpeed() const { return markerSpeed_; }
    // The plot rectangle inside the chart widget.
    QRectF plotRect() const;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    int markerThrottle_ = 0;
    int markerSpeed_ = 0;
};

// "Powertrain and Transmission Maps": torque map picture, shift chart and the
// monitor texts of each tick.
class CMapsDlg : public QDialog {
    Q_OBJECT
  public:
    // The controls the loop writes.
    static constexpr int kEngineRpm = PowertrainTextSink::kEngineRpm;
    static constexpr int kDriveshaftRpm = PowertrainTextSink::kDriveshaftRpm;
    static constexpr int kGear = PowertrainTextSink::kGear;

    explicit CMapsDlg(QWidget* parent = nullptr);
    void setMapsText(int controlId, const QString& text);
    QString mapsText(int controlId) const;
    // Sets the marker and repaints the chart.
    void showMarker(int throttleCoordinate, int speedCoordinate);
    ShiftChart* chart() const { return chart_; }

  private:
    QLabel* engineRpm_;
    QLabel* driveshaftRpm_;
    QLabel* gear_;
    ShiftChart* chart_;
};
