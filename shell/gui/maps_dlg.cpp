/*
 * Draws the powertrain dialog: a fixed engine torque picture, a transmission shift chart with a
 * live marker, and three monitor labels. ShiftChartPoint turns a throttle percent and a speed in
 * mph (both 0..100) into a point in the plot rectangle, and ShiftChart::paintEvent uses it for the
 * grid, the curves from UpshiftMap and DownshiftMap, and the marker. The marker is stored by
 * setMarker, which only schedules a repaint; paintEvent clamps it and writes the clamped values
 * back. CMapsDlg owns the chart and labels and routes texts and marker positions to them by
 * control id.
 */
#include "shell/gui/maps_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Speed given to a shift that never happens; it is far above the 100 mph top of the chart, so such
// a curve would lie off the plot and paintEvent skips it.
constexpr double kNever = 1000000;

// The engine torque map: torque over engine speed for a few throttle openings.
class TorqueMap : public QWidget {
  public:
    explicit TorqueMap(QWidget* parent) : QWidget(parent) { setMinimumSize(220, 180); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset 30 px left and 30 px below for the axis titles, 10 px above and right.
        const QRectF area = QRectF(rect()).adjusted(30, 10, -10, -30);
        p.fillRect(rect(), Qt::white);
        p.setPen(Qt::black);
        p.drawRect(area);
        // One curve per throttle opening 0.25, 0.5, 0.75 and 1, drawn from 41 samples across the
        // speed range.
        for (int k = 1; k <= 4; ++k) {
            const double opening = k / 4.0;
            QPainterPath path;
            for (int i = 0; i <= 40; ++i) {
                const double rpm = i / 40.0;  // 0..1 of the speed range
                // Quadratic in the normalised speed, scaled by the opening: at full opening it is
                // 0.55 at rpm 0, about 0.93 near rpm 0.47 and 0.45 at rpm 1, so every curve stays
                // inside the area height.
                const double torque = opening * (0.55 + 1.6 * rpm - 1.7 * rpm * rpm);
                const QPointF pt(area.left() + rpm * area.width(),
                                 area.bottom() - std::max(0.0, torque) / 1.0 * area.height());
                // The first sample starts the path; the others extend it.
                i == 0 ? path.moveTo(pt) : path.lineTo(pt);
            }
            // Hue 30, 60, 90 or 120 gives each opening its own colour.
            p.setPen(QPen(QColor::fromHsv(30 * k, 200, 200), 2));
            p.drawPath(path);
        }
        p.setPen(Qt::black);
        p.drawText(QRectF(area.left(), area.bottom() + 4, area.width(), 20), Qt::AlignCenter,
                   "Engine speed");
        // Save and restore keep the rotation from reaching later drawing on this painter.
        p.save();
        p.translate(area.left() - 18, area.center().y());
        p.rotate(-90);
        p.drawText(QRectF(-50, -10, 100, 20), Qt::AlignCenter, "Torque");
        p.restore();
    }
};

}  // namespace

// Six throttle breakpoints, each with four shift speeds; the static is built on the first call, so
// the returned reference stays valid. The fourth column is kNever in every row, so paintEvent
// draws no curve for it.
const ShiftMap& UpshiftMap() {
    static const ShiftMap map{{0, 25, 35, 50, 90, 100},
                              {{10, 30, 50, kNever},
                               {10, 30, 50, kNever},
                               {15, 30, 50, kNever},
                               {23, 41, 60, kNever},
                               {40, 70, 100, kNever},
                               {40, 70, 100, kNever}}};
    return map;
}

// Every row starts with 0 mph, so the first downshift curve runs along the bottom edge.
const ShiftMap& DownshiftMap() {
    // The full-throttle row repeats the 90 % row.
    static const ShiftMap map{{0, 5, 40, 50, 90, 100},
                              {{0, 5, 20, 35},
                               {0, 5, 20, 35},
                               {0, 5, 25, 40},
                               {0, 5, 30, 50},
                               {0, 30, 50, 80},
                               {0, 30, 50, 80}}};
    return map;
}

// Linear on both axes: throttle 0..100 goes left to right, mph 0..100 goes bottom to top. With
// plot (52, 10, 248, 196), throttle 50 and 25 mph give x = 52 + 124 = 176 and y = 10 + 196 - 49 =
// 157.
QPointF ShiftChartPoint(const QRectF& plot, double throttlePercent, double mph) {
    return {plot.left() + throttlePercent / 100.0 * plot.width(),
            plot.top() + plot.height() - mph / 100.0 * plot.height()};
}

