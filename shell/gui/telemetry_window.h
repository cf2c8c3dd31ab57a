#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class ScopeHistory;
class ScopePlot;
class QAction;
class QComboBox;
class QScrollArea;

// "Telemetry": a scope over the run's recorded signals. Charts of any signals
// by name, a time window and a pause of its own, zoom and pan, a cursor
// read-out, and export of what is shown as CSV or PNG. The history belongs to
// the simulation; the window only shows it.
class TelemetryWindow : public QWidget {
  public:
    // Charts as lists of signal names.
    using ChartNames = std::vector<std::vector<std::string>>;
    static ChartNames DefaultCharts();
    // The time windows offered, seconds; 0 for the whole run.
    static const std::vector<double>& TimeWindows();

    explicit TelemetryWindow(const ScopeHistory& history, QWidget* parent = nullptr);

    // Draws the newest rows (called each tick while the window is shown), at
    // most every kRefreshMs.
    void refresh();
    static constexpr int kRefreshMs = 100;

    // Unknown names are left out and returned.
    std::vector<std::string> setCharts(const ChartNames& charts);
    ChartNames charts() const;
    // "a,b;c" for charts [a, b] and [c], and back (unknown names dropped).
    static std::string EncodeCharts(const ChartNames& charts);
    static ChartNames DecodeCharts(const std::string& text);

    // A pause of the display only: the recording goes on.
    void setPaused(bool paused);
    bool paused() const;
    void setTimeWindow(double seconds);
    double timeWindow() const;

    // What is shown, to files; an empty result on success, else why not.
    QString exportCsv(const QString& path) const;
    QString exportPng(const QString& path) const;
    // Asks for an export file (tests replace it): suggested name, filter; empty to cancel.
    std::function<QString(const QString&, const QString&)> chooseExportFile;

    ScopePlot* plot() const { return plot_; }
    const ScopeHistory& history() const { return history_; }
    // Rows of the run that the window can show.
    int sampleCount() const;
    double lastPaintMs() const;

  private:
    void chooseSignals(int chart);
    void exportWith(const QString& suggested, const QString& filter,
                    QString (TelemetryWindow::*write)(const QString&) const);
    void syncToolbar();

    const ScopeHistory& history_;
    ScopePlot* plot_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QAction* pause_ = nullptr;
    QComboBox* window_ = nullptr;
    QElapsedTimer sinceRefresh_;
};
