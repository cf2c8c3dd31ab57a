// The telemetry window on the offscreen platform over a real run of the model
// on the demo world: history from the start, zoom, pan, pause, cursor read-out,
// and exports to real files.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>
#include <cmath>

#include "data/data_location.h"
#include "shell/gui/scope_plot.h"
#include "shell/gui/telemetry_window.h"
#include "shell/model_setup.h"
#include "shell/model_substep.h"
#include "shell/scope_layout.h"
#include "shell/scope_signals.h"
#include "shell/tests/qt_test_app.h"
#include "shell/vehicle_loop_model.h"

namespace {

// Two minutes of full throttle on the demo world, recorded as the window's
// loop records: a row after every tick of ten substeps.
class RecordedRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        model_ = new VehicleModel;
        StartPose pose;
        const std::string data = BundledDataFolder();
        SetUpModel(*model_, data + "/vehicles/default.def", data + "/demo/demo.wrl", pose);
        VehicleLoopModel loop(*model_, pose);
        recorder_ = new ScopeRecorder;
        SubstepClock clock;
        for (int tick = 0; tick < 3000; ++tick) {
            for (int i = 0; i < 10; ++i)
                RunSubstep(loop, clock, 0.004, 10, 0.05f, -1.0f, nullptr, false);
            recorder_->record(clock.runTime, model_->stateTable());
        }
    }
    static void TearDownTestSuite() {
        delete recorder_;
        delete model_;
    }

    static void SaveShot(QWidget& w, const char* name) {
        const QByteArray dir = qgetenv("ZAVO_SCREENSHOT_DIR");
        if (!dir.isEmpty()) w.grab().save(QString(dir) + "/" + name);
    }

    static VehicleModel* model_;
    static ScopeRecorder* recorder_;
};
VehicleModel* RecordedRun::model_ = nullptr;
ScopeRecorder* RecordedRun::recorder_ = nullptr;

// Whether an image holds pixels near a colour (a drawn trace).
int PixelsNear(const QImage& image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                40)
                ++n;
        }
    return n;
}

}  // namespace

