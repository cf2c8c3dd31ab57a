// zavo-view: shows any VRML 2.0 world, or writes a picture of it; replays a
// run log in a world, or writes a video of the replay.
//   zavo-view WORLD.wrl
//   zavo-view WORLD.wrl --screenshot FILE.png [--viewpoint NAME] [--time T] [--size WxH]
//   zavo-view --replay LOG.csv [--world WORLD.wrl] [--video OUT.mp4 --fps N --size WxH]
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/data_location.h"
#include "view/coin/coin_scene.h"
#include "view/coin/coin_viewer_widget.h"
#include "view/coin/offscreen_render.h"
#include "view/log_replay.h"
#include "view/replay/replay_video.h"
#include "view/replay/replay_window.h"
#include "view/replay/viewpoint_menu.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "zavo-view: %s\n", message.c_str());
    return 1;
}

// Loads the world at time 0, binds the requested viewpoint, and only then moves the world clock to
// the requested time before rendering one frame offscreen. Each failure is printed and returns 1;
// that covers a world that does not load, an unknown viewpoint, an empty image or a PNG that
// cannot be written.
int Screenshot(const QString& world, const QString& file, const QString& viewpoint, double time,
               int width, int height, const std::string& home) {
    CoinScene scene;
    scene.SetHomeFolder(home);
    std::string error;
    scene.SetTime(0);
    if (!scene.Load(world.toStdString(), error)) return Fail(error);
    if (!viewpoint.isEmpty() && !scene.BindViewpointNamed(viewpoint.toStdString())) {
        return Fail("the world has no viewpoint \"" + viewpoint.toStdString() + "\"");
    }
    scene.SetTime(time);
    OffscreenRenderer renderer;
    const QImage image = renderer.Render(scene, width, height, error);
    if (image.isNull()) return Fail(error);
    if (!image.save(file, "PNG")) return Fail("cannot write \"" + file.toStdString() + "\"");
    return 0;
}

// A bar on a terminal; a line every tenth of the way otherwise.
void ShowProgress(const QString& output, int done, int total) {
    // Persists across calls, so each call knows the last percent printed; -1 means nothing has
    // been printed yet.
    static int shown = -1;
    // Uses 100LL so that 100 * done cannot overflow an int. For example, done 7 of total 30 gives
    // 700 / 30 = 23 percent.
    const int percent = static_cast<int>(100LL * done / total);
    if (isatty(STDERR_FILENO)) {
        // On a terminal the bar is redrawn only when the whole percent changes, and always on the
        // final frame so that it ends at 100%.
        if (percent == shown && done != total) return;
        // Scales the percent to the 30-cell bar: 23 percent gives 23 * 30 / 100 = 6 '#' cells and
        // 24 '-' cells. The leading \r overwrites the previous bar in place.
        const int filled = percent * 30 / 100;
        std::fprintf(stderr, "\rzavo-view: %s [%s%s] %3d%% %d/%d frames", qPrintable(output),
                     std::string(filled, '#').c_str(), std::string(30 - filled, '-').c_str(),
                     percent, done, total);
        if (done == total) std::fprintf(stderr, "\n");
    } else {
        // Compares tens of percent. Since -1 / 10 truncates to 0, the first line appears at 10%,
        // then one line each time the tens digit changes, plus the final frame.
        if (percent / 10 == shown / 10 && done != total) return;
        std::fprintf(stderr, "zavo-view: %s %d%% (%d/%d frames)\n", qPrintable(output), percent,
                     done, total);
    }
    shown = percent;
}

// $ZAVO_HOME, else the data installed beside the program.
QString HomeDefault() {
    // An empty ZAVO_HOME counts as unset.
    const QString home = qEnvironmentVariable("ZAVO_HOME");
    return home.isEmpty() ? QString::fromStdString(InstalledDataFolder()) : home;
}

}  // namespace

