/*
 * Draws stacked charts over a shared time axis from ScopeHistory rows, and lets the mouse pan,
 * zoom and read values. The time window is either live, following the history's newest time with
 * width span_, or the fixed frozen_ range set by the wheel, a drag, showTimes or leaving live
 * mode. fit returns to live and drops every chart's manual value range. Each paint collects rows
 * for the window once; prepare derives each chart's value range, ticks and label margin,
 * LayoutScope places the charts, and the painted rects and ranges are kept in boxes_. The mouse
 * handlers map pixels back to times and values through those boxes, so input acts on the last
 * painted geometry.
 */
#include "shell/gui/scope_plot.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "shell/scope_history.h"
#include "shell/scope_layout.h"
#include "shell/scope_signals.h"

namespace {

const QColor kTraceColours[] = {QColor(30, 90, 200), QColor(200, 40, 40),  QColor(20, 140, 60),
                                QColor(220, 130, 0), QColor(140, 60, 170), QColor(0, 150, 160),
                                QColor(120, 90, 40), QColor(90, 90, 90)};
const QColor kGrid(225, 225, 225), kZero(170, 170, 170), kFrame(160, 160, 160);

// Wheel steps zoom by this factor each.
constexpr double kZoomStep = 0.8;
// The narrowest time window a zoom reaches, seconds.
constexpr double kMinTimeSpan = 0.2;

QColor TraceColour(int i) {
    // Colours go by a trace's index within its chart and cycle, so the ninth trace of a chart
    // repeats the first colour.
    return kTraceColours[static_cast<std::size_t>(i) % std::size(kTraceColours)];
}

const ScopeSignal* SignalOf(int channel) {
    const auto& all = ScopeSignals();
    // An out-of-range channel gives nullptr; callers skip such channels or treat them as having no
    // unit.
    return channel >= 0 && channel < static_cast<int>(all.size()) ? &all[channel] : nullptr;
}

QString Unit(int channel) {
    const ScopeSignal* s = SignalOf(channel);
    return s ? QString::fromStdString(s->unit) : QString();
}

}  // namespace

// What one chart shows in this paint.
struct ScopePlot::ChartView {
    // The value range of this paint: the chart's manualY, or a fit to the visible data.
    AxisRange y;
    AxisTicks ticks;
    // One label per entry in ticks.values, in the same order.
    std::vector<QString> labels;
    // Empty unless every trace of the chart has the same unit.
    QString unit;
    // True only when the chart has channels and every known signal among them is integer.
    bool integer = false;
};

