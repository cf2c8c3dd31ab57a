// The simulator's window end to end under a private Xvfb: the bundled demo
// world with a fresh settings file, driving with a virtual joystick and the
// keyboard, logging, export, extra views, shut-down; and the single instance.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <Inventor/nodes/SoPerspectiveCamera.h>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <chrono>
#include <clocale>
#include <cmath>
#include <iostream>
#include <thread>

#include "pluginlink/socket_io.h"
#include "shell/gui/control_dlg.h"
#include "shell/gui/desktop_app.h"
#include "shell/gui/main_window.h"
#include "shell/gui/param_dlg.h"
#include "shell/gui/scene_dlg.h"
#include "shell/gui/stats_dlg.h"
#include "shell/gui/telemetry_window.h"
#include "shell/gui/view_extras.h"
#include "shell/scope_history.h"
#include "shell/simulation_loop.h"
#define signals Q_SIGNALS
#include "view/coin/coin_viewer_widget.h"
#undef signals
#include "shell/tests/virtual_joystick.h"
#include "view/key_list_dialog.h"
#include "view/scene_binding.h"
#include "view/tests/xvfb_environment.h"

namespace {

class DesktopEnvironment : public XvfbEnvironment {
  public:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
        XvfbEnvironment::SetUp();
        std::setlocale(LC_NUMERIC, "C");
    }
};
::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

// Runs the event loop until `done` holds or `ms` have passed.
template <class F>
bool WaitFor(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(20);
    }
    return true;
}

double Distance(const VehicleModel& m, float x0, float y0) {
    const auto& p = m.state().position;
    return std::hypot(p(0, 0) - x0, p(1, 0) - y0);
}

