// The replay window and videos of replays, under a private Xvfb.
#include <gtest/gtest.h>

#include <Inventor/SoDB.h>
#include <Inventor/fields/SoSFVec3f.h>
#include <Inventor/nodes/SoNode.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <cmath>
#include <fstream>

#include "model/run_log_reader.h"
#include "view/coin/coin_viewer_widget.h"
#include "view/log_replay.h"
#include "view/replay/replay_video.h"
#include "view/replay/replay_window.h"
#include "view/replay/sim_time_recorder.h"
#include "view/tests/xvfb_environment.h"

namespace {

// Registering at namespace scope runs during static initialization, so the Xvfb environment is in
// place before any test here starts; the pointer is kept only to force that call, and gtest owns
// the environment.
[[maybe_unused]] auto* const kXvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

const QString kCarWorld = ZAVO_SOURCE_DIR "/view/tests/data/car_world.wrl";

// A log of `seconds` at 0.004 s rows: the car drives along model X at 5 m/s
// (VRML z), turning slowly.
std::string WriteLog(const QTemporaryDir& dir, double seconds, const char* name = "run.csv") {
    const std::string path = dir.filePath(name).toStdString();
    std::ofstream out(path, std::ios::binary);
    // The header ends in a bare carriage return while rows end in CR LF, so the reader gets both
    // line endings; the header names 19 columns but each row carries 23 values.
    out << "Time,X,Y,Z,roll,pitch,yaw,Susp_0,Susp_1,Susp_2,Susp_3,Wheel_0,Wheel_1,Wheel_2,"
           "Wheel_3,Steer_0,Steer_1,Steer_2,Steer_3\r";
    // For 4 s that is 1000 rows timed 0.004 through 4.000; lround keeps 2.5 s at 625 rows despite
    // the rounding error of the division.
    const int rows = static_cast<int>(std::lround(seconds / 0.004));
    char buffer[64];
    for (int i = 1; i <= rows; ++i) {
        const double t = i * 0.004;
        // Only time, X (5 t), Z (0.5) and yaw (0.1 t) are set; the remaining 16 entries are
        // zero-initialized.
        const double values[23] = {t, 5 * t, 0, 0.5, 0, 0, 0.1 * t};
        for (double v : values) {
            // Every field gets a leading space and a trailing comma, so each row ends in a comma
            // before its line end; three decimals hold the 0.004 steps exactly.
            std::snprintf(buffer, sizeof buffer, " %0.3f,", v);
            out << buffer;
        }
        out << "\r\n";
    }
    return path;
}

std::array<float, 3> CarPosition() {
    // Uses Coin's global lookup by DEF name rather than searching the window's scene.
    SoNode* car = SoNode::getByName("CAR0");
    // NaN coordinates make every EXPECT_NEAR on a missing car fail instead of crashing.
    if (!car) return {NAN, NAN, NAN};
    auto* field = static_cast<SoSFVec3f*>(car->getField("carPos"));
    const SbVec3f v = field->getValue();
    return {v[0], v[1], v[2]};
}

std::unique_ptr<LogReplay> Replay(const std::string& path) {
    std::vector<run_log::Row> rows;
    std::string error;
    // EXPECT rather than ASSERT because ASSERT can only return from void functions; on a read
    // failure the replay is still built from the rows as ReadRows left them.
    EXPECT_TRUE(run_log::ReadRows(path, rows, error)) << error;
    return std::make_unique<LogReplay>(std::move(rows));
}

struct ViewRun {
    int exitCode = -1;
    std::string err;
};

ViewRun RunView(const QStringList& args,
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(ZAVO_VIEW_EXE, args);
    ViewRun r;
    // Three minutes covers a full video encode; a process that outlives it is killed and reaped,
    // leaving exitCode at -1.
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        r.err = "zavo-view did not finish";
        return r;
    }
    // A crash also counts as -1, so tests expecting 0 or 1 see it as a failure.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = p.readAllStandardError().toStdString();
    return r;
}

