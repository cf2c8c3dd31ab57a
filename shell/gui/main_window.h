#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ground/road_course.h"
#include "model/vehicle_model.h"
#include "shell/controller/controller.h"
#include "shell/controller/sdl_joystick_source.h"
#include "shell/gui/gui_ports.h"
#include "shell/gui/vrml_view.h"
#include "shell/scene_binding_view.h"
#include "shell/settings.h"
#include "shell/sound/engine_sound_process.h"

class CoinViewerWidget;
class Control;
class CStats;
class SceneDlg;
class ParamDlg;
class CMapsDlg;
class TelemetryWindow;
class ScopeRecorder;
class QAction;
class RunLogSession;
class MainViewExtras;
class KeyListDialog;
class SceneBinding;
class SimulationLoop;
class VehicleLoopModel;
namespace plugin {
class ServerPluginService;
class ModelStateTable;
}  // namespace plugin
namespace fmu {
class ControllerFmuService;
}

// The simulator's main window: the model, the main view, the status bar, the
// simulation timer, the plug-in server, the extra views and the five member
// dialogs all live as long as it does.
class CZAVODlg : public QMainWindow {
    Q_OBJECT
  public:
    struct Options {
        std::string settingsPath;  // explicit INI file; empty: the usual place
        std::string soundProgram;  // the engine sound program's path
        // Plug-in port instead of the one ZAVO_PLUGIN_PORT or 9001 gives.
        std::optional<int> pluginPort;
    };

    explicit CZAVODlg(const Options& options, QWidget* parent = nullptr);
    ~CZAVODlg() override;

    // Start-up: settings, model, views, controller, timer and plug-in server.
    void initialise();
    // Saves the settings and ends the links (runs once).
    void shutDown();

    // The commands of the menus.
    void toggleLogging();
    void exportLog();
    // File > Record Video: starts recording the main view, or ends the recording.
    void toggleRecording();
    void newView();
    void resetVehicle();
    void showHelp(const QString& topic);
    // Stops or resumes the simulation timer; the status bar shows the pause.
    void setPaused(bool paused);
    bool paused() const { return paused_; }

    // File choosers of the commands; an empty answer means cancelled.
    std::function<QString(const QString& last)> chooseLogFile;
    std::function<QString(const QString& suggested)> chooseExportFile;
    std::function<QString(const QString& suggested)> chooseVideoFile;
    // Chooses a controller FMU to add; an empty answer means cancelled.
    std::function<QString()> chooseFmuFile;
    // Adds a controller FMU to the loop (with NAME.map beside it as its map file, when
    // there is one); false, with the reason told in the window, when it is refused.
    bool addFmu(const QString& path);
    void removeFmu(int index);
    // Opens a manual page in the browser; false when none could be started.
    std::function<bool(const QUrl& page)> openBrowser;

    SimulationLoop& loop() { return *loop_; }
    VehicleModel& model() { return model_; }
    Controller& controller() { return controller_; }
    CoinViewerWidget* viewer() const { return viewer_; }
    SceneBinding& binding() { return *binding_; }
    ExtraViews& extraViews() { return *views_; }
    QAction* loggingAction() const { return loggingAction_; }
    QAction* pauseAction() const { return pauseAction_; }
    QAction* recordAction() const { return recordAction_; }
    QAction* followAction() const { return followAction_; }
    QAction* readoutAction() const { return readoutAction_; }
    MainViewExtras& viewExtras() { return *extras_; }
    QString paneText(int pane) const;
    // The widgets of the status bar: the six panes, the paused state, the notice, the input hint.
    QList<QLabel*> statusLabels() const;
    // The last notice of the status bar and the last problem shown in a message box.
    QString noticeText() const;
    const QString& lastProblem() const { return lastProblem_; }
    const std::string& sceneryPath() const { return sceneryPath_; }
    int vehicleIndex() const { return vehicleIndex_; }
    bool logging() const;
    int pluginPort() const;
    CStats* stats() const { return stats_; }
    SceneDlg* sceneDlg() const { return sceneDlg_; }
    ParamDlg* paramDlg() const { return paramDlg_; }
    CMapsDlg* mapsDlg() const { return mapsDlg_; }
    Control* control() const { return control_; }
    TelemetryWindow* telemetry() const { return telemetry_; }
    void showTelemetry();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildMenus();
    void buildStatusBar();
    void buildDialogs();
    void tick();
    void startTimer();
    void applyScenery();
    void startEngineSound();
    void stopEngineSound();
    void selectVehicle(int index);
    void showAbout();
    void showKeyList();
    void stopRecording();
    bool driveKey(int key, bool down);
    // A failure the user can act on: a message box, and the text kept for the status bar.
    void tell(const QString& text, const QString& caption);
    void showNotice(const QString& text);
    void tellStandIns();
    void showFmus();
    void stopFailedFmu();

