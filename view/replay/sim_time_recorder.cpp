/*
 * Turns the progress of simulated time into frame counts. Start fixes time 0. Each Advance adds
 * only forward time, then writes one grabbed picture as many times as the frames now due exceed
 * the frames written.
 */
#include "view/replay/sim_time_recorder.h"

#include <cmath>

int RecordedFrameCount(double seconds, double fps) {
    // A hair of tolerance: times summed from ticks land a rounding error short.
    return static_cast<int>(std::floor(std::max(0.0, seconds) * fps + 1e-6)) + 1;
}

bool SimTimeRecorder::Start(const QString& path, int width, int height, double fps, double simTime,
                            std::string& error) {
    // Odd sizes round down, so 1281 becomes 1280, and never below 2.
    width = std::max(2, width & ~1);
    height = std::max(2, height & ~1);
    if (!writer_.Open(path, width, height, fps, error)) return false;
    lastSim_ = simTime;
    recorded_ = 0;
    return true;
}

bool SimTimeRecorder::Advance(double simTime, const std::function<QImage()>& grab,
                              std::string& error) {
    if (!writer_.IsOpen()) return false;
    if (std::isfinite(simTime)) {
        if (simTime > lastSim_) recorded_ += simTime - lastSim_;
        lastSim_ = simTime;
    }
    // The first Advance after Start is due one frame, the picture at time 0.
    const int due = RecordedFrameCount(recorded_, writer_.Fps()) - writer_.Frames();
    if (due <= 0) return true;
    const QImage picture = grab();
    if (picture.isNull()) {
        error = "the view gave no picture";
        writer_.Abandon();
        return false;
    }
    for (int k = 0; k < due; ++k) {
        if (!writer_.Write(picture, error)) return false;
    }
    return true;
}

bool SimTimeRecorder::Stop(std::string& error) {
    return writer_.Close(error);
}