ScopePlot::ScopePlot(const ScopeHistory& history, QWidget* parent)
    : QWidget(parent), history_(history) {
    // paintEvent fills the whole rect white first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tracking lets the cursor line follow the mouse with no button held.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

void ScopePlot::setCharts(std::vector<Chart> charts) {
    charts_ = std::move(charts);
    updateMinimumHeight();
    update();
}

// Channels appear in order of first use, without duplicates. This is the column order of collect's
// rows, and readoutOf and paintEvent index rows.values by it.
std::vector<int> ScopePlot::shownChannels() const {
    std::vector<int> all;
    for (const Chart& c : charts_)
        for (int ch : c.channels)
            if (std::find(all.begin(), all.end(), ch) == all.end()) all.push_back(ch);
    return all;
}

void ScopePlot::setLive(bool live) {
    if (live == live_) return;
    // Leaving live mode freezes the range currently shown, so the view does not jump.
    if (!live) frozen_ = shownTimes();
    live_ = live;
    update();
}

void ScopePlot::setSpan(double seconds) {
    // A negative span clamps to 0, which means the whole history. When frozen, the right edge is
    // kept: a frozen 10..20 with span 5 becomes 15..20, and span 0 gives first..last.
    span_ = std::max(seconds, 0.0);
    if (!live_) {
        const AxisRange shown = frozen_;
        frozen_ = span_ > 0 ? AxisRange{shown.hi - span_, shown.hi}
                            : AxisRange{history_.firstTime(), history_.lastTime()};
    }
    update();
}

AxisRange ScopePlot::shownTimes() const {
    if (!live_) {
        // A frozen range narrower than 0.2 s is widened to the left: 5.0..5.1 shows as 4.9..5.1.
        if (frozen_.span() >= kMinTimeSpan) return frozen_;
        return {frozen_.hi - kMinTimeSpan, frozen_.hi};
    }
    // An empty history is treated as a run at time 0.
    const double first = history_.empty() ? 0 : history_.firstTime();
    const double last = history_.empty() ? 0 : history_.lastTime();
    // Until the run fills the window, it fills from the left.
    if (span_ > 0) {
        // Example with span 10: first 2 and last 5 give hi = max(5, 12) = 12, a window of 2..12.
        // With last 30 the window is 20..30.
        const double hi = std::max(last, first + span_);
        return {hi - span_, hi};
    }
    // Span 0 shows the whole history, and at least 0.2 s of it.
    return {first, std::max(last, first + kMinTimeSpan)};
}

void ScopePlot::showTimes(const AxisRange& range) {
    frozen_ = range;
    live_ = false;
    update();
}

void ScopePlot::fit() {
    live_ = true;
    // fit only repaints. The double-click handler adds viewChanged so the owner hears of it.
    for (Chart& c : charts_) c.manualY.reset();
    update();
}

void ScopePlot::setCursorTime(std::optional<double> t) {
    cursor_ = t;
    update();
}

std::vector<QString> ScopePlot::readout(std::optional<double> t) const {
    const AxisRange shown = shownTimes();
    const std::vector<int> channels = shownChannels();
    // Collects its own rows for the current window; paintEvent calls readoutOf with the rows it
    // already holds.
    return readoutOf(channels, history_.collect(shown.lo, shown.hi, channels), t);
}

std::vector<QString> ScopePlot::readoutOf(const std::vector<int>& channels,
                                          const ScopeHistory::Rows& rows,
                                          std::optional<double> t) const {
    std::vector<QString> lines;
    const AxisRange shown = shownTimes();
    // Without a cursor: the newest row inside the window.
    double at = t.value_or(shown.hi);
    if (!t) {
        for (std::size_t i = rows.t.size(); i-- > 0;)
            if (rows.t[i] <= shown.hi) {
                at = rows.t[i];
                break;
            }
    }
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const ScopeSignal* s = SignalOf(channels[c]);
        if (!s) continue;
        // rows.values[c] belongs to channels[c], so rows must have been collected for this same
        // channel list.
        const double v = ValueAt(rows.t, rows.values[c], at);
        QString line = QString::fromStdString(s->name) + " " +
                       QString::fromStdString(ReadoutNumber(v, s->minSpan / 100, s->integer));
        if (!s->unit.empty()) line += " " + QString::fromStdString(s->unit);
        lines.push_back(line);
    }
    return lines;
}

QSize ScopePlot::minimumSizeHint() const {
    const int line = fontMetrics().height();
    // The height grows with the number of charts and the font's line height.
    return {260, MinimumScopeHeight(static_cast<int>(charts_.size()), line)};
}

void ScopePlot::updateMinimumHeight() {
    setMinimumHeight(minimumSizeHint().height());
}

void ScopePlot::changeEvent(QEvent* event) {
    // A font change alters the line height, so the minimum height is recomputed.
    if (event->type() == QEvent::FontChange) updateMinimumHeight();
    QWidget::changeEvent(event);
}

// Uses boxes_ from the last paint. Before the first paint, and outside every chart (for example on
// the time axis), it gives -1.
int ScopePlot::chartAt(QPoint p) const {
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        const QRect& r = boxes_[i].rect;
        // The title line above a plot belongs to its chart too.
        const int lineHeight = fontMetrics().height();
        if (p.y() >= r.top() - lineHeight && p.y() <= r.bottom()) return static_cast<int>(i);
    }
    return -1;
}

