// Figures of the simulator's scene view: time to load the demo world and bind
// the car, and frames per second at 1024 x 768 while the vehicle model drives
// the car through the world, in the viewer widget on screen, from the driver's
// view and from the chase view. Run under a display (xvfb-run -a for software
// GL):
//   zavo_view_bench [WORLD.wrl] [--frames N] [--pictures PREFIX]
// --pictures saves the last frame of each view as PREFIX-driver.png and
// PREFIX-chase.png.
// The model's headers first: its slots() would meet Qt's slots keyword.
#include "model/vehicle_model.h"
#include "shell/model_setup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <cstdio>
#include <ctime>
#include <string>

#include "view/coin/coin_viewer_widget.h"
#include "view/scene_binding.h"

namespace {

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One display tick of the simulator with its default timing (10 model steps of
// 4 ms), then the car's pose and wheels into the scene, then one frame drawn
// and put on the screen.
class Drive {
  public:
    Drive(CoinViewerWidget& widget, VehicleModel& model, SceneBinding& binding)
        : widget_(widget), model_(model), binding_(binding) {
        QObject::connect(&widget_, &QOpenGLWidget::frameSwapped, &swapped_, &QEventLoop::quit);
    }
    struct Rate {
        double framesPerSecond;
        double cpuMsPerFrame;  // all threads of the process (GL rasterizer threads too)
    };
    Rate Measure(int frames) {
        Frame();  // a first frame apart: shader variants and textures
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = ProcessCpuSeconds();
        for (int i = 0; i < frames; ++i) Frame();
        const double cpu = ProcessCpuSeconds() - cpu0;
        return {frames / (timer.nsecsElapsed() / 1e9), cpu * 1000 / frames};
    }

  private:
    void Frame() {
        for (int i = 0; i < 10; ++i) {
            const float steer = (step_ / 1000) % 2 == 0 ? 0.05f : -0.05f;  // 4 s each way
            model_.StepDynamics(0.004f, steer, -0.4f, nullptr);
            ++step_;
        }
        binding_.UpdateVehiclePose(0);
        binding_.UpdateWheels(0, SceneBinding::ScaledSuspension(model_));
        widget_.update();
        swapped_.exec();
    }
    CoinViewerWidget& widget_;
    VehicleModel& model_;
    SceneBinding& binding_;
    QEventLoop swapped_;
    long step_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string home = ZAVO_SOURCE_DIR "/data";
    std::string world = home + "/demo/demo.wrl";
    int frames = 200;
    std::string pictures;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--pictures" && i + 1 < argc) {
            pictures = argv[++i];
        } else {
            world = a;
        }
    }

    VehicleModel model;
    StartPose pose;
    SetUpModel(model, home + "/vehicles/default.def", world, pose);

    CoinViewerWidget widget;
    widget.SetHomeFolder(home);
    widget.resize(1024, 768);
    widget.show();
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    QEventLoop loaded;
    widget.SetWorldLoadedHandler([&](bool result) {
        ok = result;
        loaded.quit();
    });
    widget.LoadWorld(world);
    loaded.exec();
    if (!ok) {
        std::fprintf(stderr, "zavo_view_bench: %s could not be loaded\n", world.c_str());
        return 1;
    }
    SceneBinding binding(widget, model, SceneBinding::Role::MainView);
    binding.BindScene(0);
    const double loadMs = timer.nsecsElapsed() / 1e6;
    if (!binding.HasCar0()) std::fprintf(stderr, "zavo_view_bench: the world has no CAR0\n");

    Drive drive(widget, model, binding);
    const Drive::Rate driver = drive.Measure(frames);
    if (!pictures.empty())
        widget.grabFramebuffer().save(QString::fromStdString(pictures + "-driver.png"));
    binding.ChaseCommand();
    const Drive::Rate chase = drive.Measure(frames);
    if (!pictures.empty())
        widget.grabFramebuffer().save(QString::fromStdString(pictures + "-chase.png"));

    std::printf("world: %s\n", world.c_str());
    std::printf("load and bind: %.1f ms (target < 1000 ms)\n", loadMs);
    std::printf(
        "frames per second at 1024x768, car driving, driver's view: %.1f (%d frames, CPU %.1f "
        "ms per frame)\n",
        driver.framesPerSecond, frames, driver.cpuMsPerFrame);
    std::printf(
        "frames per second at 1024x768, car driving, chase view: %.1f (%d frames, CPU %.1f ms "
        "per frame)\n",
        chase.framesPerSecond, frames, chase.cpuMsPerFrame);
    std::printf("target >= 30 frames per second\n");
    return 0;
}
