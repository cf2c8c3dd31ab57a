/*
 * Builds the scenario dialog and keeps its widgets in step with values owned by the main window,
 * which it reaches through the pointers in SceneDlgState. The fill methods write state into
 * widgets with signals blocked or with filling_ set, so those writes do not flow back into the
 * state. User edits write straight into the state (sliders, traffic box, reset fields) or go
 * through the Controller (control list). A chosen scenery path is stored at once, but the load is
 * only requested by Apply or OK, through the fixed order in applyScenery.
 */
#include "shell/gui/scene_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cstdlib>

#include "shell/controller/controller.h"
#include "shell/dialog_text.h"
#include "shell/gui/field_marks.h"

namespace {

// Reads a reset field: a field that holds no number (or one beyond any world) is
// marked with the reason and changes nothing.
bool ReadField(QLineEdit* edit, float& value) {
    // Only the first 20 characters are parsed. The field's mark is set from the problem text on
    // every read, so it is refreshed once the text is corrected.
    const FieldNumber n = ReadFieldNumber(edit->text().left(20).toStdString(), -1e6, 1e6);
    MarkField(edit, QString::fromStdString(n.problem));
    // A failed read leaves value untouched, so a half-typed entry such as "-" keeps the previous
    // pose.
    if (!n.value) return false;
    value = static_cast<float>(*n.value);
    return true;
}

}  // namespace

SceneDlg::SceneDlg(const SceneDlgState& state, Controller& controller,
                   ControllerState& controllerState, QWidget* parent)
    : QDialog(parent), state_(state), controller_(controller), controllerState_(controllerState) {
    setWindowTitle("Dialog");

    auto* world = new QGroupBox("World", this);
    auto* worldForm = new QFormLayout(world);
    brightness_ = new QSlider(Qt::Horizontal, world);
    brightness_->setRange(0, 100);
    fog_ = new QSlider(Qt::Horizontal, world);
    // Position 500 stands for density 0 (not set): fillSliders maps 0 to 500, and storeFog maps
    // 500 back to 0, so positions 1..499 are real densities.
    fog_->setRange(1, 500);
    select_ = new QPushButton("Select Scene", world);
    worldForm->addRow("Sun brightness:", brightness_);
    worldForm->addRow("Fog thickness:", fog_);
    worldForm->addRow(select_);

    auto* vehicle = new QGroupBox("Vehicle", this);
    auto* vehicleForm = new QFormLayout(vehicle);
    controllers_ = new QComboBox(vehicle);
    engineSound_ = new QCheckBox("Engine Sound", vehicle);
    keepTraffic_ = new QCheckBox("Keep Traffic", vehicle);
    auto* headlight = new QCheckBox("Headlight", vehicle);
    vehicleForm->addRow("Control:", controllers_);
    vehicleForm->addRow(engineSound_);
    vehicleForm->addRow(keepTraffic_);
    vehicleForm->addRow(headlight);

    auto* reset = new QGroupBox("Reset Position", this);
    auto* resetGrid = new QGridLayout(reset);
    resetGrid->addWidget(new QLabel("Vehicle Position and Orientation on reset:", reset), 0, 0, 1,
                         6);
    // Each unit label also names the axis of the next field, giving X [edit] m Y [edit] m H [edit]
    // deg across grid columns 0..6.
    const char* units[3] = {"m    Y", "m    H", "deg"};
    resetGrid->addWidget(new QLabel("X", reset), 1, 0);
    for (int i = 0; i < 3; ++i) {
        reset_[i] = new QLineEdit(reset);
        resetGrid->addWidget(reset_[i], 1, 1 + 2 * i);
        resetGrid->addWidget(new QLabel(units[i], reset), 1, 2 + 2 * i);
        // The filling_ guard keeps fillResetPose's setText calls from reparsing the formatted text
        // into the pose in place of the exact values.
        connect(reset_[i], &QLineEdit::textChanged, this, [this] {
            if (!filling_) parseResetPose();
        });
    }

    apply_ = new QPushButton("Apply", this);
    ok_ = new QPushButton("OK", this);
    cancel_ = new QPushButton("Cancel", this);
    auto* help = new QPushButton("Help", this);
    ok_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {apply_, ok_, cancel_, help}) buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(world);
    layout->addWidget(vehicle);
    layout->addWidget(reset);
    layout->addLayout(buttons);

    // This default chooser opens in the current file's folder, or in the relative "scene" folder
    // when there is no path or its folder is gone. It is a public member, so it can be replaced.
    chooseFile = [this](const QString& current) {
        QString folder = QFileInfo(current).absolutePath();
        if (current.isEmpty() || !QFileInfo(folder).isDir()) folder = "scene";
        return QFileDialog::getOpenFileName(this, "Open a VRML Scenery File", folder,
                                            "VRML Files (*.wrl);;All Files (*)");
    };

    // While the handle is dragged, valueChanged fires with the slider down and stores nothing; the
    // release stores once. Keyboard steps and clicks on the track store at once. fillSliders
    // blocks signals, so filling stores nothing.
    connect(fog_, &QSlider::sliderReleased, this, &SceneDlg::storeFog);
    connect(fog_, &QSlider::valueChanged, this, [this] {
        if (!fog_->isSliderDown()) storeFog();
    });
    connect(brightness_, &QSlider::sliderReleased, this, &SceneDlg::storeBrightness);
    connect(brightness_, &QSlider::valueChanged, this, [this] {
        if (!brightness_->isSliderDown()) storeBrightness();
    });
    connect(select_, &QPushButton::clicked, this, &SceneDlg::selectScene);
    // refreshControllers blocks this signal, so rebuilding the list does not call Choose.
    connect(controllers_, &QComboBox::currentIndexChanged, this,
            [this](int index) { controller_.Choose(controllerState_, index); });
    // clicked, unlike toggled, is not emitted by setChecked, so setEngineSoundChecked does not
    // echo engineSoundToggled.
    connect(engineSound_, &QCheckBox::clicked, this, &SceneDlg::engineSoundToggled);
    connect(keepTraffic_, &QCheckBox::toggled, this, [this](bool on) { *state_.keepTraffic = on; });
    connect(apply_, &QPushButton::clicked, this, &SceneDlg::applyScenery);
    connect(ok_, &QPushButton::clicked, this, &SceneDlg::accept);
    // Cancel only hides. Values already written into the state by sliders, boxes or reset fields
    // stay as they are.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::hide);
    connect(help, &QPushButton::clicked, this, [this] { Q_EMIT helpRequested("zavo_world.html"); });
    // Apply stays disabled until selectScene stores a new path.
    apply_->setEnabled(false);
}

