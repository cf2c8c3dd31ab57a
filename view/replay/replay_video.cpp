/*
 * Renders a log replay into a video without a window. WriteReplayVideo opens the VideoWriter, then
 * loads the world into a CoinScene through a small Viewer adapter so that ReplayDriver can find
 * the car, and binds the viewpoint. For each frame it poses the car, sets the scene's clock,
 * renders offscreen and passes the picture to the writer. Any failure returns its message at once,
 * and the destructor of a writer left open abandons it, which removes the partial file.
 */
#include "view/replay/replay_video.h"

#include <algorithm>
#include <cmath>

#include "view/coin/coin_scene.h"
#include "view/coin/offscreen_render.h"
#include "view/log_replay.h"
#include "view/replay/video_writer.h"

namespace {

// The replay's view of a scene drawn without a window.
class SceneViewer : public Viewer {
  public:
    explicit SceneViewer(CoinScene& scene) : scene_(scene) {}
    void SetHomeFolder(const std::string& folder) override { scene_.SetHomeFolder(folder); }
    // The handler runs before LoadWorld returns, so the caller can check the scene right after the
    // call.
    void LoadWorld(const std::string& path) override {
        const bool ok = scene_.Load(path, error_);
        if (handler_) handler_(ok);
    }
    void SetWorldLoadedHandler(WorldLoadedHandler handler) override {
        handler_ = std::move(handler);
    }
    ViewNodePtr FindNode(const std::string& defName) override { return scene_.FindNode(defName); }
    bool BindViewpoint(const std::string& defName) override {
        return scene_.BindViewpoint(defName);
    }
    float FrameRate() const override { return 0; }
    const std::string& Error() const { return error_; }

  private:
    CoinScene& scene_;
    WorldLoadedHandler handler_;
    std::string error_;
};

}  // namespace

int ReplayFrameCount(double duration, double fps) {
    // Negative durations count as 0. For example, 12.34 s at 30 fps rounds 370.2 to 370 frames,
    // and anything under half a frame still gives 1. The cap keeps the int cast in range.
    const double frames = std::round(std::max(0.0, duration) * fps);
    return frames < 1 ? 1 : frames > 1e8 ? 100000000 : static_cast<int>(frames);
}

bool BindReplayViewpoint(CoinScene& scene, const std::string& requested, std::string& error) {
    if (!requested.empty()) {
        if (scene.BindViewpointNamed(requested)) return true;
        error = "the world has no viewpoint \"" + requested + "\"";
        return false;
    }
    // Its result is ignored: without Chase_View the viewpoint the car bound stays, and the call
    // still succeeds.
    scene.BindViewpoint("Chase_View");
    return true;
}

std::string WriteReplayVideo(const LogReplay& replay, const std::string& world,
                             const std::string& home, const ReplayVideoOptions& options,
                             const std::function<void(int done, int total)>& progress) {
    std::string error;
    VideoWriter writer;
    // The output and ffmpeg are checked before the world is read.
    if (!writer.Open(options.output, options.width, options.height, options.fps, error)) {
        return error;
    }
    CoinScene scene;
    SceneViewer viewer(scene);
    viewer.SetHomeFolder(home);
    // The clock is set before loading so the world starts at the log's first moment.
    scene.SetTime(replay.StartTime());
    viewer.LoadWorld(world);
    if (!scene.HasWorld()) return viewer.Error();
    ReplayDriver driver(viewer, replay);
    driver.Bind(options.vehicleIndex);
    if (!driver.HasCar()) {
        return "the world has no car CAR" + std::to_string(options.vehicleIndex) +
               " to replay the log with";
    }
    if (!BindReplayViewpoint(scene, options.viewpoint, error)) return error;

    OffscreenRenderer renderer;
    const int total = ReplayFrameCount(replay.Duration(), options.fps);
    for (int k = 0; k < total; ++k) {
        // Time comes from the frame index and not from how long rendering takes: at 30 fps, frame
        // 45 shows start + 1.5 s.
        const double t = replay.StartTime() + k / options.fps;
        driver.Show(t);
        scene.SetTime(t);
        const QImage image = renderer.Render(scene, options.width, options.height, error);
        if (image.isNull()) return error;
        if (!writer.Write(image, error)) return error;
        if (progress) progress(k + 1, total);
    }
    if (!writer.Close(error)) return error;
    return "";
}