std::map<std::string, std::string> Probe(const QString& file) {
    QProcess p;
    // -count_frames makes ffprobe decode the stream and report nb_read_frames, the frames actually
    // written rather than a header estimate.
    p.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                        "stream=nb_read_frames,width,height,r_frame_rate", "-of",
                        "default=noprint_wrappers=1", file});
    p.waitForFinished(60000);
    std::map<std::string, std::string> out;
    // Lines are key=value; a line without a key is skipped. If ffprobe cannot run, the map is
    // empty and the tests' operator[] lookups give empty strings, which fail their comparisons.
    for (const QString& line : QString(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const auto eq = line.indexOf('=');
        if (eq > 0) out[line.left(eq).toStdString()] = line.mid(eq + 1).trimmed().toStdString();
    }
    return out;
}

}  // namespace

TEST(ReplayWindow, TheLogDrivesTheCarThroughSliderPlayAndSpeed) {
    QTemporaryDir dir;
    // The third argument is the vehicle number: 0 here finds CAR0, as 5 finds no CAR5 in the next
    // test.
    ReplayWindow window(Replay(WriteLog(dir, 4)), "run.csv", 0, "", ZAVO_SOURCE_DIR "/data");
    window.resize(640, 480);
    // The spy exists before LoadWorld, so a replayReady sent during loading is caught; its one
    // bool argument says whether the car was found.
    QSignalSpy ready(&window, &ReplayWindow::replayReady);
    window.LoadWorld(kCarWorld);
    window.show();
    ASSERT_TRUE(ready.wait(20000));
    ASSERT_TRUE(ready.first().first().toBool());
    EXPECT_EQ(window.View()->Scene().BoundViewpointName(), "Chase_View");

    // At the start: the first row, x = 0.02 m (VRML z).
    EXPECT_NEAR(CarPosition()[2], 0.02, 1e-4);
    EXPECT_NEAR(CarPosition()[1], 0.5, 1e-4);

    // The slider moves the car to the row at its time (10 ms a step).
    window.Slider()->setValue(200);  // 2.004 s
    // Slider values count 10 ms from the first row at 0.004 s: 200 × 0.01 + 0.004 = 2.004.
    EXPECT_NEAR(window.Clock().Time(), 2.004, 1e-9);
    EXPECT_NEAR(CarPosition()[2], 5 * 2.004, 2e-3);

    // Played at 2x, half a second of wall time is a second of the log.
    window.SpeedBox()->setCurrentIndex(window.SpeedBox()->findData(2.0));
    window.PlayButton()->click();
    EXPECT_TRUE(window.Clock().Playing());
    // At 2x, 0.5 s of wall time advances the log 1.0 s, from 2.004 to 3.004, which the slider
    // shows as 300.
    window.Step(0.5);
    EXPECT_NEAR(window.Clock().Time(), 3.004, 1e-9);
    EXPECT_NEAR(CarPosition()[2], 5 * 3.004, 2e-3);
    EXPECT_EQ(window.Slider()->value(), 300);
    EXPECT_NEAR(window.View()->Scene().Time(), 3.004, 1e-9) << "the world clock follows";

    // Paused, wall time does not move it; at the end it stops.
    window.PlayButton()->click();
    // Step feeds wall time directly, so the test never waits; while paused the 1 s adds nothing.
    window.Step(1);
    EXPECT_NEAR(window.Clock().Time(), 3.004, 1e-9);
    window.PlayButton()->click();
    // Ten seconds from 3.004 would pass the last row at 4.000 (1000 × 0.004); the clock stops
    // there and unchecks the play button.
    window.Step(10);
    EXPECT_DOUBLE_EQ(window.Clock().Time(), 4.0);
    EXPECT_FALSE(window.Clock().Playing());
    EXPECT_FALSE(window.PlayButton()->isChecked());

    // A look at the window: the red car is in the picture.
    window.Seek(1);
    // Lets the viewer draw the seeked frame before grab() copies the window.
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    // The picture is kept in the build tree for looking at by hand; the count below needs more
    // than 100 strongly red pixels.
    shot.save(ZAVO_BINARY_DIR "/view/replay_window.png");
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    EXPECT_GT(red, 100);
}

