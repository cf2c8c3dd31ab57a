#pragma once

#include <QDialog>
#include <functional>
#include <string>

class Controller;
struct ControllerState;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;

// What the scenario dialog edits; everything belongs to the main window.
struct SceneDlgState {
    std::string* sceneryPath;
    int* brightness;  // 0..100
    int* density;     // 1..499, 0 when not set
    bool* keepTraffic;
    float* resetX;
    float* resetY;
    float* resetYaw;  // radians
};

// The scenario dialog: scenery file, sun and fog, controller, engine sound and
// the vehicle's reset position.
class SceneDlg : public QDialog {
    Q_OBJECT
  public:
    SceneDlg(const SceneDlgState& state, Controller& controller, ControllerState& controllerState,
             QWidget* parent = nullptr);

    // Slider positions from the state (start-up and scenery Apply).
    void fillSliders();
    // The pose in the fields, written by the program (the road course gave a start).
    void fillResetPose();
    // Reads the three reset fields into the pose.
    void parseResetPose();
    // The controller list from the controller read.
    void refreshControllers();
    void setEngineSoundChecked(bool on);
    bool engineSoundChecked() const;

    // Chooses a scenery file; returns an empty string when cancelled.
    std::function<QString(const QString& current)> chooseFile;

    QSlider* brightnessSlider() const { return brightness_; }
    QSlider* fogSlider() const { return fog_; }
    QComboBox* controllerList() const { return controllers_; }
    QLineEdit* resetEdit(int i) const { return reset_[i]; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* selectButton() const { return select_; }
    QCheckBox* engineSoundBox() const { return engineSound_; }

  Q_SIGNALS:
    // Scenery Apply, first step: read ground and road course, place the vehicle.
    void loadSceneryRequested();
    // Scenery Apply, last steps: vehicle list, scale, views get the new world.
    void sceneryApplied();
    // OK: the simulation timer starts again.
    void resumeRequested();
    void engineSoundToggled(bool on);
    void brightnessChanged(int value);
    void densityChanged(int value);
    void helpRequested(const QString& topic);

  private:
    void selectScene();
    void applyScenery();
    void accept() override;
    void storeFog();
    void storeBrightness();

    SceneDlgState state_;
    Controller& controller_;
    ControllerState& controllerState_;
    bool filling_ = false;
    QSlider* brightness_;
    QSlider* fog_;
    QComboBox* controllers_;
    QCheckBox* engineSound_;
    QCheckBox* keepTraffic_;
    QLineEdit* reset_[3];
    QPushButton* select_;
    QPushButton* apply_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
