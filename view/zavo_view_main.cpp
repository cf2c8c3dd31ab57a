// zavo-view: shows any VRML 2.0 world, or writes a picture of it.
//   zavo-view WORLD.wrl
//   zavo-view WORLD.wrl --screenshot FILE.png [--viewpoint NAME] [--time T] [--size WxH]
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCommandLineParser>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <cstdio>

#include "data/data_location.h"
#include "view/coin/coin_scene.h"
#include "view/coin/coin_viewer_widget.h"
#include "view/coin/offscreen_render.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "zavo-view: %s\n", message.c_str());
    return 1;
}

int Screenshot(const QString& world, const QString& file, const QString& viewpoint, double time,
               int width, int height, const std::string& home) {
    CoinScene scene;
    scene.SetHomeFolder(home);
    std::string error;
    scene.SetTime(0);
    if (!scene.Load(world.toStdString(), error)) return Fail(error);
    if (!viewpoint.isEmpty() && !scene.BindViewpointNamed(viewpoint.toStdString())) {
        return Fail("the world has no viewpoint \"" + viewpoint.toStdString() + "\"");
    }
    scene.SetTime(time);
    OffscreenRenderer renderer;
    const QImage image = renderer.Render(scene, width, height, error);
    if (image.isNull()) return Fail(error);
    if (!image.save(file, "PNG")) return Fail("cannot write \"" + file.toStdString() + "\"");
    return 0;
}

// $ZAVO_HOME, else the data installed beside the program.
QString HomeDefault() {
    const QString home = qEnvironmentVariable("ZAVO_HOME");
    return home.isEmpty() ? QString::fromStdString(InstalledDataFolder()) : home;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("zavo-view");
    QCommandLineParser parser;
    parser.setApplicationDescription("Shows a VRML 2.0 world, or writes a picture of it.");
    parser.addHelpOption();
    parser.addPositionalArgument("world", "the VRML 2.0 world (.wrl)");
    const QCommandLineOption shotOption("screenshot", "write a PNG picture and end", "file");
    const QCommandLineOption viewpointOption(
        "viewpoint", "bind this viewpoint (DEF name or description)", "name");
    const QCommandLineOption timeOption("time", "world time of the picture in seconds", "seconds",
                                        "0");
    const QCommandLineOption sizeOption("size", "picture size", "WxH", "800x600");
    const QCommandLineOption homeOption("home", "folder for addresses the world's folder lacks",
                                        "folder", HomeDefault());
    parser.addOptions({shotOption, viewpointOption, timeOption, sizeOption, homeOption});
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        return 2;
    }
    const QString world = parser.positionalArguments().first();
    const std::string home = parser.value(homeOption).toStdString();

    bool ok = false;
    const double time = parser.value(timeOption).toDouble(&ok);
    if (!ok || !std::isfinite(time) || time < 0)
        return Fail("--time needs a number of seconds >= 0");
    const QStringList size = parser.value(sizeOption).split('x');
    bool okW = false, okH = false;
    const int width = size.size() == 2 ? size[0].toInt(&okW) : 0;
    const int height = size.size() == 2 ? size[1].toInt(&okH) : 0;
    if (!okW || !okH || width < 1 || height < 1 || width > 8192 || height > 8192) {
        return Fail("--size needs WIDTHxHEIGHT, 1..8192 each");
    }

    if (parser.isSet(shotOption)) {
        return Screenshot(world, parser.value(shotOption), parser.value(viewpointOption), time,
                          width, height, home);
    }

    QMainWindow window;
    window.setWindowTitle("zavo-view - " + world);
    auto* view = new CoinViewerWidget;
    view->SetHomeFolder(home);
    window.setCentralWidget(view);
    window.resize(width, height);

    QMenu* viewpoints = window.menuBar()->addMenu("&Viewpoints");
    QMenu* timeMenu = window.menuBar()->addMenu("&Time");
    QAction* play = timeMenu->addAction("&Play");
    play->setCheckable(true);
    play->setChecked(true);
    play->setShortcut(Qt::Key_Space);
    QObject::connect(play, &QAction::toggled, view, &CoinViewerWidget::SetPlaying);
    QAction* restart = timeMenu->addAction("&Restart");
    QObject::connect(restart, &QAction::triggered, view, [view] { view->SetWorldTime(0); });

    QObject::connect(view, &CoinViewerWidget::worldLoaded, &window, [&](bool loaded) {
        viewpoints->clear();
        if (!loaded) {
            window.statusBar()->showMessage("The world could not be shown: " +
                                            QString::fromStdString(view->LastError()));
            return;
        }
        auto* group = new QActionGroup(viewpoints);
        const auto list = view->Scene().Viewpoints();
        for (size_t i = 0; i < list.size(); ++i) {
            QString label = QString::fromStdString(list[i].description);
            if (label.isEmpty()) label = QString::fromStdString(list[i].name);
            if (label.isEmpty()) label = QString("Viewpoint %1").arg(i + 1);
            QAction* a = viewpoints->addAction(label);
            a->setCheckable(true);
            a->setChecked(i == 0);
            group->addAction(a);
            QObject::connect(a, &QAction::triggered, view, [view, i] {
                view->Scene().BindViewpointAt(i);
                view->update();
            });
        }
        if (parser.isSet(viewpointOption) &&
            !view->Scene().BindViewpointNamed(parser.value(viewpointOption).toStdString())) {
            window.statusBar()->showMessage("No viewpoint " + parser.value(viewpointOption));
        }
        view->update();
    });
    view->LoadWorld(world.toStdString());
    if (time > 0) view->SetWorldTime(time);
    window.show();
    return app.exec();
}
