/*
 * The main window ties the simulation together: the constructor builds the viewer, status bar,
 * dialogs, plug-in and FMU services and the SimulationLoop and wires callbacks into them, and
 * initialise then reads the saved settings, sets up the model, loads the world and starts the
 * timer. Each timer tick passes the keyboard state to the controller, runs one loop tick, spaces
 * frames by the loop's interval and updates the overlays. The calls go construct, initialise,
 * show; shutDown runs once, on close or destruction, and writes the settings back. Problems reach
 * the user through tell, as a notice and a non-blocking message box.
 */
#include "shell/gui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <iostream>

#include "data/data_location.h"
#include "pluginlink/fmi/controller_fmu.h"
#include "pluginlink/plugin_service.h"
#include "shell/animation_export.h"
#include "shell/data_paths.h"
#include "shell/gui/control_dlg.h"
#include "shell/gui/desktop_app.h"
#include "shell/gui/elided_label.h"
#include "shell/gui/maps_dlg.h"
#include "shell/gui/param_dlg.h"
#include "shell/gui/scene_dlg.h"
#include "shell/gui/stats_dlg.h"
#include "shell/gui/telemetry_window.h"
#include "shell/gui/view_extras.h"
#include "shell/model_setup.h"
#include "shell/run_log_session.h"
#include "shell/scope_signals.h"
#include "shell/simulation_loop.h"
#include "shell/vehicle_loop_model.h"
// The viewer widget's header uses Qt's "signals" keyword, which this program
// turns off (the model has a member named slots()).
#define signals Q_SIGNALS
#include "view/coin/coin_viewer_widget.h"
#undef signals
#include "view/key_list_dialog.h"
#include "view/scene_binding.h"

namespace {

// The folder of the HTML manual: installed beside the program, else
// $ZAVO_HOME/docs, else the manual of the source tree.
QString ManualFolder() {
    // Wraps the path lookup as a QString for QDir.
    return QString::fromStdString(UserManualFolder());
}

// The smallest window a saved rectangle is fitted to.
constexpr int kMinWindowWidth = 320, kMinWindowHeight = 240;

// A saved rectangle fitted onto the screens' available areas.
WindowRect FitToDesktop(const WindowRect& r) {
    std::vector<WindowRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect a = screen->availableGeometry();
        // Converts each available area from left, top, width, height to the left, top, right,
        // bottom form of WindowRect: an area at 0,0 of 1920x1040 becomes 0,0,1920,1040.
        screens.push_back({a.left(), a.top(), a.left() + a.width(), a.top() + a.height()});
    }
    // Fitting is left to FitToScreens, with 320x240 as the smallest size.
    return FitToScreens(r, screens, kMinWindowWidth, kMinWindowHeight);
}

WindowRect RectOf(const QWidget* w) {
    const QRect g = w->geometry();
    // The same conversion for a widget; geometry() leaves out the window frame.
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

}  // namespace

