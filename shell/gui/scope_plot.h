#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "shell/scope_axis.h"
#include "shell/scope_history.h"

class QMenu;

// The scope's charts: traces of recorded signals over a shared time axis, with
// grid, units, a cursor read-out, wheel zoom and drag pan.
class ScopePlot : public QWidget {
  public:
    struct Chart {
        std::vector<int> channels;         // signal numbers
        std::optional<AxisRange> manualY;  // set by zoom or pan; otherwise it fits the data
    };

    ScopePlot(const ScopeHistory& history, QWidget* parent = nullptr);

    void setCharts(std::vector<Chart> charts);
    const std::vector<Chart>& charts() const { return charts_; }
    // Every shown signal once, in chart order.
    std::vector<int> shownChannels() const;

    // Live: the time window ends at the newest row. Otherwise the range stays put.
    bool live() const { return live_; }
    void setLive(bool live);
    // Seconds the window shows; 0 for the whole run.
    double span() const { return span_; }
    void setSpan(double seconds);
    // The time range shown now.
    AxisRange shownTimes() const;
    // Shows a time range (not live).
    void showTimes(const AxisRange& range);
    // Live, whole span, every chart fitted to its data.
    void fit();

    // The cursor's time, when the mouse is over the charts.
    std::optional<double> cursorTime() const { return cursor_; }
    void setCursorTime(std::optional<double> t);
    // "name value unit" of every trace at time t (the newest shown row without one).
    std::vector<QString> readout(std::optional<double> t) const;

    // Called when the user pans or zooms (the view stops following), and to add
    // entries to a chart's context menu (chart index, menu).
    std::function<void()> onViewChanged;
    std::function<void(int, QMenu&)> onChartMenu;

    double lastPaintMs() const { return lastPaintMs_; }
    QSize sizeHint() const override { return {520, 640}; }
    QSize minimumSizeHint() const override;

    // The chart under a point of the widget; -1 for none.
    int chartAt(QPoint p) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct ChartView;
    // channels and rows are shownChannels() and their rows in shownTimes().
    std::vector<ChartView> prepare(const QFontMetrics& fm, const std::vector<int>& channels,
                                   const ScopeHistory::Rows& rows, int& margin) const;
    std::vector<QString> readoutOf(const std::vector<int>& channels, const ScopeHistory::Rows& rows,
                                   std::optional<double> t) const;
    double timeAtX(int x) const;
    void updateMinimumHeight();
    void viewChanged();

    const ScopeHistory& history_;
    std::vector<Chart> charts_;
    bool live_ = true;
    double span_ = 30;
    AxisRange frozen_{0, 30};
    std::optional<double> cursor_;
    // The geometry of the last paint, for the mouse.
    struct PlotBox {
        QRect rect;
        AxisRange y;
    };
    std::vector<PlotBox> boxes_;
    // A drag in progress: where it started and the ranges then.
    std::optional<QPoint> dragFrom_;
    AxisRange dragTimes_;
    int dragChart_ = -1;
    AxisRange dragY_;
    double lastPaintMs_ = 0;
};
