#include "shell/gui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QUrl>
#include <iostream>

#include "data/data_location.h"
#include "pluginlink/plugin_service.h"
#include "shell/animation_export.h"
#include "shell/data_paths.h"
#include "shell/gui/control_dlg.h"
#include "shell/gui/maps_dlg.h"
#include "shell/gui/param_dlg.h"
#include "shell/gui/scene_dlg.h"
#include "shell/gui/stats_dlg.h"
#include "shell/model_setup.h"
#include "shell/run_log_session.h"
#include "shell/simulation_loop.h"
#include "shell/vehicle_loop_model.h"
// The viewer widget's header uses Qt's "signals" keyword, which this program
// turns off (the model has a member named slots()).
#define signals Q_SIGNALS
#include "view/coin/coin_viewer_widget.h"
#undef signals
#include "view/scene_binding.h"

namespace {

// The folder of the HTML manual: installed beside the program, else
// $ZAVO_HOME/docs, else the manual of the source tree.
QString ManualFolder() {
    return QString::fromStdString(UserManualFolder());
}

WindowRect RectOf(const QWidget* w) {
    const QRect g = w->geometry();
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

}  // namespace

CZAVODlg::CZAVODlg(const Options& options, QWidget* parent)
    : QMainWindow(parent),
      options_(options),
      controller_(
          joysticks_, [this] { return profile_->readString("Controller").value_or(""); },
          [this](const std::string& text, const std::string& caption) {
              notifier_.ShowMessage(text, caption, MessageIcon::Exclamation);
          }) {
    setWindowTitle("Ombrelle System Simulation");
    resize(800, 600);
    profile_ = std::make_unique<SettingsProfile>(ProfilePath(options_.settingsPath));
    model_.SetNotifier(&notifier_);
    viewer_ = new CoinViewerWidget(this);
    setCentralWidget(viewer_);
    binding_ = std::make_unique<SceneBinding>(*viewer_, model_, SceneBinding::Role::MainView);
    mainView_ = std::make_unique<SceneBindingView>(*binding_);
    views_ = std::make_unique<ExtraViews>(model_, vehicleIndex_, sceneryPath_);
    buildStatusBar();

    // The dialogs the loop writes into, then the loop, then the rest.
    control_ = new Control(this);
    stats_ = new CStats(timing_.dt, timing_.subsample, timing_.subplug, this);
    mapsDlg_ = new CMapsDlg(this);
    statsSink_ = std::make_unique<StatsSink>(*stats_);
    mapsSink_ = std::make_unique<MapsSink>(*mapsDlg_);
    loopModel_ = std::make_unique<VehicleLoopModel>(model_, resetPose_);
    std::string portError;
    plugin::ServerOptions serverOptions =
        plugin::PluginServerOptions(profile_->readString("PluginAddress").value_or(""), portError);
    if (!portError.empty()) std::cerr << "zavo: " << portError << "\n";
    if (options_.pluginPort) serverOptions.port = static_cast<uint16_t>(*options_.pluginPort);
    plugins_ = std::make_unique<plugin::ServerPluginService>(panes_, notifier_, model_.stateTable(),
                                                             serverOptions);
    plugins_->onSlot = [this](int slot, bool occupied, const std::string& title) {
        control_->setSlot(slot, occupied, QString::fromStdString(title));
        if (occupied) {
            control_->show();
            control_->raise();
        }
    };
    loop_ = std::make_unique<SimulationLoop>(
        LoopPorts{*loopModel_, controllerPort_, clock_, panes_, *statsSink_, *mapsSink_, *mainView_,
                  *views_, *plugins_, soundPort_,
                  [this](int i) -> std::optional<WindowRect> {
                      auto bytes = profile_->readBinary("View" + std::to_string(i));
                      return bytes ? DecodeSignedRect(*bytes) : std::nullopt;
                  }},
        timing_);
    log_ =
        std::make_unique<RunLogSession>(*loop_, [this](std::FILE* f) { AttachRunLog(model_, f); });
    buildDialogs();
    buildMenus();

    chooseLogFile = [this](const QString& last) {
        QFileDialog dialog(this, "ZAVO Open Log File", last.isEmpty() ? QDir::currentPath() : last,
                           "ZAVO Log Files (*.csv);;All Files (*)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    connect(&timer_, &QTimer::timeout, this, &CZAVODlg::tick);
    viewer_->SetWorldLoadedHandler([this](bool) {
        binding_->BindScene(vehicleIndex_);
        binding_->SetSceneSettings(brightness_, density_);
    });
    qApp->installEventFilter(this);
}

CZAVODlg::~CZAVODlg() {
    qApp->removeEventFilter(this);
    shutDown();
}

void CZAVODlg::buildStatusBar() {
    const int widths[5] = {100, 100, 100, 100, 0};
    for (int i = 0; i < 5; ++i) {
        panes_.labels[i] = new QLabel(this);
        if (widths[i]) panes_.labels[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(panes_.labels[i], widths[i] ? 0 : 1);
    }
    inputHint_ = new QLabel(this);
    statusBar()->addPermanentWidget(inputHint_);
}

void CZAVODlg::buildDialogs() {
    sceneDlg_ = new SceneDlg(SceneDlgState{&sceneryPath_, &brightness_, &density_, &keepTraffic_,
                                           &resetPose_.x, &resetPose_.y, &resetPose_.yaw},
                             controller_, loop_->controllerState(), this);
    paramDlg_ = new ParamDlg(model_, vehicleIndex_, this);
    controller_.OnListChanged([this] { sceneDlg_->refreshControllers(); });

    connect(stats_, &CStats::timingApplied, this, [this] {
        loop_->timing() = timing_;
        startTimer();
    });
    connect(sceneDlg_, &SceneDlg::loadSceneryRequested, this, [this] {
        model_.ReadScenery(sceneryPath_, resetPose_);
        sceneDlg_->fillResetPose();
        loop_->Reset();
    });
    connect(sceneDlg_, &SceneDlg::sceneryApplied, this, &CZAVODlg::applyScenery);
    connect(sceneDlg_, &SceneDlg::resumeRequested, this, &CZAVODlg::startTimer);
    connect(sceneDlg_, &SceneDlg::engineSoundToggled, this,
            [this](bool on) { on ? startEngineSound() : stopEngineSound(); });
    const auto applySceneSettings = [this] { binding_->SetSceneSettings(brightness_, density_); };
    connect(sceneDlg_, &SceneDlg::brightnessChanged, this, applySceneSettings);
    connect(sceneDlg_, &SceneDlg::densityChanged, this, applySceneSettings);
    connect(paramDlg_, &ParamDlg::vehicleChosen, this, &CZAVODlg::selectVehicle);
    connect(control_, &Control::disconnectRequested, this,
            [this](int slot) { plugins_->server().Disconnect(slot); });
    connect(stats_, &CStats::helpRequested, this, &CZAVODlg::showHelp);
    connect(sceneDlg_, &SceneDlg::helpRequested, this, &CZAVODlg::showHelp);
    connect(paramDlg_, &ParamDlg::helpRequested, this, &CZAVODlg::showHelp);
}

void CZAVODlg::buildMenus() {
    auto add = [this](QMenu* menu, const QString& text, auto slot) {
        QAction* a = menu->addAction(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = menuBar()->addMenu("&File");
    loggingAction_ = add(file, "Logging", [this] { toggleLogging(); });
    loggingAction_->setCheckable(true);
    add(file, "Export Log", [this] { exportLog(); });
    file->addSeparator();
    add(file, "Exit", [this] { close(); });

    QMenu* setup = menuBar()->addMenu("&Simulation");
    add(setup, "Timing", [this] {
        stats_->show();
        stats_->raise();
    });
    add(setup, "Plugins", [this] {
        control_->show();
        control_->raise();
    });
    add(setup, "World Scenario", [this] {
        timer_.stop();
        sceneDlg_->show();
        sceneDlg_->raise();
    });
    auto showParams = [this] {
        panes_.setPaneText(4, "Parameters");
        paramDlg_->show();
        paramDlg_->raise();
    };
    add(setup, "Vehicle - Easy", showParams);
    add(setup, "Vehicle Advanced", showParams);
    add(setup, "Vehicle Powertrain", [this] {
        mapsDlg_->show();
        mapsDlg_->raise();
        mapsDlg_->repaint();
    });
    setup->addSeparator();
    add(setup, "Reset", [this] { resetVehicle(); });

    QMenu* view = menuBar()->addMenu("&View");
    add(view, "Full", [] {});
    add(view, "New View", [this] { newView(); });
    add(view, "Driver", [this] { binding_->DriverCommand(vehicleIndex_); });
    add(view, "Chase", [this] { binding_->ChaseCommand(); });

    QMenu* help = menuBar()->addMenu("&Help");
    add(help, "Contents", [this] { showHelp("index.html"); });
    add(help, "Index ...", [this] { showHelp("index.html#topics"); });
    add(help, "Search ...", [] {});
    add(help, "Introduction ZAVO", [this] { showHelp("zavo_intro.html"); });
    add(help, "Matlab Library Help", [] {});
    add(help, "Technical Support", [] {});
    help->addSeparator();
    add(help, "About", [this] { showAbout(); });
}

void CZAVODlg::initialise() {
    initialised_ = true;
    settings_ = ReadStartupSettings(*profile_);
    brightness_ = settings_.brightness;
    density_ = settings_.density;
    if (settings_.engineSound) startEngineSound();

    // A first start has no files of its own: the bundled world and vehicle stand in.
    sceneryPath_ = ResolveDataFile(settings_.sceneryPath, DemoWorldPath(), "scenery");
    const std::string vehiclePath =
        ResolveDataFile(settings_.vehicleDefPath, DefaultVehiclePath(), "vehicle definition");

    if (settings_.window) {
        const WindowRect& r = *settings_.window;
        if (r.right > r.left && r.bottom > r.top)
            setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    timing_ = settings_.timing;
    loop_->timing() = timing_;
    loop_->WriteStartupPanes(sceneryPath_);

    SetUpModel(model_, vehiclePath, sceneryPath_, resetPose_);

    stats_->fill();
    paramDlg_->refreshVehicleList(sceneryPath_);
    loop_->setVehicleIndex(vehicleIndex_);
    sceneDlg_->fillSliders();
    paramDlg_->fill();
    sceneDlg_->fillResetPose();

    viewer_->SetHomeFolder(ZavoHome());
    viewer_->LoadWorld(sceneryPath_);

    controller_.Enumerate(loop_->controllerState());
    if (loop_->controllerState().deviceNumber < 0) {
        notifier_.ShowMessage("No Controller Input available.", "ZAVO Input error",
                              MessageIcon::Exclamation);
    }
    startTimer();

    std::string error;
    if (!plugins_->Open(error)) std::cerr << "zavo: running without plug-ins: " << error << "\n";
    loop_->setPendingViews(std::min(settings_.nViews, ExtraViewHost::kSlots));
}

void CZAVODlg::startTimer() {
    loop_->StartTimer(periodic_);
}

void CZAVODlg::tick() {
    controller_.SetKeyboard(keys_);
    loop_->SimulationTick();
    const bool keyboard = controller_.UsingKeyboard();
    const QString hint = keyboard ? "Keyboard: arrows or W/A/S/D drive, R reverse" : QString();
    if (inputHint_->text() != hint) inputHint_->setText(hint);
}

void CZAVODlg::applyScenery() {
    paramDlg_->refreshVehicleList(sceneryPath_);
    loop_->setVehicleIndex(vehicleIndex_);
    binding_->ReadScale(vehicleIndex_);
    panes_.setPaneText(2, SceneryPaneText(sceneryPath_));
    loop_->setSceneryPath(sceneryPath_);
    viewer_->LoadWorld(sceneryPath_);
    // Open extra views are closed and opened again with the new world.
    int saved = 0;
    for (int i = 0; i < ExtraViewHost::kSlots; ++i) {
        VRMLView* v = views_->view(i);
        if (!v || !v->isVisible()) continue;
        profile_->writeBinary("View" + std::to_string(saved), EncodeRect(RectOf(v)));
        views_->close(i);
        ++saved;
    }
    profile_->writeInt("nViews", saved);
    loop_->setPendingViews(saved);
}

void CZAVODlg::selectVehicle(int index) {
    vehicleIndex_ = index;
    loop_->setVehicleIndex(index);
    binding_->SelectVehicle(index);
    for (int i = 0; i < ExtraViewHost::kSlots; ++i)
        if (VRMLView* v = views_->view(i); v && v->ready()) v->binding().SelectVehicle(index);
    loop_->Reset();
}

void CZAVODlg::startEngineSound() {
    const bool started = sound_.Start(options_.soundProgram);
    if (started && sceneDlg_) sceneDlg_->setEngineSoundChecked(true);
}

void CZAVODlg::stopEngineSound() {
    sound_.Stop();
    if (sceneDlg_) sceneDlg_->setEngineSoundChecked(false);
}

void CZAVODlg::resetVehicle() {
    loop_->Reset();
}

void CZAVODlg::newView() {
    views_->createView();
}

void CZAVODlg::toggleLogging() {
    if (log_->logging()) {
        log_->stop();
        loggingAction_->setChecked(false);
        return;
    }
    const QString path = chooseLogFile(QString::fromStdString(log_->lastPath()));
    if (!path.isEmpty()) log_->start(path.toStdString());
    loggingAction_->setChecked(log_->logging());
}

void CZAVODlg::exportLog() {
    if (log_->logging()) {
        log_->stop();
        loggingAction_->setChecked(false);
    }
    AnimationExportRequest request;
    request.logPath = log_->exportSource();
    request.sceneryPath = sceneryPath_;
    request.geometryScale = GeometryScale(model_);
    request.vehicleIndex = vehicleIndex_;
    const std::string error = ExportAnimation(request);
    if (!error.empty()) std::cerr << "zavo: animation export: " << error << "\n";
}

bool CZAVODlg::logging() const {
    return log_->logging();
}
int CZAVODlg::pluginPort() const {
    return plugins_->port();
}

QString CZAVODlg::paneText(int pane) const {
    return pane >= 0 && pane < 5 ? panes_.labels[pane]->text() : QString();
}

void CZAVODlg::showHelp(const QString& topic) {
    const QString page = topic.section('#', 0, 0);
    QUrl url = QUrl::fromLocalFile(QDir(ManualFolder()).filePath(page));
    if (topic.contains('#')) url.setFragment(topic.section('#', 1));
    QDesktopServices::openUrl(url);
}

void CZAVODlg::showAbout() {
    QMessageBox about(QMessageBox::Information, "About ZAVO",
                      "ZAVO Version 3.1.1191 built on 07/06/2022", QMessageBox::Ok, this);
    about.exec();
}

void CZAVODlg::closeEvent(QCloseEvent* event) {
    shutDown();
    event->accept();
}

void CZAVODlg::shutDown() {
    if (shutDown_ || !initialised_) return;
    shutDown_ = true;
    timer_.stop();
    plugins_.reset();

    ShutdownSettings out;
    for (int i = 0; i < ExtraViewHost::kSlots; ++i) {
        VRMLView* v = views_->view(i);
        if (!v || !v->isVisible()) continue;
        out.views.push_back(RectOf(v));
        views_->close(i);
    }
    out.window = RectOf(this);
    out.vehicleIndex = vehicleIndex_;
    out.vehicleDefPath = model_.parameters().definitionPath;
    out.brightness = brightness_;
    out.density = density_;
    out.sceneryPath = sceneryPath_;
    out.engineSoundConnected = sound_.Connected();
    out.timing = loop_->timing();
    out.controller = controller_.SelectedText();
    WriteShutdownSettings(*profile_, out);
    stopEngineSound();
    log_->stop();
}

bool CZAVODlg::driveKey(int key, bool down) {
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_A:
            keys_.left = down;
            return true;
        case Qt::Key_Right:
        case Qt::Key_D:
            keys_.right = down;
            return true;
        case Qt::Key_Up:
        case Qt::Key_W:
            keys_.up = down;
            return true;
        case Qt::Key_Down:
        case Qt::Key_S:
            keys_.down = down;
            return true;
        case Qt::Key_R:
            keys_.reverse = down;
            return true;
        default:
            return false;
    }
}

bool CZAVODlg::eventFilter(QObject* watched, QEvent* event) {
    // Without a controller the keys drive the car while the main window is active.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        isActiveWindow() && controller_.UsingKeyboard()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        const bool down = event->type() == QEvent::KeyPress || key->isAutoRepeat();
        if (driveKey(key->key(), down)) return true;
    }
    if (event->type() == QEvent::WindowDeactivate && watched == this) keys_ = {};
    return QMainWindow::eventFilter(watched, event);
}