// Without --replay, main either writes a screenshot and exits, or opens a viewer window. With
// --replay, it either writes a video or opens a replay window.
int main(int argc, char** argv) {
    // Answered before anything needs a display.
    for (int i = 1; i < argc; ++i) {
        // Scanned by hand before QApplication exists, so --version works even when no display is
        // available.
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zavo-view %s\n", ZAVO_PACKAGE_VERSION);
            return 0;
        }
    }
    // With no display and no platform chosen, only --help or -h as the first argument may go on.
    // It switches to the offscreen platform so that QApplication can start and the parser can
    // print the help.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const bool help =
            argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
        if (!help) {
            return Fail(
                "no display to draw on (DISPLAY is not set); without a screen, run pictures "
                "and videos under a virtual one: xvfb-run -a zavo-view ...");
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("zavo-view");
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Shows a VRML 2.0 world, or writes a picture of it. With --replay, a run log of the\n"
        "simulator drives the car of the world (play, pause, speed and a time slider), or\n"
        "the replay is written as a video file through ffmpeg with --video.");
    parser.addHelpOption();
    QApplication::setApplicationVersion(ZAVO_PACKAGE_VERSION);
    parser.addVersionOption();
    parser.addPositionalArgument("world", "the VRML 2.0 world (.wrl)");
    const QCommandLineOption replayOption("replay", "replay this run log (CSV) in the world",
                                          "log");
    const QCommandLineOption worldOption(
        "world", "the world of the replay (default: the bundled demo world)", "world");
    const QCommandLineOption videoOption(
        "video", "with --replay: write the replay as a video (.mp4, .mkv, .mov, .webm) and end",
        "file");
    const QCommandLineOption fpsOption("fps", "frames per second of the video (default 30)", "n",
                                       "30");
    const QCommandLineOption vehicleOption(
        "vehicle", "the car of the world to replay, CARn (default 0)", "n", "0");
    const QCommandLineOption shotOption("screenshot", "write a PNG picture and end", "file");
    const QCommandLineOption viewpointOption(
        "viewpoint", "bind this viewpoint (DEF name or description)", "name");
    const QCommandLineOption timeOption(
        "time", "world time of the picture in seconds; with --replay, the log time to start at",
        "seconds", "0");
    const QCommandLineOption sizeOption(
        "size", "picture or window size (default 800x600; a video's 1280x720)", "WxH");
    const QCommandLineOption homeOption("home", "folder for addresses the world's folder lacks",
                                        "folder", HomeDefault());
    parser.addOptions({shotOption, viewpointOption, timeOption, sizeOption, homeOption,
                       replayOption, worldOption, videoOption, fpsOption, vehicleOption});
    parser.process(app);
    const bool replay = parser.isSet(replayOption);
    // Refuses more than one positional argument. Without --replay exactly one world is required;
    // with --replay the world is optional. The help text goes to stderr, with exit code 2.
    if (parser.positionalArguments().size() > 1 ||
        (!replay && parser.positionalArguments().size() != 1)) {
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        return 2;
    }
    const std::string home = parser.value(homeOption).toStdString();

    bool ok = false;
    const double time = parser.value(timeOption).toDouble(&ok);
    // Checked in every mode, because --time is used by the screenshot, the viewer and the replay.
    // NaN, infinity and negative values are refused.
    if (!ok || !std::isfinite(time) || time < 0)
        return Fail("--time needs a number of seconds >= 0");
    const bool video = parser.isSet(videoOption);
    if (video && !replay) return Fail("--video needs --replay LOG");
    // An explicit --size always wins; otherwise a video defaults to 1280x720 and a window or
    // picture to 800x600.
    const QString sizeText = parser.isSet(sizeOption) ? parser.value(sizeOption)
                             : video                  ? "1280x720"
                                                      : "800x600";
    const QStringList size = sizeText.split('x');
    bool okW = false, okH = false;
    // "1024x768" gives 1024 and 768. "1024" splits into one part, which leaves okW false, so it is
    // refused, as is anything above 8192.
    const int width = size.size() == 2 ? size[0].toInt(&okW) : 0;
    const int height = size.size() == 2 ? size[1].toInt(&okH) : 0;
    if (!okW || !okH || width < 1 || height < 1 || width > 8192 || height > 8192) {
        return Fail("--size needs WIDTHxHEIGHT, 1..8192 each");
    }

    if (replay) {
        // --screenshot and --replay cannot be combined.
        if (parser.isSet(shotOption)) return Fail("--screenshot does not go with --replay");
        bool okVehicle = false;
        const int vehicle = parser.value(vehicleOption).toInt(&okVehicle);
        if (!okVehicle || vehicle < 0 || vehicle > 6) return Fail("--vehicle needs 0..6");
        // Picks the world in this order: --world, then the positional argument, then the bundled
        // demo world.
        QString world = parser.value(worldOption);
        if (world.isEmpty() && !parser.positionalArguments().isEmpty()) {
            world = parser.positionalArguments().first();
        }
        if (world.isEmpty()) {
            world = QString::fromStdString(BundledDataFolder() + "/demo/demo.wrl");
        }
        std::vector<run_log::Row> rows;
        std::string error, note;
        // Even when reading succeeds, ReadRows may fill note. The note is printed to stderr and,
        // for a window, also shown in the status bar.
        if (!run_log::ReadRows(parser.value(replayOption).toStdString(), rows, error, &note)) {
            // A replay window was asked for: say it where the user looks.
            if (!video) QMessageBox::critical(nullptr, "zavo-view", QString::fromStdString(error));
            return Fail(error);
        }
        if (!note.empty()) std::fprintf(stderr, "zavo-view: %s\n", note.c_str());
        // The replay owns the rows from here on. A video only borrows it through *log, while the
        // replay window takes ownership of it.
        auto log = std::make_unique<LogReplay>(std::move(rows));
        if (video) {
            ReplayVideoOptions options;
            options.output = parser.value(videoOption);
            options.width = width;
            options.height = height;
            options.vehicleIndex = vehicle;
            options.viewpoint = parser.value(viewpointOption).toStdString();
            bool okFps = false;
            options.fps = parser.value(fpsOption).toDouble(&okFps);
            // The fps value is range-checked only for video output, where it is used; 1..240 is
            // accepted.
            if (!okFps || !std::isfinite(options.fps) || options.fps < 1 || options.fps > 240) {
                return Fail("--fps needs a number of frames per second, 1..240");
            }
            const QString shown = options.output;
            error =
                WriteReplayVideo(*log, world.toStdString(), home, options,
                                 [&](int done, int total) { ShowProgress(shown, done, total); });
            if (!error.empty()) {
                // The terminal progress bar ends without a newline until the final frame. Printing
                // one first keeps the error message off the bar's line.
                if (isatty(STDERR_FILENO)) std::fprintf(stderr, "\n");
                return Fail(error);
            }
            return 0;
        }
        // The window takes ownership of the replay; log is empty after this line.
        ReplayWindow window(std::move(log), parser.value(replayOption), vehicle,
                            parser.value(viewpointOption).toStdString(), home);
        window.resize(width, height);
        if (!note.empty()) {
            // Shows the note once the replay becomes ready, and only if it succeeded. The note is
            // captured by copy.
            QObject::connect(&window, &ReplayWindow::replayReady, &window,
                             [&window, note](bool ok) {
                                 if (ok)
                                     window.statusBar()->showMessage(QString::fromStdString(note));
                             });
        }
        // Seeks after starting the load. A start time of 0 needs no seek.
        window.LoadWorld(world);
        if (time > 0) window.Seek(time);
        window.show();
        return app.exec();
    }

    // The argument check above guarantees exactly one positional argument on this path.
    const QString world = parser.positionalArguments().first();
    if (parser.isSet(shotOption)) {
        return Screenshot(world, parser.value(shotOption), parser.value(viewpointOption), time,
                          width, height, home);
    }

    // Starting from here, the plain viewer shows the world with live time, a Viewpoints menu and a
    // Time menu.
    QMainWindow window;
    window.setWindowTitle("zavo-view - " + world);
    // No delete is needed, because setCentralWidget makes the window the widget's parent.
    auto* view = new CoinViewerWidget;
    view->SetHomeFolder(home);
    window.setCentralWidget(view);
    window.resize(width, height);

    QMenu* viewpoints = window.menuBar()->addMenu("&Viewpoints");
    QMenu* timeMenu = window.menuBar()->addMenu("&Time");
    // Playback starts running, and Space toggles it through SetPlaying.
    QAction* play = timeMenu->addAction("&Play");
    play->setCheckable(true);
    play->setChecked(true);
    play->setShortcut(Qt::Key_Space);
    QObject::connect(play, &QAction::toggled, view, &CoinViewerWidget::SetPlaying);
    QAction* restart = timeMenu->addAction("&Restart");
    // Restart rewinds the world clock to 0 without reloading the world.
    QObject::connect(restart, &QAction::triggered, view, [view] { view->SetWorldTime(0); });

    // Runs every time a load completes. A failed load empties the viewpoint menu and shows
    // LastError in the status bar. A successful load binds the requested viewpoint (if it is
    // missing, that is reported but not treated as fatal), rebuilds the menu and repaints. The
    // lambda captures parser, window and viewpoints by reference; all of them stay alive until
    // app.exec returns.
    QObject::connect(view, &CoinViewerWidget::worldLoaded, &window, [&](bool loaded) {
        if (!loaded) {
            viewpoints->clear();
            window.statusBar()->showMessage("The world could not be shown: " +
                                            QString::fromStdString(view->LastError()));
            return;
        }
        if (parser.isSet(viewpointOption) &&
            !view->Scene().BindViewpointNamed(parser.value(viewpointOption).toStdString())) {
            window.statusBar()->showMessage("No viewpoint " + parser.value(viewpointOption));
        }
        FillViewpointMenu(viewpoints, view);
        view->update();
    });
    // The requested start time is applied after LoadWorld is called, and only when it is above 0.
    view->LoadWorld(world.toStdString());
    if (time > 0) view->SetWorldTime(time);
    window.show();
    return app.exec();
}