TEST(DesktopWindow, DriveLogExportAndShutDown) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QString ini = dir.filePath("zavo.ini");

    CZAVODlg::Options options;
    options.settingsPath = ini.toStdString();
    options.soundProgram = ZAVO_ENGINE_SOUND_PROGRAM;
    options.pluginPort = 0;  // any free port: test runs share the machine
    {
        CZAVODlg window(options);
        window.initialise();
        window.show();
        EXPECT_EQ(window.windowTitle(), "Ombrelle System Simulation");
        EXPECT_EQ(window.paneText(2), "demo.wrl");
        EXPECT_EQ(window.paneText(3), "Overload=FALSE");
        ASSERT_TRUE(WaitFor([&] { return window.binding().HasCar0(); }, 30000))
            << "the demo world was not bound";
        ASSERT_TRUE(WaitFor([&] { return window.paneText(0) != "Time=0.00"; }, 5000));
        EXPECT_GE(window.vehicleIndex(), 0);

        // A joystick plugged in while running is taken up at the next tick.
        const float x0 = window.model().state().position(0, 0);
        const float y0 = window.model().state().position(1, 0);
        {
            VirtualStick pad("Test Pad", 0x045E, 0x028E);
            pad.Set(0, 0, 32768);  // full throttle, steering to the left
            ASSERT_TRUE(
                WaitFor([&] { return window.loop().controllerState().deviceNumber >= 0; }, 3000));
            window.chooseLogFile = [&](const QString&) { return dir.filePath("run"); };
            window.loggingAction()->trigger();
            EXPECT_TRUE(window.logging());
            EXPECT_TRUE(window.loggingAction()->isChecked());
            QTest::qWait(3000);
            EXPECT_LT(window.loop().controllerState().throttleBrake, -0.3);
        }
        const double driven = Distance(window.model(), x0, y0);
        EXPECT_GT(driven, 1.0) << "the car did not move under throttle";

        // Without a controller the keyboard drives; the status bar says so.
        ASSERT_TRUE(WaitFor([&] { return window.controller().UsingKeyboard(); }, 3000));
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keyPress(window.viewer(), Qt::Key_Up);
        EXPECT_TRUE(
            WaitFor([&] { return window.loop().controllerState().throttleBrake < 0.0; }, 3000));
        QTest::keyRelease(window.viewer(), Qt::Key_Up);
        EXPECT_TRUE(
            WaitFor([&] { return window.loop().controllerState().throttleBrake == 0.0; }, 3000));

        std::cout << "[ perf ] main view only: " << window.paneText(3).toStdString() << ", "
                  << window.stats()->statsText(CStats::kFrameRate).toStdString() << "\n";
        // Two extra views open with the scenery and are bound in their turn.
        window.newView();
        window.newView();
        ASSERT_TRUE(WaitFor(
            [&] {
                return window.extraViews().view(0)->ready() && window.extraViews().view(1)->ready();
            },
            30000));
        QTest::qWait(2000);
        std::cout << "[ perf ] with two extra views: " << window.paneText(3).toStdString() << ", "
                  << window.stats()->statsText(CStats::kFrameRate).toStdString() << "\n";
        window.extraViews().view(1)->close();  // hidden, kept in its slot

        // Telemetry opened late shows the run from its start, and follows the ticks.
        EXPECT_LT(window.telemetry()->history().firstTime(), 0.5);
        EXPECT_GT(window.telemetry()->history().lastTime(), 5.0);
        const int before = window.telemetry()->sampleCount();
        window.showTelemetry();
        QTest::qWait(2000);
        EXPECT_GT(window.telemetry()->sampleCount(), before + 10);
        if (const QByteArray shots = qgetenv("ZAVO_SCREENSHOT_DIR"); !shots.isEmpty())
            window.telemetry()->grab().save(QString(shots) + "/telemetry_in_window.png");
        std::cout << "[ perf ] with telemetry: " << window.paneText(3).toStdString() << ", "
                  << window.paneText(5).toStdString() << ", telemetry paint "
                  << window.telemetry()->lastPaintMs() << " ms\n";

        // The animation goes where the user chooses, here a folder of its own.
        QDir(dir.path()).mkpath("exports");
        window.chooseExportFile = [&](const QString& suggested) {
            EXPECT_TRUE(suggested.endsWith("WRLAnimation.wrl"));
            return dir.filePath("exports/WRLAnimation.wrl");
        };
        window.exportLog();
        EXPECT_FALSE(window.logging());
        EXPECT_FALSE(window.loggingAction()->isChecked());
        EXPECT_TRUE(window.noticeText().contains("exports/WRLAnimation.wrl"))
            << window.noticeText().toStdString();

        const QImage shot = window.viewer()->grabFramebuffer();
        ASSERT_FALSE(shot.isNull());
        shot.save(dir.filePath("screenshot.png"));
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 8)
            for (int x = 0; x < shot.width(); x += 8) colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 20) << "the world is not drawn";
        window.close();
    }

    // The run log: header, then rows of 23 values.
    QFile log(dir.filePath("run.csv"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.startsWith("Time,X,Y,Z,roll,pitch,yaw,"));
    const QList<QByteArray> rows = text.split('\n');
    ASSERT_GT(rows.size(), 100);
    EXPECT_EQ(rows[5].count(','), 23);

    QFile anim(dir.filePath("exports/WRLAnimation.wrl"));
    ASSERT_TRUE(anim.open(QIODevice::ReadOnly));
    const QByteArray animation = anim.readAll();
    EXPECT_TRUE(animation.contains("DEF ZAVOTime TimeSensor"));
    EXPECT_TRUE(animation.contains("ROUTE LRRot.value_changed TO CAR"));
    // Every file address of the copied world resolves from the animation's folder.
    const QRegularExpression address(R"re((?:[uU]rl\s*\[?\s*|\]\s*)"([^"]*)")re");
    int resolved = 0;
    for (auto m = address.globalMatch(QString::fromLatin1(animation)); m.hasNext();) {
        const QString url = m.next().captured(1);
        if (url.contains(':') || url.startsWith('#') || url.isEmpty()) continue;
        EXPECT_TRUE(QFileInfo::exists(QDir(dir.filePath("exports")).filePath(url)))
            << url.toStdString();
        ++resolved;
    }
    EXPECT_GT(resolved, 10) << "the car, the buildings and the textures";

    // The settings of the shut-down.
    QSettings saved(ini, QSettings::IniFormat);
    EXPECT_EQ(saved.value("Welcome").toInt(), 1);
    EXPECT_EQ(saved.value("nViews").toInt(), 1) << "the hidden view is not saved";
    EXPECT_EQ(saved.value("dt").toInt(), 40);
    EXPECT_EQ(saved.value("subsample").toInt(), 10);
    EXPECT_EQ(saved.value("World").toInt(), -1);
    EXPECT_EQ(saved.value("EngineSound").toInt(), 0);
    EXPECT_TRUE(saved.value("VRML Scene").toString().endsWith("MyScenes/scene.wrl"))
        << "the configured path is kept while the demo world stands in";
    EXPECT_EQ(saved.value("View0").toByteArray().size(), 8);
    EXPECT_EQ(saved.value("Window").toByteArray().size(), 8);
    EXPECT_EQ(saved.value("TelemetryOpen").toInt(), 1);
    EXPECT_EQ(saved.value("Telemetry").toByteArray().size(), 8);
    EXPECT_EQ(saved.value("TelemetryCharts").toString().toStdString(),
              TelemetryWindow::EncodeCharts(TelemetryWindow::DefaultCharts()));
    QDir::setCurrent(oldCwd);
}

TEST(DesktopWindow, SecondStartBringsTheFirstToTheFront) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("zavo.ini");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZAVO_SETTINGS", ini);
    env.insert("ZAVO_PLUGIN_PORT", "0");
    env.insert("SDL_VIDEODRIVER", "dummy");
    env.insert("SDL_AUDIODRIVER", "dummy");

    QProcess first;
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(dir.path());
    first.start(ZAVO_PROGRAM, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    const QString name = QString::fromStdString(InstanceName(ini.toStdString()));
    ASSERT_TRUE(WaitFor(
        [&] {
            QLocalSocket probe;
            probe.connectToServer(name);
            return probe.waitForConnected(100);
        },
        20000))
        << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(dir.path());
    second.start(ZAVO_PROGRAM, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running) << "the first one goes on";

    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished(5000);
    }
}

// A window of its own settings file, started as the program starts it.
struct TestWindow {
    explicit TestWindow(const QString& ini) {
        options.settingsPath = ini.toStdString();
        options.soundProgram = ZAVO_ENGINE_SOUND_PROGRAM;
        options.pluginPort = 0;
        window = std::make_unique<CZAVODlg>(options);
        window->initialise();
        window->show();
    }
    bool running(int ms = 30000) {
        if (!WaitFor([&] { return window->binding().HasCar0(); }, ms)) return false;
        const double t0 = window->loop().simTime();
        return WaitFor([&] { return window->loop().simTime() > t0 + 0.2; }, 5000);
    }
    CZAVODlg::Options options;
    std::unique_ptr<CZAVODlg> window;
};

void WriteIni(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[General]\nWelcome=0\n" + text);
}

TEST(DesktopWindow, DamagedSettingsStartAVisibleRunningWindow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("zavo.ini");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"all-0xFF window", "Window=@ByteArray(\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff)\n"},
        {"window off every screen",
         "Window=@ByteArray(\\x30\\x75\\x30\\x75\\x50\\x78\\x50\\x78)\n"
         "nViews=1\nView0=@ByteArray(\\x18\\xfc\\x18\\xfc\\x90\\xfd\\x90\\xfd)\n"},
        {"huge timing", "subsample=50000000\nsubplug=-4\ndt=99999\n"},
        {"negative timing", "subsample=-5\ndt=-40\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIni(ini, c.text);
        TestWindow t(ini);
        CZAVODlg& w = *t.window;
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(screen.contains(w.geometry()))
            << w.geometry().x() << "," << w.geometry().y() << " " << w.width() << "x" << w.height();
        ASSERT_TRUE(t.running()) << "the simulation does not run";
        const TimingSettings& timing = w.loop().timing();
        EXPECT_GE(timing.subsample, 1);
        EXPECT_LE(timing.subsample, 100);
        EXPECT_GE(timing.subplug, 1);
        EXPECT_LE(timing.dt, 0.1);
        for (int i = 0; i < ExtraViewHost::kSlots; ++i) {
            if (VRMLView* v = w.extraViews().view(i)) {
                EXPECT_TRUE(screen.intersects(v->geometry())) << "extra view " << i;
            }
        }
        w.close();
        QSettings saved(ini, QSettings::IniFormat);
        EXPECT_GE(saved.value("subsample").toInt(), 1) << "written back in range";
    }
}