TEST_F(RecordedRun, OpenedLateTheWindowShowsTheRunFromItsStart) {
    const ScopeHistory& h = recorder_->history();
    ASSERT_NEAR(h.lastTime(), 120.0, 1e-6);
    TelemetryWindow window(h);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.sampleCount(), 3000) << "every tick since the start";

    // The default window: the last 30 s, following the run.
    const AxisRange last = window.plot()->shownTimes();
    EXPECT_NEAR(last.lo, 90, 1e-6);
    EXPECT_NEAR(last.hi, 120, 1e-6);
    window.setTimeWindow(0);
    const AxisRange all = window.plot()->shownTimes();
    EXPECT_NEAR(all.lo, 0.04, 1e-6);
    EXPECT_NEAR(all.hi, 120, 1e-6);

    // The read-out at one time: every trace, the gear as an integer.
    const std::vector<QString> lines = window.plot()->readout(60.0);
    ASSERT_EQ(lines.size(), window.plot()->shownChannels().size());
    EXPECT_TRUE(lines[0].startsWith("speed_kmh ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(" km/h"));
    EXPECT_GT(lines[0].section(' ', 1, 1).toDouble(), 10) << "the car drives";
    const auto gear = std::find_if(lines.begin(), lines.end(),
                                   [](const QString& l) { return l.startsWith("gear "); });
    ASSERT_NE(gear, lines.end());
    EXPECT_FALSE(gear->contains('.')) << gear->toStdString();

    // The charts are drawn: the first trace's blue in the picture.
    window.resize(700, 900);
    const QImage shot = window.plot()->grab().toImage();
    EXPECT_GT(PixelsNear(shot, QColor(30, 90, 200)), 200);
    SaveShot(window, "telemetry_large.png");
    for (int i = 0; i < 3; ++i) {
        window.plot()->repaint();
        std::cout << "[ perf ] whole-run paint at 700x900: " << window.lastPaintMs() << " ms\n";
    }
}

TEST_F(RecordedRun, ZoomPanPauseAndCursor) {
    TelemetryWindow window(recorder_->history());
    window.resize(600, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ScopePlot* plot = window.plot();
    plot->repaint();
    const int chart = 0;
    const QPoint inside(plot->width() / 2, plot->height() / 14);
    ASSERT_EQ(plot->chartAt(inside), chart);

    // The wheel zooms the time about the mouse and stops following.
    const AxisRange before = plot->shownTimes();
    QWheelEvent wheel(inside, plot->mapToGlobal(inside), {}, {0, 240}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &wheel);
    const AxisRange zoomed = plot->shownTimes();
    EXPECT_LT(zoomed.span(), before.span() * 0.7);
    EXPECT_GT(zoomed.lo, before.lo);
    EXPECT_LT(zoomed.hi, before.hi);
    EXPECT_TRUE(window.paused());
    const QAction* pause = window.findChild<QToolBar*>()->actions().front();
    EXPECT_TRUE(pause->isChecked()) << "the Pause button shows it";

    // A drag to the right shows earlier times.
    plot->repaint();
    QTest::mousePress(plot, Qt::LeftButton, {}, inside);
    QTest::mouseMove(plot, inside + QPoint(100, 0));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, inside + QPoint(100, 0));
    EXPECT_LT(plot->shownTimes().lo, zoomed.lo);
    EXPECT_NEAR(plot->shownTimes().span(), zoomed.span(), 1e-9);

    // Shift+wheel zooms the values of the chart under the mouse only.
    QWheelEvent valueWheel(inside, plot->mapToGlobal(inside), {}, {0, 120}, Qt::NoButton,
                           Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &valueWheel);
    EXPECT_TRUE(plot->charts()[0].manualY.has_value());
    EXPECT_FALSE(plot->charts()[1].manualY.has_value());

    // The cursor follows the mouse; its time is under it.
    plot->repaint();
    QTest::mouseMove(plot, inside);
    ASSERT_TRUE(plot->cursorTime().has_value());
    const AxisRange shown = plot->shownTimes();
    EXPECT_GT(*plot->cursorTime(), shown.lo);
    EXPECT_LT(*plot->cursorTime(), shown.hi);

    // Double-click: following again, values fitted.
    QTest::mouseDClick(plot, Qt::LeftButton, {}, inside);
    EXPECT_FALSE(window.paused());
    EXPECT_FALSE(pause->isChecked());
    EXPECT_FALSE(plot->charts()[0].manualY.has_value());
    EXPECT_NEAR(plot->shownTimes().hi, 120, 1e-6);
}

TEST(TelemetryWindow, PauseHoldsTheViewWhileTheRecordingGoesOn) {
    ScopeHistory h(static_cast<int>(ScopeSignals().size()), 5000, 100);
    std::vector<float> row(ScopeSignals().size(), 1.0f);
    int tick = 0;
    auto runTo = [&](double t) {
        while ((tick + 1) * 0.04 <= t + 1e-9) h.add(++tick * 0.04, row.data());
    };
    TelemetryWindow window(h);
    runTo(40);
    window.setPaused(true);
    runTo(50);
    window.refresh();
    EXPECT_NEAR(window.plot()->shownTimes().hi, 40, 1e-9);
    window.setTimeWindow(10);  // a new window ends where the held one did
    EXPECT_NEAR(window.plot()->shownTimes().lo, 30, 1e-9);
    window.setPaused(false);
    EXPECT_NEAR(window.plot()->shownTimes().hi, 50, 1e-9);
    EXPECT_NEAR(window.plot()->shownTimes().lo, 40, 1e-9);
    EXPECT_EQ(h.rowsAdded(), 1250u);
}

TEST_F(RecordedRun, ExportsWhatIsShownToFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TelemetryWindow window(recorder_->history());
    window.setCharts({{"speed_kmh", "no_such_signal"}, {"gear", "position.x"}});
    EXPECT_EQ(window.charts(),
              (TelemetryWindow::ChartNames{{"speed_kmh"}, {"gear", "position.x"}}));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.plot()->showTimes({50, 60});

    const QString csvPath = dir.filePath("shown.csv");
    EXPECT_EQ(window.exportCsv(csvPath), QString());
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    EXPECT_EQ(lines[0], "time (s),speed_kmh (km/h),gear,position.x (m)\r");
    // Rows of 50 s to 60 s, a tick apart, with three values each.
    ASSERT_GE(lines.size(), 250);
    EXPECT_GE(lines[1].split(',')[0].toDouble(), 50.0);
    const QByteArray lastRow = lines[lines.size() - 2];
    EXPECT_LE(lastRow.split(',')[0].toDouble(), 60.0);
    EXPECT_EQ(lastRow.count(','), 3);
    EXPECT_NEAR(lines.size() - 2, 10 / 0.04, 2);

    // Through the toolbar, to the file the user chooses.
    const QString pngPath = dir.filePath("shown.png");
    window.chooseExportFile = [&](const QString& suggested, const QString&) {
        EXPECT_TRUE(suggested.endsWith(".png"));
        return pngPath;
    };
    for (QAction* a : window.findChild<QToolBar*>()->actions())
        if (a->text().startsWith("PNG")) a->trigger();
    QImage image(pngPath);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), window.plot()->size() * window.plot()->devicePixelRatio());
    EXPECT_TRUE(window.paused()) << "the export leaves the view as it was";
    EXPECT_NEAR(window.plot()->shownTimes().lo, 50, 1e-9);

    // A folder that is not there: a reason, not a silent failure.
    EXPECT_FALSE(window.exportCsv(dir.filePath("missing/x.csv")).isEmpty());
    EXPECT_FALSE(window.exportPng(dir.filePath("missing/x.png")).isEmpty());
}

