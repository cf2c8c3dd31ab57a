// Figures of the simulator's scene view: time to load the demo world and bind
// the car, and frames per second at 1024 x 768 while the vehicle model drives
// the car through the world, in the viewer widget on screen, from the driver's
// view and from the chase view; then the widget's frame time against a plain
// Coin render of the same scene graph (a bare QOpenGLWidget applying an
// SoGLRenderAction to the scene's root) in the same run,
// and the cost of each update of the scene binding. Run under a display
// (xvfb-run -a for software GL):
//   zavo_view_bench [WORLD.wrl] [--frames N] [--pictures PREFIX]
// --pictures saves the last frame of each view as PREFIX-driver.png and
// PREFIX-chase.png.
// The model's headers first: its slots() would meet Qt's slots keyword.
#include "model/vehicle_model.h"
#include "shell/model_setup.h"

#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/elements/SoGLCacheContextElement.h>
#include <Inventor/nodes/SoSeparator.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <algorithm>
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

    // Milliseconds per frame of the widget redrawing the scene as it stands.
    double RedrawMs(int frames) {
        Redraw();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < frames; ++i) Redraw();
        return timer.nsecsElapsed() / 1e6 / frames;
    }

  private:
    void Redraw() {
        widget_.update();
        swapped_.exec();
    }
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

// The plain render: a QOpenGLWidget that clears and applies a render action to
// the root, as Coin's own examples draw.
class PlainCoinWidget : public QOpenGLWidget, protected QOpenGLFunctions {
  public:
    explicit PlainCoinWidget(SoNode* root) : root_(root) {
        QObject::connect(this, &QOpenGLWidget::frameSwapped, &swapped_, &QEventLoop::quit);
    }
    ~PlainCoinWidget() override { delete action_; }
    double RedrawMs(int frames) {
        Redraw();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < frames; ++i) Redraw();
        return timer.nsecsElapsed() / 1e6 / frames;
    }

  protected:
    void initializeGL() override {
        initializeOpenGLFunctions();
        action_ = new SoGLRenderAction(SbViewportRegion(1024, 768));
        action_->setCacheContext(SoGLCacheContextElement::getUniqueCacheContext());
        action_->setTransparencyType(SoGLRenderAction::SORTED_OBJECT_BLEND);
    }
    void paintGL() override {
        const qreal ratio = devicePixelRatioF();
        action_->setViewportRegion(SbViewportRegion(static_cast<short>(width() * ratio),
                                                    static_cast<short>(height() * ratio)));
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        action_->apply(root_);
    }

  private:
    void Redraw() {
        update();
        swapped_.exec();
    }
    SoNode* root_;
    SoGLRenderAction* action_ = nullptr;
    QEventLoop swapped_;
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
    const double readMs = timer.nsecsElapsed() / 1e6;
    loaded.exec();
    if (!ok) {
        std::fprintf(stderr, "zavo_view_bench: %s could not be loaded\n", world.c_str());
        return 1;
    }
    const double eventMs = timer.nsecsElapsed() / 1e6;
    SceneBinding binding(widget, model, SceneBinding::Role::MainView);
    binding.BindScene(0);
    const double loadMs = timer.nsecsElapsed() / 1e6;
    // Binding again, the best of five: its own cost, steadier than the first.
    double rebindMs = 1e9;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer bind;
        bind.start();
        binding.BindScene(0);
        rebindMs = std::min(rebindMs, bind.nsecsElapsed() / 1e6);
    }
    if (!binding.HasCar0()) std::fprintf(stderr, "zavo_view_bench: the world has no CAR0\n");

    Drive drive(widget, model, binding);
    const Drive::Rate driver = drive.Measure(frames);
    if (!pictures.empty())
        widget.grabFramebuffer().save(QString::fromStdString(pictures + "-driver.png"));
    binding.ChaseCommand();
    const Drive::Rate chase = drive.Measure(frames);
    if (!pictures.empty())
        widget.grabFramebuffer().save(QString::fromStdString(pictures + "-chase.png"));

    // The widget against a plain Coin render of the same scene graph, in turns
    // so that both see the same load; the best of five rounds each.
    const int redraws = std::max(10, frames / 4);
    PlainCoinWidget plain(widget.Scene().RenderRoot());
    plain.resize(1024, 768);
    plain.show();
    double widgetMs = 1e9, plainMs = 1e9;
    for (int round = 0; round < 5; ++round) {
        widgetMs = std::min(widgetMs, drive.RedrawMs(redraws));
        plainMs = std::min(plainMs, plain.RedrawMs(redraws));
    }
    plain.hide();

    // Each binding update alone, without drawing.
    const int updates = 20000;
    timer.restart();
    for (int i = 0; i < updates; ++i) binding.UpdateVehiclePose(0);
    const double poseUs = timer.nsecsElapsed() / 1e3 / updates;
    const auto suspension = SceneBinding::ScaledSuspension(model);
    timer.restart();
    for (int i = 0; i < updates; ++i) binding.UpdateWheels(0, suspension);
    const double wheelsUs = timer.nsecsElapsed() / 1e3 / updates;

    std::printf("world: %s\n", world.c_str());
    std::printf(
        "load and bind: %.1f ms (target < 500 ms): reading the world into Coin %.1f ms, "
        "then to the loaded event (first frame) %.1f ms, binding %.1f ms (again: %.1f ms)\n",
        loadMs, readMs, eventMs - readMs, loadMs - eventMs, rebindMs);
    std::printf(
        "frames per second at 1024x768, car driving, driver's view: %.1f (%d frames, CPU %.1f "
        "ms per frame)\n",
        driver.framesPerSecond, frames, driver.cpuMsPerFrame);
    std::printf(
        "frames per second at 1024x768, car driving, chase view: %.1f (%d frames, CPU %.1f ms "
        "per frame)\n",
        chase.framesPerSecond, frames, chase.cpuMsPerFrame);
    std::printf("target >= 30 frames per second\n");
    std::printf(
        "frame time at 1024x768, chase view, scene standing: widget %.2f ms, plain Coin render "
        "(QOpenGLWidget, SoGLRenderAction) %.2f ms: %.2fx (target <= 1.1x)\n",
        widgetMs, plainMs, widgetMs / plainMs);
    std::printf("scene binding per update: vehicle pose %.2f us, wheels %.2f us\n", poseUs,
                wheelsUs);
    return 0;
}