TEST(DesktopWindow, DamagedWindowProgramEndsOnTerminate) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("zavo.ini");
    WriteIni(ini, "Window=@ByteArray(\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff)\nsubsample=-5\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZAVO_SETTINGS", ini);
    env.insert("ZAVO_PLUGIN_PORT", "0");
    env.insert("SDL_VIDEODRIVER", "dummy");
    env.insert("SDL_AUDIODRIVER", "dummy");
    // Terminated at once, while it starts, and once it runs: it ends every time.
    for (int delayMs : {0, 300, 4000}) {
        QProcess zavo;
        zavo.setProcessEnvironment(env);
        zavo.setWorkingDirectory(dir.path());
        zavo.start(ZAVO_PROGRAM, {});
        ASSERT_TRUE(zavo.waitForStarted(5000));
        QTest::qWait(delayMs);
        zavo.terminate();
        const bool ended = zavo.waitForFinished(10000);
        EXPECT_TRUE(ended) << "still running " << delayMs << " ms after its start";
        if (!ended) {
            zavo.kill();
            zavo.waitForFinished(5000);
        }
    }
    QSettings saved(ini, QSettings::IniFormat);
    const QByteArray rect = saved.value("Window").toByteArray();
    ASSERT_EQ(rect.size(), 8) << "the clean close saves the window";
    EXPECT_NE(rect, QByteArray(8, '\xff'));
    EXPECT_EQ(saved.value("subsample").toInt(), 1);
}