double ScopePlot::timeAtX(int x) const {
    if (boxes_.empty()) return 0;
    const QRect& r = boxes_.front().rect;
    const AxisRange t = shownTimes();
    // Example: first box at left 50 and width 200, window 10..20, x 150 gives 10 + 100/200 × 10 =
    // 15. max(width, 1) keeps a zero-width box from dividing by zero.
    return t.lo + (x - r.left()) / static_cast<double>(std::max(r.width(), 1)) * t.span();
}

std::vector<ScopePlot::ChartView> ScopePlot::prepare(const QFontMetrics& fm,
                                                     const std::vector<int>& channels,
                                                     const ScopeHistory::Rows& rows,
                                                     int& margin) const {
    const int line = fm.height();
    const AxisRange times = shownTimes();
    // The margin depends on the tick labels, and the labels on tick counts that need plot heights,
    // so the heights come from a trial layout with margin 0.
    const ScopeGeometry trial =
        LayoutScope(width(), height(), static_cast<int>(charts_.size()), line, 0);
    std::vector<ChartView> views;
    // The smallest margin leaves room for two digits plus a line height.
    margin = fm.horizontalAdvance("00") + line;
    for (std::size_t c = 0; c < charts_.size(); ++c) {
        const Chart& chart = charts_[c];
        ChartView v;
        double minSpan = 0;
        v.integer = !chart.channels.empty();
        for (int ch : chart.channels) {
            if (const ScopeSignal* s = SignalOf(ch)) {
                minSpan = std::max(minSpan, s->minSpan);
                v.integer = v.integer && s->integer;
            }
        }
        // The axis' unit when the traces share one; their read-outs name each.
        if (!chart.channels.empty()) v.unit = Unit(chart.channels.front());
        // One differing unit, including the empty unit of an unknown channel, clears the axis
        // unit.
        for (int ch : chart.channels)
            if (Unit(ch) != v.unit) v.unit.clear();
        if (chart.manualY) {
            v.y = *chart.manualY;
        } else {
            // The automatic range spans the lows and highs of visible rows; non-finite entries are
            // ignored. If none are finite, lo stays +INFINITY and hi -INFINITY for FitValueRange
            // to handle.
            double lo = INFINITY, hi = -INFINITY;
            for (int ch : chart.channels) {
                const auto column = std::find(channels.begin(), channels.end(), ch);
                if (column == channels.end()) continue;
                const std::size_t k = static_cast<std::size_t>(column - channels.begin());
                for (std::size_t i = 0; i < rows.t.size(); ++i) {
                    if (rows.t[i] < times.lo || rows.t[i] > times.hi) continue;
                    if (std::isfinite(rows.lows[k][i])) lo = std::min<double>(lo, rows.lows[k][i]);
                    if (std::isfinite(rows.highs[k][i]))
                        hi = std::max<double>(hi, rows.highs[k][i]);
                }
            }
            // Signals without a minimum span fall back to a span of 1.
            v.y = FitValueRange(lo, hi, minSpan > 0 ? minSpan : 1);
        }
        // If the trial layout has fewer charts, a plot height of three lines is assumed.
        const int plotHeight = c < trial.charts.size() ? trial.charts[c].plot.h : line * 3;
        v.ticks = NiceTicks(v.y, MaxValueTicks(plotHeight, line), v.integer);
        for (double t : v.ticks.values) {
            v.labels.push_back(QString::fromStdString(TickLabel(t, v.ticks.step)));
            // The margin grows to the widest label plus half a line and 4 px.
            margin = std::max(margin, fm.horizontalAdvance(v.labels.back()) + line / 2 + 4);
        }
        margin = std::max(margin, fm.horizontalAdvance(v.unit) + 8);
        views.push_back(std::move(v));
    }
    return views;
}