TEST(ReplayWindow, AWorldWithoutTheCarSaysSo) {
    QTemporaryDir dir;
    // Vehicle 5 with no data folder: the world has no CAR5, so replayReady reports false and the
    // status bar names the missing car, without the window being shown.
    ReplayWindow window(Replay(WriteLog(dir, 1)), "run.csv", 5, "", "");
    QSignalSpy ready(&window, &ReplayWindow::replayReady);
    window.LoadWorld(kCarWorld);
    ASSERT_TRUE(ready.wait(20000));
    EXPECT_FALSE(ready.first().first().toBool());
    EXPECT_TRUE(window.statusBar()->currentMessage().contains("no car CAR5"));
}

TEST(ReplayVideo, IsWrittenInSimulatedTimeAtTheChosenRateAndSize) {
    QTemporaryDir dir;
    const std::string log = WriteLog(dir, 2.5);
    // The name holds a space, an apostrophe and parentheses, which the program has to pass on
    // unchanged for the file to appear where Probe looks.
    const QString out = dir.filePath("my video's (1).mp4");
    const ViewRun r = RunView({"--replay", QString::fromStdString(log), "--world", kCarWorld,
                               "--video", out, "--fps", "12", "--size", "160x120"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Progress goes to stderr; its last report counts every frame.
    EXPECT_NE(r.err.find("100% (30/30 frames)"), std::string::npos) << r.err;
    auto probe = Probe(out);
    EXPECT_EQ(probe["nb_read_frames"], "30");  // 2.5 s (rows 0.004 .. 2.5) x 12
    EXPECT_EQ(probe["width"], "160");
    EXPECT_EQ(probe["height"], "120");
    EXPECT_EQ(probe["r_frame_rate"], "12/1");
    // The rows span 2.496 s (0.004 to 2.5), and 2.496 × 12 = 29.95 gives 30 frames; a log of zero
    // length still gives one frame.
    EXPECT_EQ(ReplayFrameCount(2.496, 12), 30);
    EXPECT_EQ(ReplayFrameCount(0, 30), 1);
}

TEST(ReplayVideo, BadInputsGiveClearErrorsAndNoFile) {
    QTemporaryDir dir;
    const QString log = QString::fromStdString(WriteLog(dir, 0.5));
    const QString bad = dir.filePath("bad.csv");
    { std::ofstream(bad.toStdString()) << "Time,X,Y,Z\r 0.004, 1, 2,\r\n"; }
    const QString out = dir.filePath("v.mp4");
    QProcessEnvironment noFfmpeg = QProcessEnvironment::systemEnvironment();
    // A PATH holding only the temporary folder leaves ffmpeg impossible to find.
    noFfmpeg.insert("PATH", dir.path());
    struct Case {
        QStringList args;
        std::string expected;
        // Cases that set no environment run with the test's own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    };
    const Case cases[] = {
        {{"--replay", dir.filePath("missing.csv"), "--video", out},
         "cannot read the run log \"" + dir.filePath("missing.csv").toStdString() +
             "\": No such file or directory"},
        {{"--replay", bad, "--video", out}, ":2: 3 values; a run log row has 23"},
        {{"--replay", log, "--world", kCarWorld, "--video", dir.filePath("no/such/dir/v.mp4")},
         "cannot write the video"},
        {{"--replay", log, "--world", kCarWorld, "--video", out}, "ffmpeg was not found", noFfmpeg},
        {{"--replay", log, "--world", kCarWorld, "--video", dir.filePath("v.png")},
         "must end in .mp4, .mkv, .mov or .webm"},
        {{"--replay", log, "--world", kCarWorld, "--video", out, "--size", "161x120"},
         "must be even numbers"},
        {{"--replay", log, "--world", kCarWorld, "--video", out, "--fps", "0"}, "--fps needs"},
        {{"--replay", log, "--world", kCarWorld, "--video", out, "--vehicle", "3"}, "no car CAR3"},
        {{"--replay", log, "--world", dir.filePath("none.wrl"), "--video", out}, "none.wrl"},
        {{kCarWorld, "--video", out}, "--video needs --replay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ViewRun r = RunView(c.args, c.env);
        // Every bad input must end with exit code 1 and a message prefixed with the program name.
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("zavo-view: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        // The file checked is always v.mp4, so the cases that name other paths only show that
        // nothing landed there.
        EXPECT_FALSE(QFile::exists(out)) << "no broken video is left";
    }
}

// --version is answered like the other programs', with or without a display.
TEST(ZavoView, VersionNeedsNoDisplay) {
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    // Without these Qt has no display to reach; the first pass runs with the test's own
    // environment, the second with the stripped one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) bare.remove(name);
    for (const auto& env : {QProcessEnvironment::systemEnvironment(), bare}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(ZAVO_VIEW_EXE, {"--version"});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(p.readAllStandardOutput().startsWith("zavo-view "));
    }
}

// A recording fed a controlled simulated clock: ticks of 40 ms, a stretch where
// drawing is slow (one call after 0.5 s), a pause, a reset that steps back.
TEST(SimTimeRecorder, FramesFollowSimulatedTimeWhateverTheCallRate) {
    QTemporaryDir dir;
    const QString out = dir.filePath("rec.mp4");
    SimTimeRecorder recorder;
    std::string error;
    // Recording starts at simulated time 100.0 at 25 fps, one frame per 0.04 s.
    ASSERT_TRUE(recorder.Start(out, 161, 121, 25, 100.0, error)) << error;  // odd sizes made even
    int grabs = 0;
    // Each call fills a picture with a hue that changes from call to call, and grabs counts the
    // calls.
    const auto grab = [&] {
        ++grabs;
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv((grabs * 37) % 360, 200, 200));
        return picture;
    };
    const struct {
        double simTime;
        int frames;  // written once the call returns
    } steps[] = {
        {100.0, 1},                  // the picture of time 0
        {100.04, 2},                 // one tick, one frame
        {100.08, 3},  {100.58, 15},  // slow drawing: 0.5 s in one call, 12 frames of one picture
        {100.58, 15},                // paused: no time, no frames
        {100.6, 16},                 // 0.6 s, frame 15 is due
        {0.0, 16},  // a reset: time starts again from 0, counting nothing backwards
        {0.4, 26},  // 1.0 s recorded
        {0.41, 26},
    };
    // Frames due are one at time zero plus one per whole 0.04 s recorded: at 100.58, 0.58 s gives
    // 14 more, 15 in all; after the reset, 0.6 + 0.4 = 1.0 s gives 26, and 0.41 adds only 0.01 s.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.simTime);
        const int before = grabs;
        ASSERT_TRUE(recorder.Advance(s.simTime, grab, error)) << error;
        EXPECT_EQ(recorder.Frames(), s.frames);
        EXPECT_LE(grabs - before, 1) << "one picture per call at most";
    }
    // 0.6 s before the reset plus 0.41 s after it.
    EXPECT_NEAR(recorder.RecordedSeconds(), 1.01, 1e-9);
    EXPECT_EQ(RecordedFrameCount(recorder.RecordedSeconds(), 25), 26);
    ASSERT_TRUE(recorder.Stop(error)) << error;
    auto probe = Probe(out);
    EXPECT_EQ(probe["nb_read_frames"], "26");
    EXPECT_EQ(probe["width"], "160");
    EXPECT_EQ(probe["height"], "120");
    EXPECT_EQ(probe["r_frame_rate"], "25/1");

    // A view that gives no picture ends the recording without a file.
    ASSERT_TRUE(recorder.Start(out, 64, 48, 25, 0, error)) << error;
    // A null picture makes Advance fail, ends the recording and leaves no file behind.
    EXPECT_FALSE(recorder.Advance(
        0, [] { return QImage(); }, error));
    EXPECT_FALSE(recorder.Recording());
    EXPECT_FALSE(QFile::exists(out));
}