// paintEvent does not fill its background, so the widget is not declared opaque and Qt paints the
// background first.
ShiftChart::ShiftChart(QWidget* parent) : QWidget(parent) {
    setMinimumSize(320, 260);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// At the minimum size of 320x260 this is a 248x196 rectangle at (52, 10).
QRectF ShiftChart::plotRect() const {
    // Room on the left and below for the axis values and titles.
    return QRectF(52, 10, width() - 72, height() - 64);
}

// Values are stored unclamped; the next paint clamps them.
void ShiftChart::setMarker(int throttle, int speed) {
    markerThrottle_ = throttle;
    markerSpeed_ = speed;
    update();
}

void ShiftChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF plot = plotRect();
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(plot);
    QFont font("Verdana");
    font.setPixelSize(12);
    p.setFont(font);
    p.setBackgroundMode(Qt::TransparentMode);

    // Axis values: throttle every 25 %, speed every 20 mph, with light grid lines.
    for (int t = 0; t <= 100; t += 25) {
        const QPointF at = ShiftChartPoint(plot, t, 0);
        p.setPen(QColor(215, 215, 215));
        if (t > 0 && t < 100)
            p.drawLine(QPointF(at.x(), plot.top()), QPointF(at.x(), plot.bottom()));
        p.setPen(Qt::black);
        p.drawText(QRectF(at.x() - 20, plot.bottom() + 2, 40, 14), Qt::AlignHCenter,
                   QString::number(t));
    }
    for (int v = 0; v <= 100; v += 20) {
        const QPointF at = ShiftChartPoint(plot, 0, v);
        p.setPen(QColor(215, 215, 215));
        if (v > 0 && v < 100)
            p.drawLine(QPointF(plot.left(), at.y()), QPointF(plot.right(), at.y()));
        p.setPen(Qt::black);
        p.drawText(QRectF(plot.left() - 32, at.y() - 7, 28, 14), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(v));
    }

    // Draws one polyline per shift column through the six breakpoints and numbers it at the right
    // edge, level with its last point; labelOffset makes upshift labels start at 2 and downshift
    // labels at 0.
    auto drawCurves = [&](const ShiftMap& map, const QColor& color, int labelOffset) {
        p.setPen(QPen(color, 2, Qt::SolidLine));
        for (int c = 0; c < 4; ++c) {
            QPolygonF line;
            for (int j = 0; j < 6; ++j)
                line << ShiftChartPoint(plot, map.throttle[j], map.speed[j][c]);
            // Curves of shifts that never happen lie far above the plot.
            if (map.speed[5][c] >= kNever) continue;
            p.drawPolyline(line);
            p.drawText(QPointF(plot.right() + 5, line.last().y() - 8 + 12),
                       QString::number(c + labelOffset));
        }
    };
    drawCurves(UpshiftMap(), Qt::red, 2);
    drawCurves(DownshiftMap(), QColor(0, 0, 200), 0);

    // The marker of the last tick, clamped into the chart: a dark dot in a white ring,
    // to be seen on the curves and the grid.
    markerThrottle_ = std::clamp(markerThrottle_, 0, 99);
    markerSpeed_ = std::clamp(markerSpeed_, 0, 99);
    const QPointF m = ShiftChartPoint(plot, markerThrottle_, markerSpeed_);
    // A white 2 px pen around a black fill of radius 7 makes the ring.
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::black);
    p.drawEllipse(m, 7, 7);
    p.setBrush(Qt::NoBrush);

    p.setPen(Qt::black);
    p.drawText(QRectF(plot.left(), plot.bottom() + 16, plot.width(), 16), Qt::AlignHCenter,
               "Throttle (%)");
    p.save();
    p.translate(plot.left() - 42, plot.top() + 0.5 * plot.height());
    p.rotate(-90);
    p.drawText(QRectF(-60, -8, 120, 16), Qt::AlignCenter, "Velocity (mph)");
    p.restore();
}

// All widgets are parented to the dialog or its group boxes, which own and delete them.
CMapsDlg::CMapsDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Powertrain and Transmission Maps");
    auto* torqueGroup = new QGroupBox("Engine Torque Map:", this);
    (new QVBoxLayout(torqueGroup))->addWidget(new TorqueMap(torqueGroup));
    auto* shiftGroup = new QGroupBox("Transmission Shift Map:", this);
    chart_ = new ShiftChart(shiftGroup);
    (new QVBoxLayout(shiftGroup))->addWidget(chart_);

    auto* monitor = new QGroupBox("Monitor:", this);
    auto* form = new QFormLayout(monitor);
    engineRpm_ = new QLabel(monitor);
    driveshaftRpm_ = new QLabel(monitor);
    gear_ = new QLabel(monitor);
    form->addRow("Engine rpm:", engineRpm_);
    form->addRow("Driveshaft rpm:", driveshaftRpm_);
    form->addRow("Trans Gear:", gear_);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("Close", QDialogButtonBox::AcceptRole);
    // Close hides the dialog, so the object, its labels and the chart stay alive for later ticks.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::hide);

    auto* top = new QHBoxLayout;
    top->addWidget(torqueGroup);
    // Stretch 1 gives the shift chart the extra width.
    top->addWidget(shiftGroup, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(monitor);
    layout->addWidget(buttons);
}

// Ids other than the three control constants are ignored.
void CMapsDlg::setMapsText(int controlId, const QString& text) {
    switch (controlId) {
        case kEngineRpm:
            engineRpm_->setText(text);
            break;
        case kDriveshaftRpm:
            driveshaftRpm_->setText(text);
            break;
        case kGear:
            gear_->setText(text);
            break;
        default:
            break;
    }
}

// Unknown ids give an empty string.
QString CMapsDlg::mapsText(int controlId) const {
    switch (controlId) {
        case kEngineRpm:
            return engineRpm_->text();
        case kDriveshaftRpm:
            return driveshaftRpm_->text();
        case kGear:
            return gear_->text();
        default:
            return {};
    }
}

// Clamping into the chart happens when the chart paints.
void CMapsDlg::showMarker(int throttleCoordinate, int speedCoordinate) {
    chart_->setMarker(throttleCoordinate, speedCoordinate);
}
