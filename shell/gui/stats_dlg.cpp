#include "shell/gui/stats_dlg.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "shell/dialog_text.h"
#include "shell/simulation_loop.h"

namespace {

// A field's number as the dialog reads it: at most ten characters.
double FieldValue(const QLineEdit* edit) {
    return ParseNumber(edit->text().left(10).toStdString());
}

}  // namespace

CStats::CStats(double& dt, int& subsample, int& subplug, QWidget* parent)
    : QDialog(parent), dt_value_(dt), subsample_value_(subsample), subplug_value_(subplug) {
    setWindowTitle("Timing and Statistics");
    auto* stats = new QGroupBox("Statistics:", this);
    auto* statsForm = new QFormLayout(stats);
    time_ = new QLabel(stats);
    frameRate_ = new QLabel(stats);
    statsForm->addRow("Time", time_);
    statsForm->addRow("Frame Rate", frameRate_);

    auto* settings = new QGroupBox("Timing Settings:", this);
    auto* form = new QFormLayout(settings);
    dt_ = new QLineEdit(settings);
    subsample_ = new QLineEdit(settings);
    subplug_ = new QLineEdit(settings);
    simulinkStep_ = new QLabel(settings);
    form->addRow("Integration TimeStep (dT)", dt_);
    form->addRow("Integrations per Frame", subsample_);
    form->addRow("Integrations per Plugin", subplug_);
    form->addRow("Simulink Integration Step Size", simulinkStep_);

    auto* position = new QGroupBox("Current Position:", this);
    auto* posForm = new QFormLayout(position);
    const char* names[4] = {"X", "Y", "Z", "H"};
    for (int i = 0; i < 4; ++i) {
        pos_[i] = new QLabel(position);
        posForm->addRow(names[i], pos_[i]);
    }

    apply_ = new QPushButton("Apply", this);
    auto* ok = new QPushButton("OK", this);
    auto* help = new QPushButton("Help", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(apply_);
    buttons->addWidget(ok);
    buttons->addWidget(help);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stats);
    layout->addWidget(settings);
    layout->addWidget(position);
    layout->addLayout(buttons);

    connect(dt_, &QLineEdit::textChanged, this, [this] {
        updateSimulinkStep();
        enableApplyWhenShown();
    });
    connect(subplug_, &QLineEdit::textChanged, this, [this] {
        updateSimulinkStep();
        enableApplyWhenShown();
    });
    connect(subsample_, &QLineEdit::textChanged, this, &CStats::enableApplyWhenShown);
    connect(apply_, &QPushButton::clicked, this, &CStats::applyTiming);
    connect(ok, &QPushButton::clicked, this, &QDialog::hide);
    connect(help, &QPushButton::clicked, this, [this] { Q_EMIT helpRequested("zavo_timing.htm"); });
    apply_->setEnabled(false);
}

void CStats::fill() {
    dt_->setText(QString::fromStdString(FormatFixed(dt_value_, 3, 5)));
    subsample_->setText(QString::number(subsample_value_));
    subplug_->setText(QString::number(subplug_value_));
    apply_->setEnabled(false);
}

void CStats::updateSimulinkStep() {
    const float step = static_cast<float>(FieldValue(subplug_) * FieldValue(dt_));
    simulinkStep_->setText(QString::fromStdString(FormatFixed(step, 3, 5)));
}

QString CStats::simulinkStepText() const {
    return simulinkStep_->text();
}

void CStats::enableApplyWhenShown() {
    if (isVisible()) apply_->setEnabled(true);
}

void CStats::applyTiming() {
    dt_value_ = FieldValue(dt_);
    subsample_value_ = TruncateToInt(FieldValue(subsample_));
    subplug_value_ = TruncateToInt(FieldValue(subplug_));
    apply_->setEnabled(false);
    Q_EMIT timingApplied();
}

void CStats::setStatsText(int controlId, const QString& text) {
    switch (controlId) {
        case kFrameRate:
            frameRate_->setText(text);
            break;
        case kTime:
            time_->setText(text);
            break;
        case kX:
        case kY:
        case kZ:
        case kHeading:
            pos_[controlId - kX]->setText(text);
            break;
        default:
            break;
    }
}

QString CStats::statsText(int controlId) const {
    switch (controlId) {
        case kFrameRate:
            return frameRate_->text();
        case kTime:
            return time_->text();
        case kX:
        case kY:
        case kZ:
        case kHeading:
            return pos_[controlId - kX]->text();
        default:
            return {};
    }
}
