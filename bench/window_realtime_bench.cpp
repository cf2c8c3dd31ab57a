// The simulator's window on the demo world at a chosen size: simulated seconds
// per wall second taken with a stopwatch, next to what the status bar says
// (real-time factor, frame rate, load). Needs a display (run it under
// xvfb-run -s "-screen 0 1920x1080x24" for a full-screen figure).
//
//   window_realtime_bench [WIDTHxHEIGHT, default 800x600] [seconds, default 10] [--record]
//
// With --record the main view is recorded as a video meanwhile (File > Record
// Video): the figures then include the recording's cost, and the video's frames
// are compared with the simulated time recorded.
#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/gui/main_window.h"
#include "shell/gui/view_extras.h"
#include "shell/simulation_loop.h"
#define signals Q_SIGNALS
#include "view/coin/coin_viewer_widget.h"
#undef signals
#include "view/scene_binding.h"

int main(int argc, char** argv) {
    int width = 800, height = 600;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "usage: window_realtime_bench [WIDTHxHEIGHT] [seconds]\n");
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    const bool record = argc > 3 && std::strcmp(argv[3], "--record") == 0;
    QStandardPaths::setTestModeEnabled(true);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir dir;
    const QString ini = dir.filePath("zavo.ini");
    {
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write("[General]\nWelcome=0\n");
    }
    CZAVODlg::Options options;
    options.settingsPath = ini.toStdString();
    options.pluginPort = 0;
    CZAVODlg window(options);
    window.initialise();
    window.resize(width, height);
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (!window.binding().HasCar0() && wait.elapsed() < 60000) QTest::qWait(50);
    if (!window.binding().HasCar0()) {
        std::fprintf(stderr, "the demo world did not load\n");
        return 1;
    }
    QTest::qWait(3000);  // settle
    const QString video = dir.filePath("bench.mp4");
    if (record) {
        window.chooseVideoFile = [&](const QString&) { return video; };
        window.toggleRecording();
        if (!window.viewExtras().recording()) {
            std::fprintf(stderr, "recording did not start: %s\n", qPrintable(window.lastProblem()));
            return 1;
        }
    }
    const double sim0 = window.loop().runTime();
    const int64_t frames0 = window.viewer()->FramesDrawn();
    QElapsedTimer wall;
    wall.start();
    // The status bar's figure read every half second: a loss on the stopwatch must
    // show in it at some time.
    double lowest = 1e9, sum = 0;
    int readings = 0;
    while (wall.elapsed() < seconds * 1000) {
        QTest::qWait(500);
        double rt = 0;
        if (std::sscanf(window.paneText(5).toUtf8().constData(), "RT=%lf", &rt) == 1) {
            lowest = std::min(lowest, rt);
            sum += rt;
            ++readings;
        }
    }
    const double elapsed = wall.elapsed() / 1000.0;
    const double ratio = (window.loop().runTime() - sim0) / elapsed;
    const double fps = (window.viewer()->FramesDrawn() - frames0) / elapsed;
    std::printf(
        "%dx%d, %.0f s: stopwatch simulated/wall %.3f, %.1f frames/s; status bar: %s, %s"
        " (frame cost %.0f ms, frame interval %d ms); RT read every 0.5 s: mean %.3f, "
        "lowest %.2f\n",
        window.width(), window.height(), elapsed, ratio, fps,
        window.paneText(5).toUtf8().constData(), window.paneText(3).toUtf8().constData(),
        window.loop().frameCostMs(), window.loop().frameIntervalMs(),
        readings > 0 ? sum / readings : 0.0, readings > 0 ? lowest : 0.0);
    if (record) {
        window.toggleRecording();
        const SimTimeRecorder& r = window.viewExtras().recorder();
        std::printf(
            "recording: %d frames for %.2f simulated s (%.2f frames per simulated s, %.1f "
            "written per wall s)\n",
            r.Frames(), r.RecordedSeconds(), r.Frames() / r.RecordedSeconds(),
            r.Frames() / elapsed);
    }
    window.close();
    return 0;
}