    Options options_;
    std::unique_ptr<SettingsProfile> profile_;
    StartupSettings settings_;
    VehicleModel model_;
    MessageBoxNotifier notifier_{this};
    StartPose resetPose_;
    TimingSettings timing_;  // what the timing dialog edits
    std::string sceneryPath_;
    // The bundled files shown instead of missing configured ones ("" when none).
    std::string sceneryStandIn_, vehicleStandIn_;
    int vehicleIndex_ = -1;
    int brightness_ = 50;
    int density_ = 0;
    bool keepTraffic_ = false;

    CoinViewerWidget* viewer_ = nullptr;
    std::unique_ptr<SceneBinding> binding_;
    std::unique_ptr<SceneBindingView> mainView_;
    std::unique_ptr<ExtraViews> views_;

    SdlJoystickSource joysticks_;
    Controller controller_;
    ControllerPort controllerPort_{controller_};
    KeyboardDrive keys_;
    EngineSoundProcess sound_;
    SoundPort soundPort_{sound_};

    QTimer timer_;
    QtPeriodicTimer periodic_{timer_};
    QtClock clock_;
    StatusBarPanes panes_;
    QLabel* inputHint_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* pausedLabel_ = nullptr;
    std::unique_ptr<MainViewExtras> extras_;
    QAction* recordAction_ = nullptr;
    QAction* followAction_ = nullptr;
    QAction* readoutAction_ = nullptr;
    KeyListDialog* keyList_ = nullptr;
    QTimer noticeTimer_;
    QString lastProblem_;
    QString pluginProblem_;  // why plug-ins cannot connect; empty when they can
    DrawingMeter drawing_;
    int64_t framesCounted_ = 0;
    QElapsedTimer keyClock_;

    Control* control_ = nullptr;
    CStats* stats_ = nullptr;
    SceneDlg* sceneDlg_ = nullptr;
    ParamDlg* paramDlg_ = nullptr;
    CMapsDlg* mapsDlg_ = nullptr;
    TelemetryWindow* telemetry_ = nullptr;
    std::unique_ptr<StatsSink> statsSink_;
    std::unique_ptr<MapsSink> mapsSink_;

    std::unique_ptr<VehicleLoopModel> loopModel_;
    // Controller FMUs serve next to the plug-in server and count in its pane.
    std::unique_ptr<plugin::ModelStateTable> fmuStates_;
    std::unique_ptr<fmu::ControllerFmuService> fmus_;
    std::unique_ptr<plugin::ServerPluginService> plugins_;
    std::unique_ptr<SimulationLoop> loop_;
    // The telemetry window's history, recorded whether the window is open or not.
    std::unique_ptr<ScopeRecorder> scope_;
    std::unique_ptr<RunLogSession> log_;
    QAction* loggingAction_ = nullptr;
    QAction* pauseAction_ = nullptr;
    bool paused_ = false;
    bool initialised_ = false;
    bool shutDown_ = false;
};
