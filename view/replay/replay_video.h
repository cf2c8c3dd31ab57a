// A replay rendered offscreen into a video file, frame by frame in simulated
// time: frame k shows the log at start + k / fps, however long drawing takes.
#pragma once

#include <QString>
#include <functional>
#include <string>

class CoinScene;
class LogReplay;

struct ReplayVideoOptions {
    QString output;
    int width = 1280;
    int height = 720;
    double fps = 30;
    int vehicleIndex = 0;
    std::string viewpoint;  // empty: the world's chase view when it has one
};

// Frames of a video of `duration` seconds: duration x fps, rounded, at least 1.
int ReplayFrameCount(double duration, double fps);

// Binds the viewpoint a replay is watched from: `requested` (DEF name or
// description) when given, else "Chase_View" when the world has it, else the
// viewpoint the car bound. False with `error` when the requested one is missing.
bool BindReplayViewpoint(CoinScene& scene, const std::string& requested, std::string& error);

// Loads the world, poses the car from the log at each frame's time and has
// ffmpeg write the video. progress(done, total) follows each frame. Returns ""
// or what failed.
std::string WriteReplayVideo(const LogReplay& replay, const std::string& world,
                             const std::string& home, const ReplayVideoOptions& options,
                             const std::function<void(int done, int total)>& progress);