TEST(DesktopWindow, HelpAndVersionNeedNoDisplay) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    for (const char* option : {"--help", "--version"}) {
        QProcess zavo;
        zavo.setProcessEnvironment(env);
        zavo.start(ZAVO_PROGRAM, {option});
        ASSERT_TRUE(zavo.waitForFinished(10000));
        EXPECT_EQ(zavo.exitStatus(), QProcess::NormalExit) << option;
        EXPECT_EQ(zavo.exitCode(), 0) << option << zavo.readAllStandardError().toStdString();
        const QByteArray out = zavo.readAllStandardOutput();
        EXPECT_TRUE(out.contains(option == std::string("--help") ? "Usage: zavo" : "ZAVO Version"))
            << out.toStdString();
    }
}

// Finds a push button of a dialog by its text.
QPushButton* Button(QWidget* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

QAction* Action(QWidget* window, const QString& text) {
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

TEST(DesktopWindow, FailuresAndPausesAreShownInTheWindow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QString ini = dir.filePath("zavo.ini");
    WriteIni(ini, "Vehicle=1\n");
    {
        TestWindow t(ini);
        CZAVODlg& w = *t.window;
        ASSERT_TRUE(t.running());
        EXPECT_EQ(w.vehicleIndex(), 1) << "the vehicle chosen last time";
        EXPECT_EQ(w.paramDlg()->vehicleList()->currentIndex(), 1);

        // Export Log without a log.
        w.exportLog();
        EXPECT_TRUE(w.lastProblem().contains("no run log")) << w.lastProblem().toStdString();
        // A log file that cannot be created.
        w.chooseLogFile = [&](const QString&) { return dir.filePath("no-such-folder/run.csv"); };
        w.loggingAction()->trigger();
        EXPECT_FALSE(w.logging());
        EXPECT_FALSE(w.loggingAction()->isChecked());
        EXPECT_TRUE(w.lastProblem().contains("could not be created"))
            << w.lastProblem().toStdString();

        // A typed non-number is refused and the simulation goes on as it was.
        const TimingSettings before = w.loop().timing();
        w.stats()->show();
        w.stats()->dtEdit()->setText("abc");
        QTest::mouseClick(w.stats()->applyButton(), Qt::LeftButton);
        EXPECT_FALSE(w.stats()->problemText().isEmpty());
        EXPECT_EQ(w.loop().timing().dt, before.dt);
        w.stats()->fill();
        w.stats()->hide();
        w.paramDlg()->field(1090)->setText("abc");
        EXPECT_FALSE(w.paramDlg()->apply());
        EXPECT_GT(w.model().parameters().M, 0.0f);
        w.paramDlg()->fill();
        const double t0 = w.loop().simTime();
        ASSERT_TRUE(WaitFor([&] { return w.loop().simTime() > t0 + 0.2; }, 5000));

        // Help pages exist; without a browser the window says so.
        QList<QUrl> opened;
        w.openBrowser = [&](const QUrl& url) {
            opened << url;
            return false;
        };
        for (QWidget* dialog :
             {static_cast<QWidget*>(w.stats()), static_cast<QWidget*>(w.sceneDlg()),
              static_cast<QWidget*>(w.paramDlg())}) {
            QPushButton* help = Button(dialog, "Help");
            ASSERT_NE(help, nullptr);
            help->click();
        }
        ASSERT_EQ(opened.size(), 3) << w.lastProblem().toStdString();
        for (const QUrl& url : opened) EXPECT_TRUE(QFileInfo::exists(url.toLocalFile()));
        EXPECT_TRUE(w.lastProblem().contains("browser"));

        // World Scenario, Cancel: stopped, and the window says so; Pause/Resume resumes.
        QAction* scenario = Action(&w, "World Scenario");
        ASSERT_NE(scenario, nullptr);
        scenario->trigger();
        QPushButton* cancel = Button(w.sceneDlg(), "Cancel");
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        EXPECT_TRUE(w.paused());
        EXPECT_TRUE(w.pauseAction()->isChecked());
        const double stopped = w.loop().simTime();
        QTest::qWait(500);
        EXPECT_EQ(w.loop().simTime(), stopped);
        w.pauseAction()->trigger();
        EXPECT_FALSE(w.paused());
        EXPECT_TRUE(WaitFor([&] { return w.loop().simTime() > stopped + 0.2; }, 5000));
        // The time pane shows its whole text.
        for (QLabel* pane : w.findChildren<QLabel*>()) {
            if (pane->text().startsWith("Time=")) {
                EXPECT_GE(pane->width(), pane->fontMetrics().horizontalAdvance(pane->text()));
            }
        }
        w.close();
    }
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value("Vehicle").toInt(), 1);

    // A scenery that is not a VRML world.
    QFile notVrml(dir.filePath("notes.wrl"));
    ASSERT_TRUE(notVrml.open(QIODevice::WriteOnly));
    notVrml.write("these are my notes, not a world\n");
    notVrml.close();
    WriteIni(ini, "VRML Scene=" + dir.filePath("notes.wrl").toUtf8() + "\n");
    {
        TestWindow t(ini);
        EXPECT_TRUE(WaitFor([&] { return !t.window->lastProblem().isEmpty(); }, 30000));
        EXPECT_TRUE(t.window->lastProblem().contains("notes.wrl"));
        t.window->close();
    }

    // A configured world that is missing: said in the window, the demo world runs, and
    // the user's path (and Welcome=0) stay in the settings.
    const QByteArray missing = dir.filePath("gone/my world.wrl").toUtf8();
    WriteIni(ini, "VRML Scene=" + missing + "\n");
    {
        TestWindow t(ini);
        EXPECT_TRUE(t.window->lastProblem().contains(QString::fromUtf8(missing)))
            << t.window->lastProblem().toStdString();
        EXPECT_TRUE(t.window->noticeText().contains("Not found"));
        ASSERT_TRUE(t.running());
        t.window->close();
    }
    QSettings kept(ini, QSettings::IniFormat);
    EXPECT_EQ(kept.value("VRML Scene").toString(), QString::fromUtf8(missing));
    EXPECT_EQ(kept.value("Welcome").toInt(), 0);

    // A configured vehicle definition that is refused: its problems are said, the
    // bundled default vehicle drives instead and the user's file is left alone.
    QFile bundled(ZAVO_TEST_DATA_DIR "/vehicles/default.def");
    ASSERT_TRUE(bundled.open(QIODevice::ReadOnly));
    QByteArray definition = bundled.readAll();
    definition.replace(" M 800.000000", " M 0");
    const QString badDefinition = dir.filePath("heavy.def");
    QFile bad(badDefinition);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(definition);
    bad.close();
    WriteIni(ini, "VehicleDef=" + badDefinition.toUtf8() + "\n");
    {
        TestWindow t(ini);
        const std::string problem = t.window->lastProblem().toStdString();
        EXPECT_NE(problem.find("the bundled default vehicle drives instead"), std::string::npos)
            << problem;
        EXPECT_NE(problem.find(badDefinition.toStdString() + ":21: M 0: out of range"),
                  std::string::npos)
            << problem;
        EXPECT_FLOAT_EQ(t.window->model().parameters().M, 800.0f);
        EXPECT_NE(t.window->model().parameters().definitionPath, badDefinition.toStdString());
        ASSERT_TRUE(t.running());
        t.window->close();
    }
    QFile unchanged(badDefinition);
    ASSERT_TRUE(unchanged.open(QIODevice::ReadOnly));
    EXPECT_EQ(unchanged.readAll(), definition);
    QDir::setCurrent(oldCwd);
}

// Controller FMUs from the Plugins panel: refused with the reason in the window, a map
// file beside the FMU, counted in the plug-in pane, driving the car, removed by the
// user, and taken out of the loop (the simulation paused, the reason shown) when a
// step fails.
TEST(DesktopWindow, ControllerFmusJoinTheLoopFromThePluginsPanel) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("zavo.ini");
    WriteIni(ini, "");
    const QString keeper = dir.filePath("keeper.fmu");
    ASSERT_TRUE(QFile::copy(LANE_KEEPER_FMU, keeper));
    QFile notes(dir.filePath("notes.fmu"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not an archive\n");
    notes.close();

    TestWindow t(ini);
    CZAVODlg& w = *t.window;
    ASSERT_TRUE(t.running());
    auto pluginPane = [&](int n) { return w.paneText(1).startsWith(QString("Plugins=%1").arg(n)); };
    QString chosen;
    w.chooseFmuFile = [&] { return chosen; };
    QPushButton* add = w.control()->addFmuButton();

    // Refusals: the reason in the window, nothing joins the loop.
    const struct {
        QString file;
        const char* reason;
    } refused[] = {
        {notes.fileName(), "not an FMU"},
        {keeper, "\"lane_error\" matches no state"},  // no map beside it yet
    };
    for (const auto& r : refused) {
        chosen = r.file;
        add->click();
        EXPECT_TRUE(w.lastProblem().contains(r.reason)) << w.lastProblem().toStdString();
        EXPECT_EQ(w.control()->fmuList()->count(), 0);
    }
    chosen.clear();  // cancelled
    add->click();
    EXPECT_EQ(w.control()->fmuList()->count(), 0);

    // With keeper.map beside it the lane keeper joins and drives.
    QFile map(dir.filePath("keeper.map"));
    ASSERT_TRUE(map.open(QIODevice::WriteOnly));
    map.write("lane_error = exchange_0\n");
    map.close();
    chosen = keeper;
    add->click();
    ASSERT_EQ(w.control()->fmuList()->count(), 1) << w.lastProblem().toStdString();
    EXPECT_TRUE(w.control()->fmuList()->item(0)->text().startsWith("lane_keeper: 4 inputs"));
    EXPECT_TRUE(w.noticeText().contains("FMU connected: lane_keeper"));
    EXPECT_TRUE(WaitFor([&] { return pluginPane(1); }, 5000)) << w.paneText(1).toStdString();
    EXPECT_TRUE(WaitFor([&] { return w.model().state().forwardSpeed > 2; }, 60000))
        << "the lane keeper's throttle did not reach the car";

    w.control()->fmuList()->setCurrentRow(0);
    w.control()->removeFmuButton()->click();
    EXPECT_EQ(w.control()->fmuList()->count(), 0);
    EXPECT_TRUE(WaitFor([&] { return pluginPane(0); }, 5000)) << w.paneText(1).toStdString();

    // A controller whose step fails after 1 s of its own time.
    chosen = FAILING_FMU;
    add->click();
    ASSERT_EQ(w.control()->fmuList()->count(), 1) << w.lastProblem().toStdString();
    ASSERT_TRUE(WaitFor([&] { return w.paused(); }, 60000)) << "the failed step did not stop";
    EXPECT_TRUE(w.lastProblem().contains("failing_controller failed"))
        << w.lastProblem().toStdString();
    EXPECT_TRUE(w.lastProblem().contains("the controller gave up"));
    EXPECT_EQ(w.control()->fmuList()->count(), 0);
    EXPECT_TRUE(WaitFor([&] { return pluginPane(0); }, 5000)) << w.paneText(1).toStdString();

    // Outputs no state can hold are not taken: the first is said, the pane counts them,
    // and their number is said when the FMU leaves.
    w.setPaused(false);
    chosen = NAN_FMU;
    add->click();
    ASSERT_EQ(w.control()->fmuList()->count(), 1) << w.lastProblem().toStdString();
    EXPECT_TRUE(w.noticeText().startsWith("The FMU nan_controller wrote +infinity to state brake"))
        << w.noticeText().toStdString();
    EXPECT_TRUE(
        WaitFor([&] { return w.paneText(1).contains("(non-finite values not taken: 1"); }, 5000))
        << w.paneText(1).toStdString();
    const double joined = w.loop().runTime();
    EXPECT_TRUE(WaitFor([&] { return w.loop().runTime() > joined + 1.0; }, 60000));
    EXPECT_FALSE(std::isnan(w.model().state().steeringAngle));
    EXPECT_FALSE(w.paused());
    w.control()->fmuList()->setCurrentRow(0);
    w.control()->removeFmuButton()->click();
    EXPECT_TRUE(w.noticeText().contains(
        QRegularExpression("nan_controller was taken out of the loop; [1-9][0-9]* non-finite")))
        << w.noticeText().toStdString();
    w.close();
}

TEST(DesktopWindow, APluginPortInUseIsSaidInTheWindow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("zavo.ini");
    WriteIni(ini, "");
    // Another program holds the port.
    std::string error;
    const plugin::Socket other = plugin::ListenTcp("", 0, 1, error);
    ASSERT_TRUE(other.valid()) << error;
    const uint16_t port = plugin::LocalPort(other.fd());
    CZAVODlg::Options options;
    options.settingsPath = ini.toStdString();
    options.pluginPort = port;
    CZAVODlg w(options);
    w.initialise();
    w.show();
    const QString said = QString("port %1 is in use by another program").arg(port);
    EXPECT_TRUE(w.noticeText().contains(said)) << w.noticeText().toStdString();
    EXPECT_TRUE(w.noticeText().contains("ZAVO_PLUGIN_PORT")) << "what to do about it";
    EXPECT_TRUE(w.control()->note().contains(said)) << "kept in the Plugins panel";
    EXPECT_EQ(w.pluginPort(), 0);
    w.close();
}

// Slows every drawing of the main view by a fixed cost.
class SlowPaint : public QObject {
  public:
    explicit SlowPaint(int ms) : ms_(ms) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms_));
        return false;
    }

  private:
    int ms_;
};