void SceneDlg::fillSliders() {
    const QSignalBlocker b1(fog_), b2(brightness_);
    // Example: density 0 puts the slider at 500, its far end; density 120 puts it at 120.
    fog_->setValue(*state_.density == 0 ? 500 : *state_.density);
    brightness_->setValue(*state_.brightness);
}

void SceneDlg::storeFog() {
    const int pos = fog_->value();
    *state_.density = pos == 500 ? 0 : pos;
    Q_EMIT densityChanged(*state_.density);
}

void SceneDlg::storeBrightness() {
    *state_.brightness = brightness_->value();
    Q_EMIT brightnessChanged(*state_.brightness);
}

void SceneDlg::fillResetPose() {
    filling_ = true;
    // The pose is shown with 4 significant digits for position; yaw is converted from radians to
    // degrees and shown with 3.
    reset_[0]->setText(QString::fromStdString(FormatGeneral(*state_.resetX, 4)));
    reset_[1]->setText(QString::fromStdString(FormatGeneral(*state_.resetY, 4)));
    reset_[2]->setText(
        QString::fromStdString(FormatGeneral(*state_.resetYaw * 180.0 / 3.14159265358979, 3)));
    filling_ = false;
}

void SceneDlg::parseResetPose() {
    // Parsing stops at the first empty field. An empty X leaves all three values unchanged, and an
    // empty Y still stores X. Example: a yaw field of 90 stores about 1.5708 rad.
    if (reset_[0]->text().isEmpty()) return;
    ReadField(reset_[0], *state_.resetX);
    if (reset_[1]->text().isEmpty()) return;
    ReadField(reset_[1], *state_.resetY);
    float degrees = 0;
    if (!reset_[2]->text().isEmpty() && ReadField(reset_[2], degrees))
        *state_.resetYaw = static_cast<float>(degrees * 0.017453292);
}

void SceneDlg::refreshControllers() {
    // The blocker stops clear and addItem from calling controller_.Choose with passing indices.
    const QSignalBlocker block(controllers_);
    controllers_->clear();
    for (const ControllerEntry& e : controller_.Entries())
        controllers_->addItem(QString::fromStdString(e.name), static_cast<int>(e.productId));
    controllers_->setCurrentIndex(controller_.Selected());
}

void SceneDlg::setEngineSoundChecked(bool on) {
    engineSound_->setChecked(on);
}
bool SceneDlg::engineSoundChecked() const {
    return engineSound_->isChecked();
}

void SceneDlg::selectScene() {
    // An empty answer means cancelled: path and Apply button stay as they were.
    const QString path = chooseFile(QString::fromStdString(*state_.sceneryPath));
    if (path.isEmpty()) return;
    *state_.sceneryPath = path.toStdString();
    apply_->setEnabled(true);
}

void SceneDlg::applyScenery() {
    Q_EMIT loadSceneryRequested();
    // The pose is read after the load request, so it takes whatever the fields hold once that
    // signal's handlers have run.
    parseResetPose();
    apply_->setEnabled(false);
    // The sliders are refilled from the state as it stands after the load.
    fillSliders();
    Q_EMIT sceneryApplied();
}

void SceneDlg::accept() {
    // OK first completes a pending scenery Apply; otherwise it only reads the reset fields. It
    // then hides without setting QDialog's accepted result.
    if (apply_->isEnabled())
        applyScenery();
    else
        parseResetPose();
    Q_EMIT resumeRequested();
    hide();
}
