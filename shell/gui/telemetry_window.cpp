#include "shell/gui/telemetry_window.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

struct Series {
    int channel;
    const char* name;
    QColor colour;
};

struct Chart {
    const char* title;
    std::initializer_list<Series> series;
};

const QColor kBlue(30, 90, 200), kRed(200, 40, 40), kGreen(20, 140, 60), kOrange(220, 130, 0);

const Chart kCharts[] = {
    {"Speed (km/h)", {{TelemetryWindow::kSpeed, "speed", kBlue}}},
    {"Engine speed (rpm)", {{TelemetryWindow::kEngineSpeed, "engine", kBlue}}},
    {"Gear", {{TelemetryWindow::kGear, "gear", kGreen}}},
    {"Steering (deg)", {{TelemetryWindow::kSteering, "steering", kBlue}}},
    {"Throttle / brake",
     {{TelemetryWindow::kThrottle, "throttle", kGreen}, {TelemetryWindow::kBrake, "brake", kRed}}},
    {"Acceleration (m/s\u00b2)",
     {{TelemetryWindow::kLateralAcc, "lateral", kBlue},
      {TelemetryWindow::kLongitudinalAcc, "longitudinal", kOrange}}},
    {"Suspension travel (m)",
     {{TelemetryWindow::kSusp0, "RF", kBlue},
      {TelemetryWindow::kSusp1, "LF", kGreen},
      {TelemetryWindow::kSusp2, "RR", kRed},
      {TelemetryWindow::kSusp3, "LR", kOrange}}},
};

QString AxisNumber(double v) {
    return std::fabs(v) >= 100 ? QString::number(v, 'f', 0) : QString::number(v, 'g', 3);
}

}  // namespace

TelemetryWindow::TelemetryWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle("Telemetry");
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(520, 760);
}

void TelemetryWindow::addSample(double t, const Values& values) {
    if (!samples_.empty() && t < samples_.back().t) samples_.clear();
    samples_.push_back({t, values});
    while (!samples_.empty() && samples_.front().t < t - kSpanSeconds) samples_.pop_front();
    if (isVisible()) update();
}

void TelemetryWindow::paintEvent(QPaintEvent*) {
    QElapsedTimer timer;
    timer.start();
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int charts = static_cast<int>(std::size(kCharts));
    const int left = 58, right = 10, top = 4, bottomAxis = 18;
    const double rowHeight = (height() - top - bottomAxis) / static_cast<double>(charts);
    const int plotWidth = std::max(10, width() - left - right);
    const double tEnd = samples_.empty() ? kSpanSeconds : samples_.back().t;
    const double tStart = tEnd - kSpanSeconds;
    const QFontMetrics fm = p.fontMetrics();

    for (int c = 0; c < charts; ++c) {
        const Chart& chart = kCharts[c];
        const int rowTop = top + static_cast<int>(c * rowHeight);
        const QRect plot(left, rowTop + fm.height() + 2, plotWidth,
                         static_cast<int>(rowHeight) - fm.height() - 6);
        // The value range of what is shown, never flat.
        double lo = INFINITY, hi = -INFINITY;
        for (const Sample& s : samples_)
            for (const Series& series : chart.series) {
                const double v = s.v[series.channel];
                if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
            }
        if (!(lo <= hi)) lo = 0, hi = 1;
        if (hi - lo < 1e-6) lo -= 0.5, hi += 0.5;
        const double pad = (hi - lo) * 0.05;
        lo -= pad;
        hi += pad;

        p.setPen(QColor(200, 200, 200));
        p.drawRect(plot);
        if (lo < 0 && hi > 0) {
            const int y0 = plot.bottom() - static_cast<int>((0 - lo) / (hi - lo) * plot.height());
            p.drawLine(plot.left(), y0, plot.right(), y0);
        }
        p.setPen(Qt::black);
        p.drawText(QRect(0, plot.top() - 2, left - 4, fm.height()), Qt::AlignRight, AxisNumber(hi));
        p.drawText(QRect(0, plot.bottom() - fm.height() + 2, left - 4, fm.height()), Qt::AlignRight,
                   AxisNumber(lo));

        // Title, then each series' name and latest value in its colour.
        int x = left;
        p.drawText(x, rowTop + fm.ascent(), chart.title);
        x += fm.horizontalAdvance(chart.title) + 12;
        for (const Series& series : chart.series) {
            QString label = series.name;
            if (!samples_.empty())
                label += " " + QString::number(samples_.back().v[series.channel], 'f', 2);
            p.setPen(series.colour);
            p.drawText(x, rowTop + fm.ascent(), label);
            x += fm.horizontalAdvance(label) + 10;

            QPolygonF line;
            line.reserve(static_cast<int>(samples_.size()));
            for (const Sample& s : samples_) {
                const double v = s.v[series.channel];
                if (!std::isfinite(v)) continue;
                line << QPointF(plot.left() + (s.t - tStart) / kSpanSeconds * plot.width(),
                                plot.bottom() - (v - lo) / (hi - lo) * plot.height());
            }
            p.setPen(QPen(series.colour, 1.5));
            p.drawPolyline(line);
        }
    }
    // The time axis: seconds before now.
    p.setPen(Qt::black);
    const int axisY = height() - bottomAxis + fm.ascent();
    for (int s = 0; s <= 30; s += 5) {
        const int xPos = left + static_cast<int>((30 - s) / kSpanSeconds * plotWidth);
        const QString text = s == 0 ? QString("now") : QString("-%1 s").arg(s);
        p.drawText(xPos - fm.horizontalAdvance(text) / 2, axisY, text);
    }
    lastPaintMs_ = timer.nsecsElapsed() / 1e6;
}
