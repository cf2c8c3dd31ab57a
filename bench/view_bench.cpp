// Figures of the Coin viewer: time to load the demo world and bind the car,
// and frames per second at 1024 x 768 with the car moving. Run under a
// display (xvfb-run -a for software GL):
//   zavo_view_bench [WORLD.wrl] [--frames N]
#include <QApplication>
#include <QElapsedTimer>
#include <cmath>
#include <cstdio>
#include <string>

#include "view/coin/coin_scene.h"
#include "view/coin/offscreen_render.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::string world = ZAVO_SOURCE_DIR "/data/demo/demo.wrl";
    int frames = 200;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--frames" && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else {
            world = a;
        }
    }
    CoinScene scene;
    scene.SetHomeFolder(ZAVO_SOURCE_DIR "/data");
    QElapsedTimer timer;
    timer.start();
    std::string error;
    if (!scene.Load(world, error)) {
        std::fprintf(stderr, "zavo_view_bench: %s\n", error.c_str());
        return 1;
    }
    ViewNodePtr car = scene.FindNode("CAR0");
    ViewNodePtr vehicle = scene.FindNode("Vehicle");
    if (vehicle) vehicle->SetSFInt32("whichChoice", 0);
    if (car) car->SetSFBool("DriverView", true);
    if (!scene.BindViewpoint("Chase_View") && car) car->SetSFBool("DriverView", true);
    const double loadMs = timer.nsecsElapsed() / 1e6;

    OffscreenRenderer renderer;
    // First frame apart: it builds Coin's caches and textures.
    timer.restart();
    if (renderer.Render(scene, 1024, 768, error).isNull()) {
        std::fprintf(stderr, "zavo_view_bench: %s\n", error.c_str());
        return 1;
    }
    const double firstMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) * 0.04f;
        if (car) {
            car->SetSFVec3f("carPos", 10 * std::sin(t * 0.5f), 0.3f, 10 * t);
            car->SetSFRotation("carRot", 0, 1, 0, t * 0.2f);
        }
        scene.SetTime(t);
        renderer.Render(scene, 1024, 768, error);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("world: %s\n", world.c_str());
    std::printf("car node: %s\n", car ? "CAR0" : "none");
    std::printf("load and bind: %.1f ms (target < 1000 ms)\n", loadMs);
    std::printf("first frame: %.1f ms\n", firstMs);
    std::printf(
        "frames per second at 1024x768 with the car moving: %.1f (%d frames, target >= 30)\n",
        frames / seconds, frames);
    return 0;
}
