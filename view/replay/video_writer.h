// A video file written by Debian's ffmpeg, run as a child process that reads
// raw RGBA frames on its standard input. The output path is handed to ffmpeg
// as one argument with the "file:" protocol, so no name is read as an option,
// a pattern or another protocol.
#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <memory>
#include <string>

class VideoWriter {
  public:
    VideoWriter();
    ~VideoWriter();  // an unfinished video is abandoned and removed
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // The ffmpeg program on PATH, or "" when there is none.
    static QString FindFfmpeg();
    // The video formats by extension: .mp4, .mkv, .mov (H.264) and .webm (VP9).
    static bool KnownExtension(const QString& path);

    // Checks the output can be created and starts ffmpeg for frames of
    // width x height (even numbers) at fps frames per second.
    bool Open(const QString& path, int width, int height, double fps, std::string& error);
    bool IsOpen() const { return process_ != nullptr; }
    // Appends one frame; scaled to the video's size when it differs.
    bool Write(const QImage& frame, std::string& error);
    // Ends the stream and waits for ffmpeg; false (and no file) when it failed.
    bool Close(std::string& error);
    // Stops ffmpeg and removes the file.
    void Abandon();

    int Frames() const { return frames_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    double Fps() const { return fps_; }
    const QString& Path() const { return path_; }

  private:
    std::string FfmpegFailure() const;

    std::unique_ptr<QProcess> process_;
    QString path_;
    int width_ = 0, height_ = 0;
    double fps_ = 0;
    int frames_ = 0;
};