// The mechanism only: how fast the machine draws is the business of
// window_realtime_bench. Frames that cost more than the ticks leave them are
// counted in the load and spaced out, and the real-time figure is shown.
TEST(DesktopWindow, SlowDrawingIsCountedAndSpacedOut) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath("zavo.ini");
    WriteIni(ini, "");
    TestWindow t(ini);
    ASSERT_TRUE(t.running());
    CZAVODlg& w = *t.window;
    SlowPaint slow(60);  // longer than the 40 ms tick
    w.viewer()->installEventFilter(&slow);
    // Every frame of the main view now takes at least 60 ms.
    ASSERT_TRUE(WaitFor([&] { return w.loop().frameCostMs() >= 60; }, 60000))
        << w.loop().frameCostMs();
    ASSERT_TRUE(WaitFor([&] { return w.loop().frameIntervalMs() >= 80; }, 60000))
        << "60 ms frames get at most 75 % of the wall time: " << w.loop().frameIntervalMs();
    EXPECT_EQ(w.viewer()->MinFrameInterval(), w.loop().frameIntervalMs());
    EXPECT_TRUE(
        WaitFor([&] { return w.paneText(5).startsWith("RT=") && w.paneText(5) != "RT=-"; }, 30000))
        << w.paneText(5).toStdString();
    // Drawing is part of the load: one 60 ms frame in the 3 s window is 2 %.
    EXPECT_TRUE(WaitFor(
        [&] {
            const QString load = w.paneText(3);
            return load.startsWith("Load=") && load.mid(5).remove('%').trimmed().toInt() >= 2;
        },
        30000))
        << w.paneText(3).toStdString();
    w.viewer()->removeEventFilter(&slow);
    w.close();
}