void ScopePlot::paintEvent(QPaintEvent*) {
    QElapsedTimer timer;
    timer.start();
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QFontMetrics fm = p.fontMetrics();
    const int line = fm.height();
    const AxisRange times = shownTimes();
    const std::vector<int> channels = shownChannels();
    // These rows are shared by prepare, the traces and the read-outs, so all of them show the same
    // data.
    const ScopeHistory::Rows rows = history_.collect(times.lo, times.hi, channels);
    int margin = 0;
    const std::vector<ChartView> views = prepare(fm, channels, rows, margin);
    const ScopeGeometry g =
        LayoutScope(width(), height(), static_cast<int>(charts_.size()), line, margin);
    // Every chart channel is in channels by construction of shownChannels, so this find succeeds.
    auto column = [&](int ch) {
        return static_cast<std::size_t>(std::find(channels.begin(), channels.end(), ch) -
                                        channels.begin());
    };

    // Time ticks, from the width of the widest label they can have.
    const bool clock = TimeAxisUsesClock(times);
    // The widest time label is estimated from the label of the right edge at an eighth of the
    // span.
    const int timeLabelWidth =
        fm.horizontalAdvance(QString::fromStdString(TimeLabel(times.hi, times.span() / 8, clock)));
    const AxisTicks timeTicks = TimeTicks(times, MaxTimeTicks(g.timeAxis.w, timeLabelWidth, line));
    auto xOf = [&](double t) {
        return g.timeAxis.x + (t - times.lo) / times.span() * g.timeAxis.w;
    };

    boxes_.clear();
    const std::optional<double> at = cursor_;
    const std::vector<QString> readouts = readoutOf(channels, rows, at);
    for (std::size_t c = 0; c < charts_.size(); ++c) {
        const ChartView& v = views[c];
        const auto& geometry = g.charts[c];
        const QRect plot(geometry.plot.x, geometry.plot.y, geometry.plot.w, geometry.plot.h);
        // boxes_ is rebuilt on every paint for the mouse handlers.
        boxes_.push_back({plot, v.y});
        auto yOf = [&](double value) {
            return plot.bottom() - (value - v.y.lo) / v.y.span() * plot.height();
        };

        // Grid, zero line and frame.
        p.setPen(kGrid);
        for (double t : timeTicks.values)
            p.drawLine(QPointF(xOf(t), plot.top()), QPointF(xOf(t), plot.bottom()));
        for (double value : v.ticks.values)
            p.drawLine(QPointF(plot.left(), yOf(value)), QPointF(plot.right(), yOf(value)));
        // The zero line is drawn only when the range strictly straddles zero.
        if (v.y.lo < 0 && v.y.hi > 0) {
            p.setPen(kZero);
            p.drawLine(QPointF(plot.left(), yOf(0)), QPointF(plot.right(), yOf(0)));
        }
        p.setPen(kFrame);
        p.drawRect(plot.adjusted(0, 0, -1, -1));

        // Value labels right-aligned in the margin, none over another.
        p.setPen(Qt::black);
        // A label is drawn only if it ends above the top of the last label drawn, so ticks that
        // would overlap it are dropped, given ticks that run upward.
        int lastTop = INT32_MAX;
        for (std::size_t i = 0; i < v.ticks.values.size(); ++i) {
            int top = static_cast<int>(std::lround(yOf(v.ticks.values[i]))) - line / 2;
            // Labels are kept within the plot's height, with 1 px of overhang allowed.
            top = std::clamp(top, plot.top() - 1, plot.bottom() - line + 1);
            if (top + line > lastTop) continue;
            p.drawText(QRect(0, top, margin - line / 2, line), Qt::AlignRight | Qt::AlignVCenter,
                       v.labels[i]);
            lastTop = top;
        }
        // The unit over the labels, on the title line.
        p.setPen(QColor(90, 90, 90));
        p.drawText(QRect(0, geometry.title.y, margin - line / 2, line),
                   Qt::AlignRight | Qt::AlignVCenter, v.unit);

        // Traces: per pixel column the first, lowest, highest and last value.
        p.save();
        p.setClipRect(plot);
        // Smooth lines while rows are sparse; dense rows draw as columns, where
        // smoothing costs much and shows little.
        p.setRenderHint(QPainter::Antialiasing,
                        rows.t.size() < 2 * static_cast<std::size_t>(plot.width()));
        const Chart& chart = charts_[c];
        for (std::size_t k = 0; k < chart.channels.size(); ++k) {
            const std::size_t col = column(chart.channels[k]);
            const std::vector<float>& values = rows.values[col];
            const std::vector<float>& lows = rows.lows[col];
            const std::vector<float>& highs = rows.highs[col];
            QPolygonF polyline;
            // Short pieces: the stroker's cost grows faster than the points of one line.
            auto flush = [&] {
                constexpr int kPiece = 64;
                // Consecutive pieces share one point (step 63), so the line has no gaps. With 130
                // points the pieces cover 0..63, 63..126 and 126..129.
                for (int from = 0; from + 1 < polyline.size(); from += kPiece - 1)
                    p.drawPolyline(polyline.constData() + from,
                                   std::min<int>(kPiece, static_cast<int>(polyline.size()) - from));
                // A polyline of one point draws nothing, so a lone value is drawn as a point.
                if (polyline.size() == 1) p.drawPoint(polyline.front());
                polyline.clear();
            };
            p.setPen(QPen(TraceColour(static_cast<int>(k)), 1.5));
            // INT32_MIN means no pixel column is open.
            int columnX = INT32_MIN;
            double colMin = 0, colMax = 0, colLast = 0;
            // The open column's stroke runs from its first point to the lowest, highest and last
            // values, and repeats are skipped. First 3, min 1, max 3, last 3 gives points at 3, 1,
            // 3.
            auto emitColumn = [&] {
                if (columnX == INT32_MIN) return;
                polyline << QPointF(columnX, yOf(colMin));
                if (colMax != colMin) polyline << QPointF(columnX, yOf(colMax));
                if (colLast != colMax) polyline << QPointF(columnX, yOf(colLast));
            };
            for (std::size_t i = 0; i < rows.t.size(); ++i) {
                const double value = values[i];
                // A non-finite value ends the line, leaving a gap in the trace.
                if (!std::isfinite(value)) {
                    emitColumn();
                    columnX = INT32_MIN;
                    flush();
                    continue;
                }
                // A thinned row also stands for the lowest and highest of its ticks.
                const double low =
                    std::isfinite(lows[i]) ? std::min<double>(lows[i], value) : value;
                const double high =
                    std::isfinite(highs[i]) ? std::max<double>(highs[i], value) : value;
                const int x = static_cast<int>(std::floor(xOf(rows.t[i])));
                if (x != columnX) {
                    emitColumn();
                    columnX = x;
                    colMin = low;
                    colMax = high;
                    // The first row of a column is placed at its exact x; the column's min, max
                    // and last are placed at the integer x.
                    polyline << QPointF(xOf(rows.t[i]), yOf(value));
                } else {
                    colMin = std::min(colMin, low);
                    colMax = std::max(colMax, high);
                }
                colLast = value;
            }
            emitColumn();
            flush();
        }
        p.restore();

        // Title line: each trace's read-out in its colour, elided to fit.
        int x = geometry.title.x;
        const int right = geometry.title.right();
        // Read-outs are indexed by column, in the same order as channels. Drawing stops once the
        // title line is full, and colours go by k to match the traces.
        for (std::size_t k = 0; k < chart.channels.size() && x < right; ++k) {
            const std::size_t r = column(chart.channels[k]);
            if (r >= readouts.size()) continue;
            const QString text = fm.elidedText(readouts[r], Qt::ElideRight, right - x);
            p.setPen(TraceColour(static_cast<int>(k)));
            p.drawText(QRect(x, geometry.title.y, right - x, line),
                       Qt::AlignLeft | Qt::AlignVCenter, text);
            // The next read-out starts one line height after this one.
            x += fm.horizontalAdvance(text) + line;
        }
    }

    // Time labels under the last chart, none over another or past the edges.
    p.setPen(Qt::black);
    int lastRight = INT32_MIN;
    for (double t : timeTicks.values) {
        const QString text = QString::fromStdString(TimeLabel(t, timeTicks.step, clock));
        const int w = fm.horizontalAdvance(text);
        // Each label is centred on its tick and clamped inside the widget. A label closer than
        // half a line to the previous one is skipped.
        const int left = std::clamp(static_cast<int>(std::lround(xOf(t))) - w / 2, 0, width() - w);
        if (left < lastRight + line / 2) continue;
        p.drawText(QRect(left, g.timeAxis.y, w, line), Qt::AlignCenter, text);
        lastRight = left + w;
    }
    // The unit of the time axis at its left, where no label is.
    const QString timeUnit = clock ? "m:s" : "s";
    // The unit is drawn only if it fits left of the time axis and inside the margin.
    if (fm.horizontalAdvance(timeUnit) + 4 < std::min(margin - line / 2, g.timeAxis.x)) {
        p.setPen(QColor(90, 90, 90));
        p.drawText(QRect(0, g.timeAxis.y, margin - line / 2, line),
                   Qt::AlignRight | Qt::AlignVCenter, timeUnit);
    }

    // The cursor: a line through every chart and its time over the time axis.
    if (at && *at >= times.lo && *at <= times.hi && !boxes_.empty()) {
        const double x = xOf(*at);
        p.setPen(QPen(QColor(0, 0, 0, 140), 1, Qt::DashLine));
        p.drawLine(QPointF(x, boxes_.front().rect.top()), QPointF(x, boxes_.back().rect.bottom()));
        // A tenth of the tick step gives the cursor's time one more digit than the axis labels.
        const QString text = QString::fromStdString(TimeLabel(*at, timeTicks.step / 10, clock));
        const int w = fm.horizontalAdvance(text) + 6;
        const int left = std::clamp(static_cast<int>(std::lround(x)) - w / 2, 0, width() - w);
        const QRect box(left, g.timeAxis.y, w, line);
        p.fillRect(box, QColor(255, 255, 220));
        p.setPen(Qt::black);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.drawText(box, Qt::AlignCenter, text);
    }
    // Paint time in milliseconds, with fractions.
    lastPaintMs_ = timer.nsecsElapsed() / 1e6;
}

