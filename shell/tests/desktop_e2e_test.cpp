// The simulator's window end to end under a private Xvfb: the bundled demo
// world with a fresh settings file, driving with a virtual joystick and the
// keyboard, logging, export, extra views, shut-down; and the single instance.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <cmath>
#include <iostream>

#include "shell/gui/desktop_app.h"
#include "shell/gui/main_window.h"
#include "shell/simulation_loop.h"
#define signals Q_SIGNALS
#include "view/coin/coin_viewer_widget.h"
#undef signals
#include "shell/tests/virtual_joystick.h"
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

        window.exportLog();
        EXPECT_FALSE(window.logging());
        EXPECT_FALSE(window.loggingAction()->isChecked());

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

    QFile anim(dir.filePath("WRLAnimation.wrl"));
    ASSERT_TRUE(anim.open(QIODevice::ReadOnly));
    const QByteArray animation = anim.readAll();
    EXPECT_TRUE(animation.contains("DEF ZAVOTime TimeSensor"));
    EXPECT_TRUE(animation.contains("ROUTE LRRot.value_changed TO CAR"));

    // The settings of the shut-down.
    QSettings saved(ini, QSettings::IniFormat);
    EXPECT_EQ(saved.value("Welcome").toInt(), 1);
    EXPECT_EQ(saved.value("nViews").toInt(), 1) << "the hidden view is not saved";
    EXPECT_EQ(saved.value("dt").toInt(), 40);
    EXPECT_EQ(saved.value("subsample").toInt(), 10);
    EXPECT_EQ(saved.value("World").toInt(), -1);
    EXPECT_EQ(saved.value("EngineSound").toInt(), 0);
    EXPECT_TRUE(saved.value("VRML Scene").toString().endsWith("demo.wrl"));
    EXPECT_EQ(saved.value("View0").toByteArray().size(), 8);
    EXPECT_EQ(saved.value("Window").toByteArray().size(), 8);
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

}  // namespace