TEST_F(RecordedRun, SmallWindowKeepsLabelsAndFitsTheScreen) {
    TelemetryWindow window(recorder_->history());
    // A new window fits the screen's free area.
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(window.width(), free.width());
    EXPECT_LE(window.height(), free.height());

    window.resize(330, 260);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Seven charts need more height than there is: they scroll instead of shrinking.
    const int line = window.plot()->fontMetrics().height();
    EXPECT_GE(window.plot()->height(), MinimumScopeHeight(7, line));
    SaveShot(window, "telemetry_330x260.png");
    SaveShot(*window.plot(), "telemetry_330x260_plot.png");

    // With two charts it fits without scrolling.
    window.setCharts({{"speed_kmh"}, {"gear"}});
    QTest::qWait(50);
    EXPECT_LE(window.plot()->height(), 260);
    SaveShot(window, "telemetry_330x260_two.png");
}

TEST(TelemetryWindow, EmptyOrOverZoomedViewsStayDrawable) {
    ScopeHistory h(static_cast<int>(ScopeSignals().size()), 100, 100);
    TelemetryWindow window(h);
    window.resize(400, 500);
    window.setPaused(true);
    window.setTimeWindow(0);  // the whole of a run that has not started
    EXPECT_GT(window.plot()->shownTimes().span(), 0);
    EXPECT_FALSE(window.plot()->grab().isNull());

    std::vector<float> row(ScopeSignals().size(), 3.0f);
    h.add(1.0, row.data());
    window.setPaused(false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.plot()->repaint();
    // Zooming the values far in stops at a floor instead of a span of zero.
    const QPoint inside(window.plot()->width() / 2, window.plot()->height() / 14);
    for (int i = 0; i < 200; ++i) {
        QWheelEvent wheel(inside, window.plot()->mapToGlobal(inside), {}, {0, 120}, Qt::NoButton,
                          Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window.plot(), &wheel);
        window.plot()->repaint();
    }
    const auto& y = window.plot()->charts()[0].manualY;
    ASSERT_TRUE(y.has_value());
    EXPECT_GE(y->span(), 0.01 * 0.99) << "km/h: a hundredth of its 1 km/h floor";
}

TEST(TelemetryCharts, SavedAsTextAndReadBack) {
    const TelemetryWindow::ChartNames charts = {{"speed_kmh", "velocity.x"}, {"exchange_3"}};
    const std::string text = TelemetryWindow::EncodeCharts(charts);
    EXPECT_EQ(text, "speed_kmh,velocity.x;exchange_3");
    EXPECT_EQ(TelemetryWindow::DecodeCharts(text), charts);
    // Names that no longer exist are dropped, and with them empty charts.
    EXPECT_EQ(TelemetryWindow::DecodeCharts("gone;gear, gone ,,;"),
              (TelemetryWindow::ChartNames{{"gear"}}));
    EXPECT_TRUE(TelemetryWindow::DecodeCharts("").empty());
}

TEST(TelemetryWindow, SignalsAreChosenByNameAndRemovedFromTheMenu) {
    ScopeHistory h(static_cast<int>(ScopeSignals().size()), 100, 100);
    TelemetryWindow window(h);
    window.setCharts({{"speed_kmh"}, {"gear"}});
    window.show();

    // The chooser: a filter by name, two picks, into a new chart.
    QTimer::singleShot(0, [] {
        QWidget* chooser = QApplication::activeModalWidget();
        ASSERT_NE(chooser, nullptr);
        chooser->findChild<QLineEdit*>()->setText("tire_force _1.z");
        auto* list = chooser->findChild<QListWidget*>();
        int shown = 0;
        for (int i = 0; i < list->count(); ++i)
            if (!list->item(i)->isHidden()) {
                list->item(i)->setSelected(true);
                ++shown;
            }
        EXPECT_EQ(shown, 2) << "tire_force_1.z and tire_force_heading_1.z";
        static_cast<QDialog*>(chooser)->accept();
    });
    for (QAction* a : window.findChild<QToolBar*>()->actions())
        if (a->text().startsWith("Signals")) a->trigger();
    EXPECT_EQ(window.charts(),
              (TelemetryWindow::ChartNames{
                  {"speed_kmh"}, {"gear"}, {"tire_force_1.z", "tire_force_heading_1.z"}}));

    // A chart's menu removes one of its signals, and the chart with its last one.
    auto trigger = [&](int chart, const QString& text) {
        QMenu menu;
        window.plot()->onChartMenu(chart, menu);
        for (QAction* a : menu.actions())
            if (a->text() == text) return a->trigger(), true;
        return false;
    };
    EXPECT_TRUE(trigger(2, "Remove tire_force_1.z"));
    EXPECT_TRUE(trigger(1, "Remove gear"));
    EXPECT_EQ(window.charts(),
              (TelemetryWindow::ChartNames{{"speed_kmh"}, {"tire_force_heading_1.z"}}));
    EXPECT_TRUE(trigger(0, "Default charts"));
    EXPECT_EQ(window.charts(), TelemetryWindow::DefaultCharts());
}
