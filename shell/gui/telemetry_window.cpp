/*
 * Builds the Telemetry window around a ScopePlot drawn from a shared ScopeHistory, with a toolbar
 * for pause, time window, fit, signal choice and export, and the plot inside a scroll area that
 * scrolls only vertically. The plot holds its charts as signal numbers. setCharts and charts()
 * convert to and from lists of names through ScopeSignalNumber and ScopeSignals. Every edit (the
 * chooser, the context menu, the defaults) reads the current names, changes them and sets them
 * back. The Pause action and the plot's live flag mirror each other: toggling Pause sets live, and
 * onViewChanged copies live back under a signal blocker.
 */
#include "shell/gui/telemetry_window.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/gui/scope_plot.h"
#include "shell/scope_export.h"
#include "shell/scope_history.h"
#include "shell/scope_signals.h"

namespace {

// Zero or less means the whole run; under a minute shows seconds, otherwise minutes, so 90 gives
// "1.5 min" and 300 gives "5 min".
QString WindowText(double seconds) {
    if (seconds <= 0) return "Whole run";
    if (seconds < 60) return QString("%1 s").arg(seconds);
    return QString("%1 min").arg(seconds / 60);
}

// The signal chooser: a filter over every signal's name, unit and group.
class SignalChooser : public QDialog {
  public:
    // charts has one label per existing chart; the combo lists them and then "New chart". An
    // out-of-range chart, such as -1 from the toolbar, preselects New chart.
    SignalChooser(const std::vector<QString>& charts, int chart, QWidget* parent)
        : QDialog(parent) {
        setWindowTitle("Telemetry Signals");
        auto* layout = new QVBoxLayout(this);
        filter_ = new QLineEdit(this);
        filter_->setPlaceholderText("Filter: speed, susp_0, tire_force, exchange_...");
        filter_->setClearButtonEnabled(true);
        layout->addWidget(filter_);
        list_ = new QListWidget(this);
        list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        const auto& all = ScopeSignals();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const ScopeSignal& s = all[i];
            QString text = QString::fromStdString(s.name);
            if (!s.unit.empty()) text += "  (" + QString::fromStdString(s.unit) + ")";
            text += "  \u2014 " + QString::fromStdString(s.group);
            auto* item = new QListWidgetItem(text, list_);
            // The index into ScopeSignals() is stored with the row, so filtering can hide rows
            // without losing which signal each one is.
            item->setData(Qt::UserRole, static_cast<int>(i));
        }
        layout->addWidget(list_, 1);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel("Add to:", this));
        target_ = new QComboBox(this);
        for (const QString& c : charts) target_->addItem(c);
        target_->addItem("New chart");
        target_->setCurrentIndex(chart >= 0 && chart < static_cast<int>(charts.size())
                                     ? chart
                                     : static_cast<int>(charts.size()));
        row->addWidget(target_, 1);
        layout->addLayout(row);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
        buttons->addButton("Add", QDialogButtonBox::AcceptRole);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
        // Every space-separated word must occur, ignoring case, somewhere in the row text, which
        // includes the unit and group; an empty filter has no words and shows every row.
        connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
            const QStringList words = text.split(' ', Qt::SkipEmptyParts);
            for (int i = 0; i < list_->count(); ++i) {
                QListWidgetItem* item = list_->item(i);
                bool match = true;
                for (const QString& w : words)
                    match = match && item->text().contains(w, Qt::CaseInsensitive);
                item->setHidden(!match);
            }
        });
        resize(420, 480);
    }

    // Selected rows that the filter has hidden are left out. The indices are sorted, so signals
    // are added in ScopeSignals() order rather than in click order.
    std::vector<int> chosen() const {
        std::vector<int> out;
        for (QListWidgetItem* item : list_->selectedItems())
            if (!item->isHidden()) out.push_back(item->data(Qt::UserRole).toInt());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Equals the number of existing charts when New chart is chosen, which chooseSignals treats as
    // an append.
    int target() const { return target_->currentIndex(); }

  private:
    QLineEdit* filter_;
    QListWidget* list_;
    QComboBox* target_;
};

}  // namespace