// controller_ is built in the initializer list with two callbacks: one reading the "Controller"
// setting through profile_, which is only created in the body, and one sending its messages to the
// notifier.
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
    // The binding joins the viewer and the model as the main view; mainView_ wraps it as the port
    // the loop draws through.
    binding_ = std::make_unique<SceneBinding>(*viewer_, model_, SceneBinding::Role::MainView);
    mainView_ = std::make_unique<SceneBindingView>(*binding_);
    extras_ = std::make_unique<MainViewExtras>(*viewer_, model_);
    views_ = std::make_unique<ExtraViews>(model_, vehicleIndex_, sceneryPath_, &drawing_);
    buildStatusBar();

    // The dialogs the loop writes into, then the loop, then the rest.
    control_ = new Control(this);
    // The dialog gets timing_'s fields; its timingApplied signal later copies timing_ into the
    // loop.
    stats_ = new CStats(timing_.dt, timing_.subsample, timing_.subplug, this);
    mapsDlg_ = new CMapsDlg(this);
    scope_ = std::make_unique<ScopeRecorder>();
    telemetry_ = new TelemetryWindow(scope_->history(), this);
    statsSink_ = std::make_unique<StatsSink>(*stats_);
    mapsSink_ = std::make_unique<MapsSink>(*mapsDlg_);
    loopModel_ = std::make_unique<VehicleLoopModel>(model_, resetPose_);
    std::string portError;
    // A bad "PluginAddress" setting leaves the default options and an error text, which is printed
    // and kept for the Plugins panel.
    plugin::ServerOptions serverOptions =
        plugin::PluginServerOptions(profile_->readString("PluginAddress").value_or(""), portError);
    if (!portError.empty()) std::cerr << "zavo: " << portError << "\n";
    // pluginProblem_ waits until initialise, which shows it in the Control note and the notice
    // line.
    if (!portError.empty())
        pluginProblem_ =
            QString("Plug-ins: %1; the default is used.").arg(QString::fromStdString(portError));
    // A port given in the options overrides the one from the settings.
    if (options_.pluginPort) serverOptions.port = static_cast<uint16_t>(*options_.pluginPort);
    fmuStates_ = std::make_unique<plugin::ModelStateTable>(model_.stateTable());
    // The FMU interval is subplug times dt: 10 and 0.001 s give 0.01 s. tick sets it again each
    // time, since the Timing dialog can change both.
    fmus_ = std::make_unique<fmu::ControllerFmuService>(panes_, timing_.subplug * timing_.dt);
    plugins_ = std::make_unique<plugin::ServerPluginService>(*fmus_, notifier_, model_.stateTable(),
                                                             serverOptions);
    // The two services refer to each other: plugins_ is built on *fmus_ and becomes fmus_'s inner
    // service; shutDown cuts that link with SetInner(nullptr) before plugins_ is destroyed.
    fmus_->SetInner(plugins_.get());
    // A value not taken from a plug-in or an FMU, and the count when it leaves.
    const auto sayRefused = [this](const std::string& text) {
        QString shown = QString::fromStdString(text);
        // Capitalises the first letter; an empty text stays empty.
        if (!shown.isEmpty()) shown[0] = shown[0].toUpper();
        showNotice(shown);
    };
    plugins_->onRefusedWrite = sayRefused;
    fmus_->onRefusedWrite = sayRefused;
    // Each slot change updates the Control dialog, and a new connection brings the dialog forward.
    plugins_->onSlot = [this](int slot, bool occupied, const std::string& title) {
        control_->setSlot(slot, occupied, QString::fromStdString(title));
        if (occupied) {
            control_->show();
            control_->raise();
        }
    };
    // The last port gives extra view i its saved rectangle from the setting "View<i>", fitted to
    // the screens; a missing or undecodable entry gives nullopt.
    loop_ = std::make_unique<SimulationLoop>(
        LoopPorts{*loopModel_, controllerPort_, clock_, panes_, *statsSink_, *mapsSink_, *mainView_,
                  *views_, *fmus_, soundPort_,
                  [this](int i) -> std::optional<WindowRect> {
                      auto bytes = profile_->readBinary("View" + std::to_string(i));
                      auto rect = bytes ? DecodeSignedRect(*bytes) : std::nullopt;
                      if (rect) rect = FitToDesktop(*rect);
                      return rect;
                  }},
        timing_);
    loop_->setHoldRealTime(true);
    // At each simulated time t the state table is stored in scope_, whose history the telemetry
    // window reads.
    loop_->setRecorder([this](double t) { scope_->record(t, model_.stateTable()); });
    // Counts only frames since the last report: FramesDrawn 1250 with 1200 counted adds 50 and
    // records 1250; take() then hands over and clears the meter.
    loop_->setDrawingMeter([this] {
        const int64_t frames = viewer_->FramesDrawn();
        drawing_.addFrames(static_cast<int>(frames - framesCounted_));
        framesCounted_ = frames;
        return drawing_.take();
    });
    log_ =
        std::make_unique<RunLogSession>(*loop_, [this](std::FILE* f) { AttachRunLog(model_, f); });
    // buildDialogs uses loop_->controllerState(), so it must come after the loop.
    buildDialogs();
    buildMenus();

    // The choosers are members called wherever a file is needed; each returns an empty string when
    // its dialog is cancelled.
    chooseLogFile = [this](const QString& last) {
        // Starts in the last log path, else the current folder; save mode lets a new file name be
        // typed.
        QFileDialog dialog(this, "ZAVO Open Log File", last.isEmpty() ? QDir::currentPath() : last,
                           "ZAVO Log Files (*.csv);;All Files (*)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    // Returns a chooser lambda; the three pointers it captures point at string literals that last
    // for the whole run.
    const auto saveChooser = [this](const char* title, const char* filter, const char* suffix) {
        return [this, title, filter, suffix](const QString& suggested) {
            QFileDialog dialog(this, title, suggested, filter);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            // A name typed without a suffix gets one: "anim" becomes "anim.wrl".
            dialog.setDefaultSuffix(suffix);
            return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
        };
    };
    chooseExportFile =
        saveChooser("ZAVO Export Animation", "VRML Files (*.wrl);;All Files (*)", "wrl");
    chooseVideoFile =
        saveChooser("ZAVO Record Video", "Videos (*.mp4 *.mkv *.mov *.webm);;All Files (*)", "mp4");
    chooseFmuFile = [this] {
        return QFileDialog::getOpenFileName(control_, "Add FMU", QDir::currentPath(),
                                            "FMUs (*.fmu);;All Files (*)");
    };
    openBrowser = [](const QUrl& page) { return QDesktopServices::openUrl(page); };
    // The simulation period is in milliseconds, and a precise timer keeps the ticks to that
    // resolution.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &CZAVODlg::tick);
    noticeTimer_.setSingleShot(true);
    // showNotice restarts this single-shot timer, so the notice line clears 20 s after the newest
    // notice.
    connect(&noticeTimer_, &QTimer::timeout, this, [this] { notice_->clear(); });
    // After every world load the scene is bound again to the current vehicle and the brightness
    // and density are applied, then a failed load or a world without the vehicle node is reported.
    viewer_->SetWorldLoadedHandler([this](bool loaded) {
        binding_->BindScene(vehicleIndex_);
        binding_->SetSceneSettings(brightness_, density_);
        const QString path = QString::fromStdString(sceneryPath_);
        if (!loaded) {
            tell(QString("The scenery \"%1\" could not be loaded: the file is missing or is not a "
                         "VRML 2.0 world. Choose another one with Simulation > World Scenario > "
                         "Select Scene.")
                     .arg(path),
                 "ZAVO Scenery");
        } else if (!binding_->HasCar0()) {
            tell(QString("The scenery \"%1\" has no vehicle (no node CAR0), so the simulation "
                         "cannot run in it. Choose a world made by plavik7 with Simulation > "
                         "World Scenario > Select Scene.")
                     .arg(path),
                 "ZAVO Scenery");
        }
    });
    // An application-wide filter lets eventFilter see key presses whichever child widget has
    // focus.
    qApp->installEventFilter(this);
}

CZAVODlg::~CZAVODlg() {
    // The filter is removed first, so no event reaches eventFilter while the window is being torn
    // down.
    qApp->removeEventFilter(this);
    shutDown();
}

void CZAVODlg::buildStatusBar() {
    // Two rows that never overlap: the panes, and below them the paused state, the
    // notices and the input hint. A text that does not fit is cut with "..." and its
    // tip shows all of it.
    auto* box = new QWidget(this);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(1);
    auto* top = new QHBoxLayout;
    auto* bottom = new QHBoxLayout;
    top->setSpacing(4);
    bottom->setSpacing(8);
    rows->addLayout(top);
    rows->addLayout(bottom);
    // Each pane asks for the width of the longest text it usually shows.
    const char* widest[StatusBarPanes::kPanes] = {"Time=00:00:00.00", "Plugins=0",
                                                  "demo.wrl",         "Load=100 %",
                                                  "Gear=1 (-1.0)",    "RT=1.00  25.0 fps"};
    for (int i = 0; i < StatusBarPanes::kPanes; ++i) {
        // Each pane's size hint is the width of its sample text, not of whatever it currently
        // shows.
        auto* pane = new ElidedLabel(widest[i], box);
        pane->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        pane->setMargin(1);
        // Pane 2 alone expands and has stretch 1, so it takes the spare width; the others keep
        // their hinted widths.
        if (i == 2) pane->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Stored in panes_, through which the loop writes the texts.
        panes_.labels[i] = pane;
        top->addWidget(pane, i == 2 ? 1 : 0);
    }
    pausedLabel_ = new QLabel("PAUSED: Ctrl+P resumes", box);
    pausedLabel_->setStyleSheet("color: #b00000; font-weight: bold;");
    pausedLabel_->hide();
    bottom->addWidget(pausedLabel_);
    notice_ = new ElidedLabel(QString(), box);
    // A long notice is cut, it never widens the window.
    notice_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bottom->addWidget(notice_, 1);
    inputHint_ = new ElidedLabel(QString(), box);
    inputHint_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bottom->addWidget(inputHint_);
    statusBar()->addWidget(box, 1);
}

void CZAVODlg::showNotice(const QString& text) {
    notice_->setText(text);
    noticeTimer_.start(20000);
}

QString CZAVODlg::noticeText() const {
    return notice_->text();
}

// Records the text in lastProblem_, shows it in the notice line and opens a non-blocking box, so
// the tick can go on while the box is up.
void CZAVODlg::tell(const QString& text, const QString& caption) {
    lastProblem_ = text;
    showNotice(text);
    notifier_.ShowMessage(text.toStdString(), caption.toStdString(), MessageIcon::Exclamation);
}

void CZAVODlg::setPaused(bool paused) {
    paused_ = paused;
    if (pauseAction_) pauseAction_->setChecked(paused);
    pausedLabel_->setVisible(paused);
    extras_->setPaused(paused);
    // Stopping the timer halts the ticks; resuming goes through startTimer, which lets the loop
    // set the period.
    if (paused)
        timer_.stop();
    else
        startTimer();
}

void CZAVODlg::buildDialogs() {
    // SceneDlgState holds pointers to these fields, so the dialog edits them in place and the
    // handlers below read the new values.
    sceneDlg_ = new SceneDlg(SceneDlgState{&sceneryPath_, &brightness_, &density_, &keepTraffic_,
                                           &resetPose_.x, &resetPose_.y, &resetPose_.yaw},
                             controller_, loop_->controllerState(), this);
    paramDlg_ = new ParamDlg(model_, vehicleIndex_, this);
    controller_.OnListChanged([this] { sceneDlg_->refreshControllers(); });

    connect(stats_, &CStats::timingApplied, this, [this] {
        // Copies the edited timing into the loop and restarts the timer for the new period, unless
        // paused.
        loop_->timing() = timing_;
        if (!paused_) startTimer();
    });
    connect(sceneDlg_, &SceneDlg::loadSceneryRequested, this, [this] {
        // ReadScenery fills resetPose_ from the scenery first, so the dialog shows the new pose
        // and the reset puts the car there.
        model_.ReadScenery(sceneryPath_, resetPose_);
        sceneDlg_->fillResetPose();
        loop_->Reset();
    });
    connect(sceneDlg_, &SceneDlg::sceneryApplied, this, &CZAVODlg::applyScenery);
    connect(sceneDlg_, &SceneDlg::resumeRequested, this, [this] { setPaused(false); });
    connect(sceneDlg_, &SceneDlg::engineSoundToggled, this,
            [this](bool on) { on ? startEngineSound() : stopEngineSound(); });
    const auto applySceneSettings = [this] { binding_->SetSceneSettings(brightness_, density_); };
    connect(sceneDlg_, &SceneDlg::brightnessChanged, this, applySceneSettings);
    connect(sceneDlg_, &SceneDlg::densityChanged, this, applySceneSettings);
    connect(paramDlg_, &ParamDlg::vehicleChosen, this, &CZAVODlg::selectVehicle);
    connect(control_, &Control::disconnectRequested, this,
            [this](int slot) { plugins_->server().Disconnect(slot); });
    connect(control_, &Control::addFmuRequested, this, [this] {
        const QString path = chooseFmuFile();
        if (!path.isEmpty()) addFmu(path);
    });
    connect(control_, &Control::removeFmuRequested, this, &CZAVODlg::removeFmu);
    connect(stats_, &CStats::helpRequested, this, &CZAVODlg::showHelp);
    connect(sceneDlg_, &SceneDlg::helpRequested, this, &CZAVODlg::showHelp);
    connect(paramDlg_, &ParamDlg::helpRequested, this, &CZAVODlg::showHelp);
}

void CZAVODlg::buildMenus() {
    // Takes any callable as the slot and returns the action, so checkable ones can be set up
    // afterwards.
    auto add = [this](QMenu* menu, const QString& text, auto slot) {
        QAction* a = menu->addAction(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = menuBar()->addMenu("&File");
    loggingAction_ = add(file, "Logging", [this] { toggleLogging(); });
    loggingAction_->setCheckable(true);
    add(file, "Export Log", [this] { exportLog(); });
    recordAction_ = add(file, "Record Video", [this] { toggleRecording(); });
    recordAction_->setCheckable(true);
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
        // The simulation stands still until the dialog's OK (or Pause/Resume).
        setPaused(true);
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
        // repaint() paints at once instead of waiting for the next event loop pass.
        mapsDlg_->repaint();
    });
    setup->addSeparator();
    pauseAction_ = add(setup, "Pause", [this] { setPaused(!paused_); });
    pauseAction_->setCheckable(true);
    // Either Ctrl+P or the Pause key toggles the pause; the handler flips paused_ and setPaused
    // sets the check mark to match.
    pauseAction_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_P), QKeySequence(Qt::Key_Pause)});
    add(setup, "Reset", [this] { resetVehicle(); });

    QMenu* view = menuBar()->addMenu("&View");
    add(view, "Full", [] {});
    add(view, "New View", [this] { newView(); });
    add(view, "Telemetry", [this] { showTelemetry(); });
    add(view, "Driver", [this] {
        // Follow is turned off first; its toggled handler tells extras_ to stop following before
        // the binding moves the camera.
        followAction_->setChecked(false);
        binding_->DriverCommand(vehicleIndex_);
    });
    add(view, "Chase", [this] {
        followAction_->setChecked(false);
        binding_->ChaseCommand();
    });
    view->addSeparator();
    // Follow and read-out are plain toggles whose state goes to extras_; shutDown saves them and
    // initialise restores them.
    followAction_ = view->addAction("Follow Camera");
    followAction_->setCheckable(true);
    followAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(followAction_, &QAction::toggled, this, [this](bool on) { extras_->setFollow(on); });
    readoutAction_ = view->addAction("Speed Read-out");
    readoutAction_->setCheckable(true);
    readoutAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(readoutAction_, &QAction::toggled, this,
            [this](bool on) { extras_->setReadoutShown(on); });

    QMenu* help = menuBar()->addMenu("&Help");
    add(help, "Contents", [this] { showHelp("index.html"); });
    add(help, "Index ...", [this] { showHelp("index.html#topics"); });
    add(help, "Search ...", [] {});
    add(help, "Introduction ZAVO", [this] { showHelp("zavo_intro.html"); });
    add(help, "Keyboard and Mouse", [this] { showKeyList(); });
    add(help, "Matlab Library Help", [] {});
    add(help, "Technical Support", [] {});
    help->addSeparator();
    add(help, "About", [this] { showAbout(); });
}