void ScopePlot::viewChanged() {
    // Only user gestures (wheel, drag, double-click) reach here; setSpan, setLive, showTimes and
    // fit only repaint.
    if (onViewChanged) onViewChanged();
    update();
}

void ScopePlot::wheelEvent(QWheelEvent* event) {
    // One notch is 120 units: a notch up gives factor 0.8, a notch down 1.25.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0 || boxes_.empty()) return;
    const double factor = std::pow(kZoomStep, steps);
    const QPoint pos = event->position().toPoint();
    const int chart = chartAt(pos);
    // Shift or Ctrl over a chart zooms that chart's value axis; otherwise the time axis is zoomed
    // about the time under the mouse, and live mode ends.
    if ((event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) && chart >= 0) {
        // The value axis of the chart under the mouse.
        const PlotBox& box = boxes_[static_cast<std::size_t>(chart)];
        // The value under the mouse, found from its pixel height in the chart's last painted
        // range.
        const double value = box.y.lo + (box.rect.bottom() - pos.y()) /
                                            static_cast<double>(box.rect.height()) * box.y.span();
        // Down to a hundredth of the span the chart's signals are fitted to at least.
        double minSpan = 0;
        for (int ch : charts_[static_cast<std::size_t>(chart)].channels)
            if (const ScopeSignal* s = SignalOf(ch)) minSpan = std::max(minSpan, s->minSpan / 100);
        charts_[static_cast<std::size_t>(chart)].manualY =
            ZoomAbout(box.y, value, factor, std::max(minSpan, std::fabs(value) * 1e-6));
    } else {
        // A time zoom goes no narrower than kMinTimeSpan.
        frozen_ = ZoomAbout(shownTimes(), timeAtX(pos.x()), factor, kMinTimeSpan);
        live_ = false;
    }
    event->accept();
    viewChanged();
}