// Names that ScopeSignalNumber does not know are dropped by setCharts, taking a chart with them if
// none of its names remain.
TelemetryWindow::ChartNames TelemetryWindow::DefaultCharts() {
    return {{"speed_kmh"},
            {"engine_speed"},
            {"gear"},
            {"steer_deg"},
            {"throttle", "brake"},
            {"accel_left", "accel_forward"},
            {"susp_0", "susp_1", "susp_2", "susp_3"}};
}

const std::vector<double>& TelemetryWindow::TimeWindows() {
    // The trailing 0 is the whole run; index 2 (30 s) is the starting choice.
    static const std::vector<double> windows = {5, 10, 30, 60, 120, 300, 600, 1800, 0};
    return windows;
}

TelemetryWindow::TelemetryWindow(const ScopeHistory& history, QWidget* parent)
    : QWidget(parent, Qt::Window), history_(history) {
    setWindowTitle("Telemetry");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(bar);
    pause_ = bar->addAction("Pause");
    pause_->setCheckable(true);
    pause_->setShortcut(Qt::Key_Space);
    pause_->setToolTip(
        "Stop following the run (Space); the recording goes on. Dragging or zooming pauses too.");
    window_ = new QComboBox(bar);
    for (double w : TimeWindows()) window_->addItem(WindowText(w), w);
    // Set before the change handler is connected, so the plot's span is set to the same entry
    // separately below to keep combo and plot in step.
    window_->setCurrentIndex(2);
    window_->setToolTip("The time window shown");
    window_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    bar->addWidget(window_);
    QAction* fit = bar->addAction("Fit");
    fit->setToolTip("Follow the run again and fit every chart to its values (double-click)");
    QAction* signalsAction = bar->addAction("Signals\u2026");
    signalsAction->setToolTip("Add signals to a chart or a new chart (right-click a chart)");
    QAction* csv = bar->addAction("CSV\u2026");
    csv->setToolTip("Save the shown time range of every shown signal as CSV");
    QAction* png = bar->addAction("PNG\u2026");
    png->setToolTip("Save the charts as a PNG image");

    plot_ = new ScopePlot(history_, this);
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(plot_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // With horizontal scrolling off and a resizable widget, the plot takes the window's width and
    // scrolls only vertically when it is taller.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll_, 1);
    setCharts(DefaultCharts());
    plot_->setSpan(TimeWindows()[2]);
    plot_->setToolTip(
        "Wheel: zoom time; Shift+wheel: zoom values; drag: pan; double-click: fit; right-click: "
        "signals");

    // Checked means not live: the plot keeps its current range while the history keeps growing.
    connect(pause_, &QAction::toggled, this, [this](bool on) { plot_->setLive(!on); });
    connect(window_, &QComboBox::currentIndexChanged, this,
            [this](int) { plot_->setSpan(window_->currentData().toDouble()); });
    connect(fit, &QAction::triggered, this, [this] {
        plot_->fit();
        syncToolbar();
    });
    connect(signalsAction, &QAction::triggered, this, [this] { chooseSignals(-1); });
    connect(csv, &QAction::triggered, this,
            [this] { exportWith("telemetry.csv", "CSV (*.csv)", &TelemetryWindow::exportCsv); });
    connect(png, &QAction::triggered, this, [this] {
        exportWith("telemetry.png", "PNG image (*.png)", &TelemetryWindow::exportPng);
    });
    // The plot calls this after a pan or zoom that stops it following. Pause then shows as
    // checked, and the blocker in syncToolbar keeps that from toggling live back.
    plot_->onViewChanged = [this] { syncToolbar(); };
    // chart is -1 when the click missed every chart, and then only Add signals and Default charts
    // are offered. Each Remove action reads the charts again when it is triggered. A chart left
    // with no names is removed, so later charts move down one index.
    plot_->onChartMenu = [this](int chart, QMenu& menu) {
        menu.addAction("Add signals\u2026", [this, chart] { chooseSignals(chart); });
        ChartNames names = charts();
        if (chart >= 0) {
            for (const std::string& name : names[static_cast<std::size_t>(chart)]) {
                menu.addAction("Remove " + QString::fromStdString(name), [this, chart, name] {
                    ChartNames now = charts();
                    auto& c = now[static_cast<std::size_t>(chart)];
                    c.erase(std::remove(c.begin(), c.end(), name), c.end());
                    if (c.empty()) now.erase(now.begin() + chart);
                    setCharts(now);
                });
            }
            menu.addAction("Remove this chart", [this, chart] {
                ChartNames now = charts();
                now.erase(now.begin() + chart);
                setCharts(now);
            });
        }
        menu.addSeparator();
        menu.addAction("Default charts", [this] { setCharts(DefaultCharts()); });
    };

    // The default picker is a save dialog that starts in the current directory with the suggested
    // file name.
    chooseExportFile = [this](const QString& suggested, const QString& filter) {
        return QFileDialog::getSaveFileName(this, "Telemetry Export",
                                            QDir::current().filePath(suggested), filter);
    };

    // A size that fits the screen the window opens on, whatever its scaling.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // For example, an available area 728 pixels high bounds the 760 default to 655, since 728 ×
    // 0.9 = 655.2 rounds down.
    QSize size(560, 760);
    if (screen) size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    resize(size);
}

// Nothing is drawn while paused, since the shown range does not move. The first call always draws,
// because the timer has not been started yet.
void TelemetryWindow::refresh() {
    // Ten redraws a second follow a run well and leave the ticks their time.
    if (!plot_->live() || (sinceRefresh_.isValid() && sinceRefresh_.elapsed() < kRefreshMs)) return;
    sinceRefresh_.start();
    plot_->update();
}

// Unknown names are collected and returned, a name repeated in one chart is kept once, and a chart
// with no known names is dropped, so the chart count can shrink. For example, if "x" is unknown,
// {{"x", "speed_kmh", "speed_kmh"}} gives one chart of speed_kmh and returns {"x"}.
std::vector<std::string> TelemetryWindow::setCharts(const ChartNames& charts) {
    std::vector<std::string> unknown;
    std::vector<ScopePlot::Chart> plotCharts;
    for (const auto& names : charts) {
        ScopePlot::Chart c;
        for (const std::string& name : names) {
            const int n = ScopeSignalNumber(name);
            if (n < 0)
                unknown.push_back(name);
            else if (std::find(c.channels.begin(), c.channels.end(), n) == c.channels.end())
                c.channels.push_back(n);
        }
        if (!c.channels.empty()) plotCharts.push_back(std::move(c));
    }
    plot_->setCharts(std::move(plotCharts));
    return unknown;
}

// Rebuilt from signal numbers, so the result has no unknown or repeated names and can differ from
// what was last passed to setCharts.
TelemetryWindow::ChartNames TelemetryWindow::charts() const {
    ChartNames out;
    for (const ScopePlot::Chart& c : plot_->charts()) {
        out.emplace_back();
        for (int ch : c.channels) out.back().push_back(ScopeSignals()[ch].name);
    }
    return out;
}

// For example, [[a, b], [c]] gives "a,b;c" and an empty list gives an empty string; names are
// joined as they are, with nothing escaped.
std::string TelemetryWindow::EncodeCharts(const ChartNames& charts) {
    std::string text;
    for (std::size_t c = 0; c < charts.size(); ++c) {
        if (c > 0) text += ';';
        for (std::size_t k = 0; k < charts[c].size(); ++k) {
            if (k > 0) text += ',';
            text += charts[c][k];
        }
    }
    return text;
}

// Empty pieces are skipped and names trimmed, so "a, b;;c" gives [[a, b], [c]]; unknown names are
// dropped, and so are charts left with no names.
TelemetryWindow::ChartNames TelemetryWindow::DecodeCharts(const std::string& text) {
    ChartNames charts;
    for (const QString& chart : QString::fromStdString(text).split(';', Qt::SkipEmptyParts)) {
        std::vector<std::string> names;
        for (const QString& name : chart.split(',', Qt::SkipEmptyParts)) {
            const std::string n = name.trimmed().toStdString();
            if (ScopeSignalNumber(n) >= 0) names.push_back(n);
        }
        if (!names.empty()) charts.push_back(std::move(names));
    }
    return charts;
}

void TelemetryWindow::setPaused(bool paused) {
    // When the state changes, the action emits toggled, whose handler sets the plot's live flag.
    pause_->setChecked(paused);
}

bool TelemetryWindow::paused() const {
    return !plot_->live();
}

// A listed value goes through the combo, whose change handler sets the span. Any other value sets
// the span directly and leaves the combo showing its previous entry.
void TelemetryWindow::setTimeWindow(double seconds) {
    const auto& windows = TimeWindows();
    const auto it = std::find(windows.begin(), windows.end(), seconds);
    if (it != windows.end()) {
        window_->setCurrentIndex(static_cast<int>(it - windows.begin()));
    } else {
        plot_->setSpan(seconds);
    }
}

double TelemetryWindow::timeWindow() const {
    return plot_->span();
}

void TelemetryWindow::syncToolbar() {
    // The blocker stops toggled from calling setLive back on the plot, which would change its view
    // a second time.
    const QSignalBlocker block(pause_);
    pause_->setChecked(!plot_->live());
}

int TelemetryWindow::sampleCount() const {
    // Counts the time column of a collect over the whole recorded range with no channels asked
    // for.
    return static_cast<int>(
        history_.collect(history_.firstTime(), history_.lastTime(), {}).t.size());
}

double TelemetryWindow::lastPaintMs() const {
    return plot_->lastPaintMs();
}

// Header names and units are listed for every signal, in signal-number order, while the rows cover
// only the shown time range and the shown channels.
QString TelemetryWindow::exportCsv(const QString& path) const {
    std::vector<std::string> names, units;
    for (const ScopeSignal& s : ScopeSignals()) {
        names.push_back(s.name);
        units.push_back(s.unit);
    }
    const AxisRange shown = plot_->shownTimes();
    const std::string text =
        ScopeCsv(history_, shown.lo, shown.hi, plot_->shownChannels(), names, units);
    // QSaveFile replaces the target only on a successful commit, so a failed write leaves any
    // existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit())
        return QString("Could not write %1: %2").arg(path, file.errorString());
    return {};
}

QString TelemetryWindow::exportPng(const QString& path) const {
    // Grabs the plot widget itself, not the toolbar or the scroll area around it.
    const QPixmap image = plot_->grab();
    if (image.isNull() || !image.save(path, "PNG"))
        return QString("Could not write the image %1 (check the folder and its rights).").arg(path);
    return {};
}

// The view stays paused during the file dialog and any error box, and the earlier state is
// restored afterwards, so a view that was already paused stays paused. On cancel, or with no
// picker set, nothing is written.
void TelemetryWindow::exportWith(const QString& suggested, const QString& filter,
                                 QString (TelemetryWindow::*write)(const QString&) const) {
    // What is shown stays put while the user picks a file.
    const bool wasPaused = paused();
    setPaused(true);
    const QString path = chooseExportFile ? chooseExportFile(suggested, filter) : QString();
    if (!path.isEmpty()) {
        const QString error = (this->*write)(path);
        if (!error.isEmpty()) QMessageBox::warning(this, "Telemetry Export", error);
    }
    setPaused(wasPaused);
}

// Labels number charts from 1 and list their signal names. A target past the end appends a new
// chart, and a name already in the target chart is later kept only once by setCharts.
void TelemetryWindow::chooseSignals(int chart) {
    ChartNames now = charts();
    std::vector<QString> labels;
    for (std::size_t c = 0; c < now.size(); ++c) {
        QString label = QString("Chart %1: ").arg(c + 1);
        for (std::size_t k = 0; k < now[c].size(); ++k)
            label += (k ? ", " : "") + QString::fromStdString(now[c][k]);
        labels.push_back(label);
    }
    SignalChooser chooser(labels, chart, this);
    if (chooser.exec() != QDialog::Accepted) return;
    const std::vector<int> chosen = chooser.chosen();
    if (chosen.empty()) return;
    const std::size_t target = static_cast<std::size_t>(chooser.target());
    if (target >= now.size()) now.emplace_back();
    for (int ch : chosen) now[target].push_back(ScopeSignals()[ch].name);
    setCharts(now);
}