// The widget's rectangle in the coordinates of the window.
// A settings file of a first start (no welcome window) in dir.
QString FreshIni(const QTemporaryDir& dir) {
    EXPECT_TRUE(dir.isValid());
    const QString ini = dir.filePath("zavo.ini");
    WriteIni(ini, "");
    return ini;
}

QRect InWindow(const QWidget* w, const QWidget* window) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// At the default 800x600 the status bar's texts neither overlap nor overprint:
// the panes show their whole texts, a long notice is cut beside them (its tip
// holds all of it), the paused state says how to resume.
TEST(DesktopWindow, TheStatusBarFitsAt800x600) {
    QTemporaryDir dir;
    TestWindow t(FreshIni(dir));
    ASSERT_TRUE(t.running());
    CZAVODlg& w = *t.window;
    w.resize(800, 600);
    w.exportLog();  // no log yet: a long notice
    ASSERT_FALSE(w.noticeText().isEmpty());
    w.setPaused(true);
    QTest::qWait(200);
    const QList<QLabel*> labels = w.statusLabels();
    ASSERT_EQ(labels.size(), StatusBarPanes::kPanes + 3);
    QLabel* notice = labels[StatusBarPanes::kPanes + 1];
    QLabel* hint = labels[StatusBarPanes::kPanes + 2];
    EXPECT_TRUE(w.controller().UsingKeyboard());
    EXPECT_FALSE(hint->text().isEmpty());
    for (int i = 0; i < labels.size(); ++i) {
        QLabel* a = labels[i];
        if (!a->isVisible()) continue;
        SCOPED_TRACE(a->text().toStdString());
        EXPECT_TRUE(w.rect().contains(InWindow(a, &w))) << "inside the window";
        for (int j = i + 1; j < labels.size(); ++j) {
            if (!labels[j]->isVisible()) continue;
            EXPECT_FALSE(InWindow(a, &w).intersects(InWindow(labels[j], &w)))
                << "overlaps " << labels[j]->text().toStdString();
        }
        // All but the scenery name and the notice show their whole text.
        if (i != 2 && a != notice) {
            EXPECT_GE(a->contentsRect().width(), a->fontMetrics().horizontalAdvance(a->text()));
        }
    }
    EXPECT_TRUE(labels[StatusBarPanes::kPanes]->isVisible());
    EXPECT_TRUE(labels[StatusBarPanes::kPanes]->text().contains("Ctrl+P resumes"));
    EXPECT_TRUE(w.viewExtras().pausedShown());
    // The notice is cut, and its whole text is its tip.
    ASSERT_LT(notice->width(), notice->fontMetrics().horizontalAdvance(notice->text()));
    QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), notice->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(notice, &tip);
    EXPECT_EQ(QToolTip::text(), w.noticeText());
    w.setPaused(false);
    EXPECT_FALSE(labels[StatusBarPanes::kPanes]->isVisible());
    EXPECT_FALSE(w.viewExtras().pausedShown());
    w.close();
}

