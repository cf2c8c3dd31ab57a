// A video of a running view with frames taken in simulated time: frame k shows
// the view once the simulation has run k / fps seconds since the recording
// began. When drawing or the simulation falls behind the wall clock, frames due
// meanwhile repeat the picture of the moment, so the video always plays at the
// simulation's own speed.
#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <string>

#include "view/replay/video_writer.h"

class SimTimeRecorder {
  public:
    // Starts a video of width x height (made even) at fps; simTime is the
    // simulated time now, the video's time 0.
    bool Start(const QString& path, int width, int height, double fps, double simTime,
               std::string& error);
    // The simulated time now: writes the frames that are due, each from one
    // call of grab(). Simulated time that steps back (a reset) counts as none.
    bool Advance(double simTime, const std::function<QImage()>& grab, std::string& error);
    // Ends the file; false (and no file) when ffmpeg failed.
    bool Stop(std::string& error);
    // Ends without a file.
    void Abandon() { writer_.Abandon(); }

    bool Recording() const { return writer_.IsOpen(); }
    double RecordedSeconds() const { return recorded_; }
    int Frames() const { return writer_.Frames(); }
    double Fps() const { return writer_.Fps(); }
    const QString& Path() const { return writer_.Path(); }

  private:
    VideoWriter writer_;
    double lastSim_ = 0;
    double recorded_ = 0;
};

// Frames a recording of `seconds` of simulated time holds: the first at 0,
// then one each 1/fps.
int RecordedFrameCount(double seconds, double fps);