void ScopePlot::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // A drag keeps its start position, window and value range, and each move is measured from
    // these rather than step by step, so rounding does not build up.
    dragFrom_ = event->position().toPoint();
    dragTimes_ = shownTimes();
    dragChart_ = chartAt(*dragFrom_);
    if (dragChart_ >= 0) dragY_ = boxes_[static_cast<std::size_t>(dragChart_)].y;
}

void ScopePlot::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (dragFrom_ && (event->buttons() & Qt::LeftButton) && !boxes_.empty()) {
        const QRect& r = boxes_.front().rect;
        // Example: a drag of 50 px right on a 200 px plot with a 10 s window gives dt 2.5, and the
        // window moves 2.5 s earlier.
        const double dt = (pos.x() - dragFrom_->x()) / static_cast<double>(std::max(r.width(), 1)) *
                          dragTimes_.span();
        frozen_ = {dragTimes_.lo - dt, dragTimes_.hi - dt};
        live_ = false;
        if (dragChart_ >= 0 && pos.y() != dragFrom_->y()) {
            const QRect& box = boxes_[static_cast<std::size_t>(dragChart_)].rect;
            // Dragging down raises the range by the same share of its span, so the traces follow
            // the mouse.
            const double dy = (pos.y() - dragFrom_->y()) /
                              static_cast<double>(std::max(box.height(), 1)) * dragY_.span();
            charts_[static_cast<std::size_t>(dragChart_)].manualY =
                AxisRange{dragY_.lo + dy, dragY_.hi + dy};
        }
        viewChanged();
        return;
    }
    if (!boxes_.empty()) {
        const QRect& r = boxes_.front().rect;
        // The cursor shows only within the plots' horizontal extent and over a chart; elsewhere it
        // is cleared.
        if (pos.x() >= r.left() && pos.x() <= r.right() && chartAt(pos) >= 0)
            setCursorTime(timeAtX(pos.x()));
        else if (cursor_)
            setCursorTime(std::nullopt);
    }
}

void ScopePlot::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing the left button ends the drag; later moves only move the cursor.
    if (event->button() == Qt::LeftButton) dragFrom_.reset();
}

void ScopePlot::mouseDoubleClickEvent(QMouseEvent*) {
    fit();
    viewChanged();
}

void ScopePlot::leaveEvent(QEvent*) {
    if (cursor_) setCursorTime(std::nullopt);
}

void ScopePlot::contextMenuEvent(QContextMenuEvent* event) {
    const int chart = chartAt(event->pos());
    QMenu menu(this);
    // The fit entry appears only for a chart with a manual range. onChartMenu receives the chart
    // index, or -1 outside every chart, and may add entries. An empty menu is not shown.
    if (chart >= 0 && charts_[static_cast<std::size_t>(chart)].manualY) {
        menu.addAction("Fit this chart's values", [this, chart] {
            charts_[static_cast<std::size_t>(chart)].manualY.reset();
            // Only a repaint: onViewChanged is not called for this entry.
            update();
        });
    }
    if (onChartMenu) onChartMenu(chart, menu);
    if (!menu.isEmpty()) menu.exec(event->globalPos());
}
