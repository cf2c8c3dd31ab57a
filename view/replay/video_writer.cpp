/*
 * Writes videos through an ffmpeg child process. Open checks the extension, size and frame rate,
 * finds ffmpeg, creates the output file and starts ffmpeg reading raw RGBA frames from stdin.
 * Write sends one frame and waits whenever ffmpeg falls behind, and Close ends the input and
 * checks ffmpeg's exit. Any failure after Open goes through Abandon, which kills ffmpeg and
 * deletes the file.
 */
#include "view/replay/video_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cmath>

namespace {

struct Format {
    const char* extension;
    const char* muxer;
    bool vp9;
};

constexpr Format kFormats[] = {{"mp4", "mp4", false},
                               {"mkv", "matroska", false},
                               {"mov", "mov", false},
                               {"webm", "webm", true}};

// The suffix is lower-cased, so "Run.MP4" counts as mp4. No suffix or any other suffix gives
// nullptr.
const Format* FormatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const Format& f : kFormats) {
        if (suffix == f.extension) return &f;
    }
    return nullptr;
}

// Time to wait for ffmpeg to take a frame or to finish the file.
constexpr int kFfmpegWaitMs = 120000;

}  // namespace

VideoWriter::VideoWriter() = default;

VideoWriter::~VideoWriter() {
    Abandon();
}

QString VideoWriter::FindFfmpeg() {
    return QStandardPaths::findExecutable("ffmpeg");
}

bool VideoWriter::KnownExtension(const QString& path) {
    return FormatOf(path) != nullptr;
}

bool VideoWriter::Open(const QString& path, int width, int height, double fps, std::string& error) {
    // Reopening discards any video still open.
    Abandon();
    const Format* format = FormatOf(path);
    if (!format) {
        error =
            "the video file must end in .mp4, .mkv, .mov or .webm: \"" + path.toStdString() + "\"";
        return false;
    }
    if (width < 2 || height < 2 || width > 8192 || height > 8192 || width % 2 || height % 2) {
        error = "a video's width and height must be even numbers from 2 to 8192 (asked: " +
                std::to_string(width) + "x" + std::to_string(height) + ")";
        return false;
    }
    if (!std::isfinite(fps) || fps < 1 || fps > 240) {
        error = "the frame rate must be 1 to 240 frames per second";
        return false;
    }
    const QString ffmpeg = FindFfmpeg();
    if (ffmpeg.isEmpty()) {
        error = "ffmpeg was not found on PATH; install it (Debian: apt-get install ffmpeg)";
        return false;
    }
    {
        // Opening for writing creates or truncates the file, so a bad folder or permission is
        // reported here rather than by ffmpeg. -y then lets ffmpeg overwrite the file.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly)) {
            error = "cannot write the video \"" + path.toStdString() +
                    "\": " + probe.errorString().toStdString();
            return false;
        }
    }
    // Raw frames carry no header, so flags alone describe the input: 4 bytes per pixel, at the
    // given size and rate, read from stdin.
    QStringList args{"-hide_banner", "-loglevel",
                     "error",        "-y",
                     "-f",           "rawvideo",
                     "-pix_fmt",     "rgba",
                     "-s",           QString("%1x%2").arg(width).arg(height),
                     "-framerate",   QString::number(fps, 'g', 10),
                     "-i",           "pipe:0"};
    if (format->vp9) {
        args << "-c:v"
             << "libvpx-vp9"
             << "-b:v"
             << "0"
             << "-crf"
             << "32"
             << "-row-mt"
             << "1";
    } else {
        args << "-c:v"
             << "libx264"
             << "-preset"
             << "veryfast"
             << "-crf"
             << "20";
    }
    // yuv420p output halves the chroma in both directions, which is why width and height must be
    // even.
    args << "-pix_fmt"
         << "yuv420p";
    if (QString(format->muxer) == "mp4")
        args << "-movflags"
             << "+faststart";
    args << "-f" << format->muxer << "file:" + QFileInfo(path).absoluteFilePath();

    process_ = std::make_unique<QProcess>();
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->start(ffmpeg, args);
    if (!process_->waitForStarted()) {
        error = "cannot start ffmpeg (" + ffmpeg.toStdString() +
                "): " + process_->errorString().toStdString();
        process_.reset();
        // path_ is not set yet, so Abandon would not delete the file that was just created; it is
        // removed here.
        QFile::remove(path);
        return false;
    }
    path_ = path;
    width_ = width;
    height_ = height;
    fps_ = fps;
    frames_ = 0;
    return true;
}

std::string VideoWriter::FfmpegFailure() const {
    // Reports the last non-empty line ffmpeg wrote to stderr at -loglevel error, or the exit code
    // when there is none.
    QString text = QString::fromLocal8Bit(process_->readAllStandardError()).trimmed();
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    text = lines.isEmpty() ? QString("exit status %1").arg(process_->exitCode()) : lines.last();
    return "ffmpeg failed writing \"" + path_.toStdString() + "\": " + text.toStdString();
}

bool VideoWriter::Write(const QImage& frame, std::string& error) {
    if (!process_) {
        error = "no video is open";
        return false;
    }
    QImage image =
        frame.size() == QSize(width_, height_)
            ? frame
            : frame.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Converts to the byte order that the -pix_fmt rgba input expects.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < height_; ++y) {
        const char* line = reinterpret_cast<const char*>(image.constScanLine(y));
        // Each row is width * 4 bytes. A short write ends the frame, and the state check below
        // decides the outcome.
        if (process_->write(line, qint64{width_} * 4) != qint64{width_} * 4) break;
    }
    // Keep at most a frame or two queued: ffmpeg sets the pace.
    while (process_->bytesToWrite() > qint64{width_} * height_ * 8) {
        if (!process_->waitForBytesWritten(kFfmpegWaitMs)) break;
    }
    // A dead ffmpeg is noticed here. Its stderr becomes the error and the file is removed.
    if (process_->state() != QProcess::Running) {
        process_->waitForFinished(kFfmpegWaitMs);
        error = FfmpegFailure();
        Abandon();
        return false;
    }
    // SimTimeRecorder compares this count with the frames due.
    ++frames_;
    return true;
}

bool VideoWriter::Close(std::string& error) {
    if (!process_) {
        error = "no video is open";
        return false;
    }
    // Flushes what is queued, then closes stdin, which tells ffmpeg the input has ended.
    while (process_->bytesToWrite() > 0 && process_->state() == QProcess::Running) {
        if (!process_->waitForBytesWritten(kFfmpegWaitMs)) break;
    }
    process_->closeWriteChannel();
    const bool finished = process_->waitForFinished(kFfmpegWaitMs);
    if (!finished || process_->exitStatus() != QProcess::NormalExit || process_->exitCode() != 0) {
        error = finished ? FfmpegFailure() : "ffmpeg did not finish the video in time";
        Abandon();
        return false;
    }
    // After the reset Abandon has nothing to do, so the destructor keeps the finished file.
    process_.reset();
    return true;
}

void VideoWriter::Abandon() {
    if (!process_) return;
    process_->kill();
    // Waits at most 5 s for the killed process before deleting its file.
    process_->waitForFinished(5000);
    process_.reset();
    QFile::remove(path_);
}