void CZAVODlg::initialise() {
    // Set first, so that a close at any later point still runs shutDown and saves the settings.
    initialised_ = true;
    settings_ = ReadStartupSettings(*profile_);
    brightness_ = settings_.brightness;
    density_ = settings_.density;
    // sceneDlg_ already exists, so a started sound also ticks its check box.
    if (settings_.engineSound) startEngineSound();

    // A first start has no files of its own: the bundled world and vehicle stand in.
    // The configured paths stay in the settings until the user chooses others.
    sceneryPath_ = ResolveDataFile(settings_.sceneryPath, DemoWorldPath(), "scenery");
    const std::string vehiclePath =
        ResolveDataFile(settings_.vehicleDefPath, DefaultVehiclePath(), "vehicle definition");
    sceneryStandIn_ = sceneryPath_ != settings_.sceneryPath ? sceneryPath_ : std::string();
    vehicleStandIn_ = vehiclePath != settings_.vehicleDefPath ? vehiclePath : std::string();
    tellStandIns();

    if (settings_.window) {
        // A damaged or stale rectangle (huge, off every screen) is fitted to the screens.
        const WindowRect r = FitToDesktop(*settings_.window);
        // WindowRect's right and bottom become width and height for setGeometry.
        setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    timing_ = settings_.timing;
    loop_->timing() = timing_;
    loop_->WriteStartupPanes(sceneryPath_);

    const std::vector<DefinitionProblem> refused =
        SetUpModel(model_, vehiclePath, sceneryPath_, resetPose_, DefaultVehiclePath());
    if (!refused.empty())
        tell(QString("The vehicle definition \"%1\" was refused; the bundled default vehicle "
                     "drives instead. Mend the file or choose another one (Vehicle Parameters "
                     "> Load).\n\n%2")
                 .arg(QString::fromStdString(vehiclePath),
                      QString::fromStdString(ProblemsText(refused)).trimmed()),
             "ZAVO Input error");

    stats_->fill();
    paramDlg_->refreshVehicleList(sceneryPath_);
    // The body chosen in the last run, when this scenery has it.
    if (settings_.vehicleIndex >= 0 && settings_.vehicleIndex < paramDlg_->vehicleList()->count()) {
        vehicleIndex_ = settings_.vehicleIndex;
        model_.parameters().vehicleName =
            paramDlg_->vehicleList()->itemText(vehicleIndex_).toStdString();
    }
    loop_->setVehicleIndex(vehicleIndex_);
    sceneDlg_->fillSliders();
    paramDlg_->fill();
    sceneDlg_->fillResetPose();

    viewer_->SetHomeFolder(ZavoHome());
    viewer_->LoadWorld(sceneryPath_);

    controller_.Enumerate(loop_->controllerState());
    // A negative device number after Enumerate means no controller was found.
    if (loop_->controllerState().deviceNumber < 0) {
        notifier_.ShowMessage("No Controller Input available.", "ZAVO Input error",
                              MessageIcon::Exclamation);
    }
    startTimer();

    std::string error;
    // A server that cannot open is not fatal: the run goes on without plug-ins and the reason is
    // kept.
    if (!plugins_->Open(error)) {
        std::cerr << "zavo: running without plug-ins: " << error << "\n";
        pluginProblem_ = QString::fromStdString(
            plugin::PluginServerProblemText(error, plugins_->server().requestedPort()));
    }
    if (!pluginProblem_.isEmpty()) {
        // Said where it is seen now, and kept in the Plugins panel.
        control_->setNote(pluginProblem_);
        const QString before = noticeText();
        showNotice(before.isEmpty() ? pluginProblem_ : before + "  " + pluginProblem_);
    }
    // No more views are reopened than there are slots.
    loop_->setPendingViews(std::min(settings_.nViews, ExtraViewHost::kSlots));
    if (settings_.telemetry) {
        const WindowRect r = FitToDesktop(*settings_.telemetry);
        telemetry_->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    if (auto charts = profile_->readString("TelemetryCharts")) {
        const auto decoded = TelemetryWindow::DecodeCharts(*charts);
        // A setting that decodes to nothing keeps the window's default charts.
        if (!decoded.empty()) telemetry_->setCharts(decoded);
    }
    if (settings_.telemetryOpen) showTelemetry();
    followAction_->setChecked(profile_->readInt("FollowCamera", 0) != 0);
    readoutAction_->setChecked(profile_->readInt("Readout", 0) != 0);
}

void CZAVODlg::tellStandIns() {
    QStringList missing;
    bool chosenByUser = false;
    if (!sceneryStandIn_.empty()) {
        missing << QString("the world \"%1\" (the demo world is shown)")
                       .arg(QString::fromStdString(settings_.sceneryPath));
        // Counts as the user's own only when the missing path differs from the default one; a
        // first start with default paths gets just a notice.
        chosenByUser |= settings_.sceneryPath != DefaultSceneryPath();
    }
    if (!vehicleStandIn_.empty()) {
        missing << QString("the vehicle \"%1\" (the default vehicle drives)")
                       .arg(QString::fromStdString(settings_.vehicleDefPath));
        chosenByUser |= settings_.vehicleDefPath != DefaultVehicleDefPath();
    }
    if (missing.isEmpty()) return;
    const QString text =
        QString(
            "Not found: %1. The settings keep your paths; choose others with Simulation > "
            "World Scenario > Select Scene and Vehicle - Easy > Load.")
            .arg(missing.join("; "));
    // A first start without files of one's own is no fault: a note is enough.
    if (chosenByUser)
        tell(text, "ZAVO System");
    else
        showNotice(text);
}

void CZAVODlg::startTimer() {
    loop_->StartTimer(periodic_);
}

void CZAVODlg::tick() {
    // Seconds since the previous tick: a restart() of 20 ms gives 0.02; the first tick gives 0.
    const double keySeconds = keyClock_.isValid() ? keyClock_.restart() / 1000.0 : 0.0;
    if (!keyClock_.isValid()) keyClock_.start();
    controller_.SetKeyboard(keys_, keySeconds);
    fmus_->SetInterval(loop_->timing().subplug * loop_->timing().dt);
    loop_->SimulationTick();
    // A failed FMU is taken out right after the tick that found it.
    if (fmus_->failure()) stopFailedFmu();
    // Frames that cost more than the ticks leave them are spaced out.
    const int interval = loop_->frameIntervalMs();
    viewer_->SetMinFrameInterval(interval);
    views_->setMinFrameInterval(interval);
    panes_.flush(interval);
    {
        const TickReadout r = loopModel_->readout();
        const MainViewExtras::Readout shown{
            r.velocityNorm * 3.6f, r.gear,
            static_cast<float>(model_.state().steeringAngle * 180.0 / M_PI)};
        std::string error;
        // The pictures of a recording are drawing too: they count in the load.
        QElapsedTimer drawn;
        drawn.start();
        const bool ok = extras_->update(loop_->simTime(), shown, error);
        // Overlay time counts as drawing only while recording, or when the update failed.
        if (extras_->recording() || !ok) drawing_.add(drawn.nsecsElapsed() / 1e6);
        if (!ok) {
            recordAction_->setChecked(false);
            tell(QString("The video could not be recorded: %1.").arg(QString::fromStdString(error)),
                 "ZAVO Record Video");
        }
    }
    if (telemetry_->isVisible()) telemetry_->refresh();
    const bool keyboard = controller_.UsingKeyboard();
    const QString hint = keyboard ? "Keyboard: arrows or W/A/S/D drive, R reverse" : QString();
    // Set only when it changes, since each change of the status bar redraws the whole window.
    if (inputHint_->text() != hint) inputHint_->setText(hint);
}

bool CZAVODlg::addFmu(const QString& path) {
    std::map<std::string, std::string> map;
    const QFileInfo info(path);
    // The map sits beside the FMU with the same base name: "/x/ctrl.fmu" gives "/x/ctrl.map".
    const QString mapPath = info.dir().filePath(info.completeBaseName() + ".map");
    std::string error;
    // The map is optional; a map that exists but cannot be read stops the add.
    if (QFileInfo(mapPath).isFile()) error = fmu::ReadFmuMap(mapPath.toStdString(), map);
    // Open is tried only when the map was read; a null controller leaves the reason in error.
    auto controller = error.empty()
                          ? fmu::ControllerFmu::Open(path.toStdString(), map, *fmuStates_, error)
                          : nullptr;
    if (!controller) {
        tell(QString::fromStdString(error), "ZAVO Plugins");
        return false;
    }
    // Said first, so that a value it gave that was not taken is said over it.
    showNotice("FMU connected: " + QString::fromStdString(controller->Summary()));
    fmus_->Add(std::move(controller));
    showFmus();
    return true;
}

void CZAVODlg::removeFmu(int index) {
    // A negative row, meaning no selection, is ignored.
    if (index < 0) return;
    fmus_->Remove(static_cast<std::size_t>(index));
    showFmus();
}

void CZAVODlg::showFmus() {
    QStringList lines;
    for (const auto& c : fmus_->controllers()) lines << QString::fromStdString(c->Summary());
    control_->setFmus(lines);
}

void CZAVODlg::stopFailedFmu() {
    const auto& list = fmus_->controllers();
    // Returns after the first failed FMU, since Remove changes the list being walked.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i]->failed()) continue;
        const QString text = QString("The FMU %1 failed at %2 s and was taken out of the loop: %3")
                                 .arg(QString::fromStdString(list[i]->name()))
                                 .arg(loop_->simTime(), 0, 'f', 2)
                                 .arg(QString::fromStdString(list[i]->error()));
        // Paused first, so no tick runs while the FMU is removed and the message shown.
        setPaused(true);
        fmus_->Remove(i);
        showFmus();
        tell(text, "ZAVO Plugins");
        return;
    }
}

void CZAVODlg::showTelemetry() {
    telemetry_->show();
    telemetry_->raise();
}

void CZAVODlg::applyScenery() {
    sceneryStandIn_.clear();
    paramDlg_->refreshVehicleList(sceneryPath_);
    loop_->setVehicleIndex(vehicleIndex_);
    binding_->ReadScale(vehicleIndex_);
    panes_.setPaneText(2, SceneryPaneText(sceneryPath_));
    loop_->setSceneryPath(sceneryPath_);
    viewer_->LoadWorld(sceneryPath_);
    // Open extra views are closed and opened again with the new world.
    int saved = 0;
    // Open views are saved under consecutive numbers: slots 1 and 4 open give View0, View1 and
    // nViews 2; setPendingViews then has the loop reopen them through its rectangle port.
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
    // The check box is ticked only when the program started.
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
    // A cancelled chooser gives an empty path and changes nothing; either way the action ends up
    // matching whether a log is running.
    if (!path.isEmpty() && !log_->start(path.toStdString())) {
        tell(QString("The log file \"%1\" could not be created (%2). Check that its folder exists, "
                     "that you may write there and that no other run logs into it, then choose "
                     "File > Logging again.")
                 .arg(path, QString::fromStdString(log_->lastError())),
             "ZAVO Logging");
    } else if (log_->logging()) {
        showNotice(QString("Logging to %1").arg(QString::fromStdString(log_->lastPath())));
    }
    loggingAction_->setChecked(log_->logging());
}

void CZAVODlg::toggleRecording() {
    if (extras_->recording()) {
        stopRecording();
        return;
    }
    // Cleared first because triggering already toggled it; it is checked again only once the
    // recording has started.
    recordAction_->setChecked(false);
    const QString path = chooseVideoFile(QDir::current().filePath("zavo.mp4"));
    if (path.isEmpty()) return;
    std::string error;
    // Starting the encoder is the recording's cost too: counted as drawing, so that
    // the next tick makes its time up.
    QElapsedTimer starting;
    starting.start();
    const bool started = extras_->startRecording(path, loop_->simTime(), error);
    // Counted whether or not the start succeeded.
    drawing_.add(starting.nsecsElapsed() / 1e6);
    if (!started) {
        tell(QString("The video \"%1\" could not be started: %2. Choose File > Record Video "
                     "again with a name ending in .mp4, .mkv, .mov or .webm in a folder you may "
                     "write to.")
                 .arg(path, QString::fromStdString(error)),
             "ZAVO Record Video");
        return;
    }
    recordAction_->setChecked(true);
    showNotice(QString("Recording the view to %1 (File > Record Video ends it)").arg(path));
}

void CZAVODlg::stopRecording() {
    if (!extras_->recording()) return;
    // Path, length and frame count are read before stopRecording, for the notice.
    const SimTimeRecorder& r = extras_->recorder();
    const QString path = r.Path();
    const double seconds = r.RecordedSeconds();
    const int frames = r.Frames();
    std::string error;
    const bool ok = extras_->stopRecording(error);
    if (recordAction_) recordAction_->setChecked(false);
    if (!ok) {
        tell(QString("The video \"%1\" could not be finished: %2.")
                 .arg(path, QString::fromStdString(error)),
             "ZAVO Record Video");
        return;
    }
    showNotice(QString("Video of %1 s (%2 frames) written to %3")
                   .arg(seconds, 0, 'f', 1)
                   .arg(frames)
                   .arg(path));
}

void CZAVODlg::exportLog() {
    // A running log is stopped, and its menu check cleared, before its file is exported.
    if (log_->logging()) {
        log_->stop();
        loggingAction_->setChecked(false);
    }
    AnimationExportRequest request;
    request.logPath = log_->exportSource();
    const QString source = QString::fromStdString(request.logPath);
    if (!QFileInfo(source).isFile()) {
        tell(QString("There is no run log to export (\"%1\" does not exist). Turn on File > "
                     "Logging, drive a while, then choose File > Export Log.")
                 .arg(source),
             "ZAVO Export Log");
        return;
    }
    const QString output =
        chooseExportFile(QDir::current().filePath(QString::fromLatin1(request.outputPath.c_str())));
    if (output.isEmpty()) return;
    request.outputPath = output.toStdString();
    request.sceneryPath = sceneryPath_;
    request.geometryScale = GeometryScale(model_);
    request.vehicleIndex = vehicleIndex_;
    std::string note;
    const std::string error = ExportAnimation(request, &note);
    if (!error.empty()) {
        tell(QString("The animation could not be exported: %1.").arg(QString::fromStdString(error)),
             "ZAVO Export Log");
        return;
    }
    QString text = QString("Animation of %1 written to %2").arg(source, output);
    if (!note.empty()) text += " (" + QString::fromStdString(note) + ")";
    showNotice(text);
}

bool CZAVODlg::logging() const {
    return log_->logging();
}
int CZAVODlg::pluginPort() const {
    return plugins_->port();
}

QString CZAVODlg::paneText(int pane) const {
    // Pane numbers outside 0..5 give an empty string.
    return pane >= 0 && pane < StatusBarPanes::kPanes ? panes_.labels[pane]->text() : QString();
}

QList<QLabel*> CZAVODlg::statusLabels() const {
    QList<QLabel*> labels(panes_.labels.begin(), panes_.labels.end());
    labels << pausedLabel_ << notice_ << inputHint_;
    return labels;
}

void CZAVODlg::showHelp(const QString& topic) {
    // The part before '#' is the file and the rest the fragment: "index.html#topics" opens
    // index.html at "topics".
    const QString file = QDir(ManualFolder()).filePath(topic.section('#', 0, 0));
    if (!QFileInfo(file).isFile()) {
        tell(QString("The manual page \"%1\" is not installed.").arg(file), "ZAVO Help");
        return;
    }
    QUrl url = QUrl::fromLocalFile(file);
    if (topic.contains('#')) url.setFragment(topic.section('#', 1));
    if (!openBrowser(url)) {
        tell(QString("No web browser could be started to show the manual. Open \"%1\" in a "
                     "browser yourself.")
                 .arg(file),
             "ZAVO Help");
    }
}

void CZAVODlg::showKeyList() {
    static const std::vector<KeyListRow> rows = {
        {"", "Driving (without a controller, while the window is active)"},
        {"Up, W", "throttle"},
        {"Down, S", "brake"},
        {"Left, A / Right, D", "steer"},
        {"R", "reverse"},
        {"", "Simulation"},
        {"Ctrl+P, Pause", "pause and resume"},
        {"", "View"},
        {"Ctrl+F", "follow camera behind the car (View > Follow Camera)"},
        {"Ctrl+G", "speed, gear and steering over the view (View > Speed Read-out)"},
        {"Left drag", "walk: move and turn; examine: orbit the world"},
        {"Right drag", "walk: look around; examine: move closer or away"},
        {"Middle drag", "walk: slide sideways; examine: move closer or away"},
        {"Wheel", "move forward and back"},
        {"Page Up, Page Down", "tilt the view"},
        {"Home", "back to the bound viewpoint"},
    };
    // Made on first use and shown again afterwards.
    if (!keyList_) keyList_ = new KeyListDialog("ZAVO - Keyboard and Mouse", rows, this);
    keyList_->show();
    keyList_->raise();
}

void CZAVODlg::showAbout() {
    QMessageBox about(QMessageBox::Information, "About ZAVO", kZavoVersionText, QMessageBox::Ok,
                      this);
    about.exec();
}

bool CZAVODlg::event(QEvent* event) {
    // The main window's repaints are timed into drawing_, with the extra views' and the
    // recording's time.
    return TimedWindowEvent(&drawing_, event, [&] { return QMainWindow::event(event); });
}

void CZAVODlg::closeEvent(QCloseEvent* event) {
    // closeEvent and the destructor both call shutDown; the shutDown_ flag makes the second call
    // do nothing.
    shutDown();
    event->accept();
}

void CZAVODlg::shutDown() {
    // Before initialise there are no read settings to write back.
    if (shutDown_ || !initialised_) return;
    shutDown_ = true;
    timer_.stop();
    while (!fmus_->controllers().empty()) fmus_->Remove(0);
    fmus_->SetInner(nullptr);
    plugins_.reset();
    stopRecording();

    ShutdownSettings out;
    for (int i = 0; i < ExtraViewHost::kSlots; ++i) {
        VRMLView* v = views_->view(i);
        if (!v || !v->isVisible()) continue;
        out.views.push_back(RectOf(v));
        views_->close(i);
    }
    out.window = RectOf(this);
    if (telemetry_->isVisible()) out.telemetry = RectOf(telemetry_);
    out.vehicleIndex = vehicleIndex_;
    out.vehicleDefPath = model_.parameters().definitionPath;
    if (!vehicleStandIn_.empty() && out.vehicleDefPath == vehicleStandIn_)
        out.vehicleDefPath = settings_.vehicleDefPath;
    out.brightness = brightness_;
    out.density = density_;
    out.sceneryPath = sceneryStandIn_.empty() ? sceneryPath_ : settings_.sceneryPath;
    out.engineSoundConnected = sound_.Connected();
    out.timing = loop_->timing();
    out.controller = controller_.SelectedText();
    profile_->writeString("TelemetryCharts", TelemetryWindow::EncodeCharts(telemetry_->charts()));
    WriteShutdownSettings(*profile_, out);
    profile_->writeInt("FollowCamera", extras_->following() ? 1 : 0);
    profile_->writeInt("Readout", extras_->readoutShown() ? 1 : 0);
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
        // Ctrl and Alt combinations pass on, so shortcuts such as Ctrl+P keep working.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        // An auto-repeat release counts as down, so a held key never reads as released between
        // repeats.
        const bool down = event->type() == QEvent::KeyPress || key->isAutoRepeat();
        // A driving key is consumed and reaches no widget.
        if (driveKey(key->key(), down)) return true;
    }
    // All keys are cleared when the window loses focus, because their releases would go to another
    // window and leave a key held.
    if (event->type() == QEvent::WindowDeactivate && watched == this) keys_ = {};
    return QMainWindow::eventFilter(watched, event);
}
