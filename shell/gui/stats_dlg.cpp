/*
 * Builds the Timing and Statistics dialog, which shows tick statistics in labels and edits three
 * timing settings that it holds by reference from the simulation loop. fill() copies the loop's
 * values into the fields and leaves Apply disabled. Editing dT or Integrations per Plugin
 * recomputes the Simulink step label from their product. Any edit re-enables Apply, but only while
 * the dialog is visible. applyTiming() checks every field, marks each one, and writes the
 * referenced values and emits timingApplied only when every check passes.
 */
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
#include "shell/gui/field_marks.h"
#include "shell/settings.h"
#include "shell/simulation_loop.h"

namespace {

// A field's number as the dialog reads it: at most ten characters.
double FieldValue(const QLineEdit* edit) {
    // Only the first ten characters are parsed, and the result feeds only the Simulink step label;
    // Apply checks the whole text through ReadFieldNumber.
    return ParseNumber(edit->text().left(10).toStdString());
}

}  // namespace

// The references are kept for the dialog's lifetime, so the caller must keep the three settings
// alive as long as the dialog; nothing is read from them here, and the fields stay empty until
// fill().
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
    // These four labels are indexed as controlId - kX by setStatsText and statsText, in this
    // order.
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
    problem_ = MakeProblemLabel(this);
    layout->addWidget(problem_);
    layout->addLayout(buttons);

    // dT and per-plugin counts both enter the Simulink step, so edits to either recompute it; the
    // per-frame count does not enter it and only re-enables Apply.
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
    connect(help, &QPushButton::clicked, this,
            [this] { Q_EMIT helpRequested("zavo_timing.html"); });
    // Starts disabled, because there is no edit yet to apply.
    apply_->setEnabled(false);
}

void CStats::fill() {
    dt_->setText(QString::fromStdString(FormatFixed(dt_value_, 3, 5)));
    subsample_->setText(QString::number(subsample_value_));
    subplug_->setText(QString::number(subplug_value_));
    // Each setText above emits textChanged, which on a visible dialog enables Apply; this line
    // undoes that, so a freshly filled dialog has nothing to apply.
    apply_->setEnabled(false);
}

void CStats::updateSimulinkStep() {
    // The product is narrowed to float before formatting; for example, 2 integrations per plugin
    // with dT 0.005 give a step of 0.01.
    const float step = static_cast<float>(FieldValue(subplug_) * FieldValue(dt_));
    simulinkStep_->setText(QString::fromStdString(FormatFixed(step, 3, 5)));
}

QString CStats::simulinkStepText() const {
    return simulinkStep_->text();
}

void CStats::enableApplyWhenShown() {
    // A hidden dialog keeps Apply disabled, so filling it before it is shown does not offer an
    // Apply.
    if (isVisible()) apply_->setEnabled(true);
}

QString CStats::problemText() const {
    return problem_->text();
}

void CStats::applyTiming() {
    // Nothing is taken unless all three fields hold numbers in range.
    const struct {
        QLineEdit* edit;
        const char* name;
        double low, high;
        bool integer;
    } fields[] = {
        {dt_, "Integration TimeStep (dT)", DtFromSetting(kDtSettingMin),
         DtFromSetting(kDtSettingMax), false},
        {subsample_, "Integrations per Frame", kSubsampleMin, kSubsampleMax, true},
        {subplug_, "Integrations per Plugin", kSubplugMin, kSubplugMax, true},
    };
    double values[3] = {};
    QString problems;
    // Every field is read and marked, even after one fails, so all bad fields are flagged and
    // listed together in one message.
    for (int i = 0; i < 3; ++i) {
        const FieldNumber n = ReadFieldNumber(fields[i].edit->text().toStdString(), fields[i].low,
                                              fields[i].high, fields[i].integer);
        const QString problem = QString::fromStdString(n.problem);
        MarkField(fields[i].edit, problem);
        if (n.value)
            values[i] = *n.value;
        else
            problems += QString("%1: %2\n").arg(fields[i].name, problem);
    }
    // The per-frame limit depends on dT, so it is checked only after all three values passed their
    // own ranges. Its message then replaces the list rather than adding to it.
    if (problems.isEmpty() && values[1] > MaxSubsampleFor(values[0])) {
        const QString problem = QString(
                                    "with dT %1 at most %2 integrations per frame (a frame "
                                    "of at most %3 s)")
                                    .arg(values[0])
                                    .arg(MaxSubsampleFor(values[0]))
                                    .arg(kMaxTickSeconds);
        MarkField(subsample_, problem);
        problems = "Integrations per Frame: " + problem;
    }
    // Trimming drops the newline after the last listed problem; an empty text is shown when every
    // check passed.
    ShowProblem(problem_, problems.trimmed());
    if (!problems.isEmpty()) return;
    // The loop's settings are written only here, after every check has passed, so a refused Apply
    // leaves them unchanged.
    dt_value_ = values[0];
    subsample_value_ = TruncateToInt(values[1]);
    subplug_value_ = TruncateToInt(values[2]);
    apply_->setEnabled(false);
    Q_EMIT timingApplied();
}

void CStats::setStatsText(int controlId, const QString& text) {
    // Unknown control ids are ignored here, and statsText returns an empty string for them.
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