// File > Record Video writes the main view in simulated time: as many frames as
// the simulated seconds recorded times the rate, however fast the view draws;
// the follow camera and the read-out are switched from the View menu.
TEST(DesktopWindow, RecordVideoFollowCameraAndReadout) {
    QTemporaryDir dir;
    const QString ini = FreshIni(dir);
    {
        TestWindow t(ini);
        ASSERT_TRUE(t.running());
        CZAVODlg& w = *t.window;
        w.resize(400, 300);

        w.followAction()->trigger();
        ASSERT_TRUE(w.viewExtras().following());
        ASSERT_TRUE(WaitFor([&] { return w.viewer()->Scene().HasCameraOverride(); }, 5000));
        w.viewer()->grabFramebuffer();  // the camera is placed when drawn
        Vec3f car, forward;
        ASSERT_TRUE(CarPoseInWorld(w.model(), car, forward));
        const SbVec3f eye = w.viewer()->Scene().Camera()->position.getValue();
        EXPECT_NEAR(std::hypot(eye[0] - car[0], eye[2] - car[2]), 7.0, 1.0) << "behind the car";
        EXPECT_NEAR(eye[1] - car[1], 2.5, 0.5) << "above it";
        w.readoutAction()->trigger();
        EXPECT_TRUE(w.viewExtras().readoutShown());
        EXPECT_TRUE(WaitFor(
            [&] {
                return QRegularExpression("^\\d+ km/h   Gear [0-9NR]   Steer -?\\d+\u00b0$")
                    .match(w.viewExtras().readoutText())
                    .hasMatch();
            },
            5000))
            << w.viewExtras().readoutText().toStdString();

        const QString video = dir.filePath("drive.mp4");
        w.chooseVideoFile = [&](const QString&) { return video; };
        w.recordAction()->trigger();
        ASSERT_TRUE(w.viewExtras().recording()) << w.lastProblem().toStdString();
        EXPECT_TRUE(w.recordAction()->isChecked());
        const double t0 = w.loop().simTime();
        ASSERT_TRUE(WaitFor([&] { return w.loop().simTime() > t0 + 1.0; }, 60000));
        // Paused, no simulated time passes and no frames are added.
        w.setPaused(true);
        const int framesPaused = w.viewExtras().recorder().Frames();
        QTest::qWait(400);
        EXPECT_EQ(w.viewExtras().recorder().Frames(), framesPaused);
        w.setPaused(false);
        ASSERT_TRUE(WaitFor([&] { return w.loop().simTime() > t0 + 1.5; }, 60000));
        w.recordAction()->trigger();
        EXPECT_FALSE(w.viewExtras().recording());
        EXPECT_FALSE(w.recordAction()->isChecked());
        const SimTimeRecorder& r = w.viewExtras().recorder();
        EXPECT_NEAR(r.RecordedSeconds(), w.loop().simTime() - t0, 1e-6);
        EXPECT_EQ(r.Frames(), RecordedFrameCount(r.RecordedSeconds(), MainViewExtras::kVideoFps));
        EXPECT_TRUE(w.noticeText().contains("frames) written to")) << w.noticeText().toStdString();
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", video});
        ASSERT_TRUE(probe.waitForFinished(60000));
        EXPECT_EQ(probe.readAllStandardOutput().trimmed().toInt(), r.Frames());

        // A file that cannot be written is refused in the window.
        w.chooseVideoFile = [&](const QString&) { return dir.filePath("no/such/dir/v.mp4"); };
        w.recordAction()->trigger();
        EXPECT_FALSE(w.viewExtras().recording());
        EXPECT_FALSE(w.recordAction()->isChecked());
        EXPECT_TRUE(w.lastProblem().contains("could not be started"))
            << w.lastProblem().toStdString();

        // Help > Keyboard and Mouse lists the window's keys.
        QAction* keys = nullptr;
        for (QAction* a : w.findChildren<QAction*>())
            if (a->text() == "Keyboard and Mouse") keys = a;
        ASSERT_NE(keys, nullptr);
        keys->trigger();
        auto* keyList = w.findChild<KeyListDialog*>();
        ASSERT_NE(keyList, nullptr);
        EXPECT_TRUE(keyList->Text().contains("Ctrl+F: follow camera"))
            << keyList->Text().toStdString();
        keyList->close();

        // Chase leaves the follow camera for the world's own view.
        QAction* chase = nullptr;
        for (QAction* a : w.findChildren<QAction*>())
            if (a->text() == "Chase") chase = a;
        ASSERT_NE(chase, nullptr);
        chase->trigger();
        EXPECT_FALSE(w.followAction()->isChecked());
        EXPECT_FALSE(w.viewer()->Scene().HasCameraOverride());
        w.close();
    }
    // The read-out is kept for the next start.
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value("Readout").toInt(), 1);
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value("FollowCamera").toInt(), 0);
}

}  // namespace
