#pragma once

#include <QDialog>

#include "shell/loop_platform.h"

class QLabel;
class QLineEdit;
class QPushButton;

// "Timing and Statistics": time, frame rate and position of each tick, and
// the timing settings with their Apply.
class CStats : public QDialog {
    Q_OBJECT
  public:
    // The controls the loop writes.
    static constexpr int kFrameRate = StatsTextSink::kFrameRate, kTime = StatsTextSink::kTime;
    static constexpr int kX = StatsTextSink::kX, kY = StatsTextSink::kY, kZ = StatsTextSink::kZ;
    static constexpr int kHeading = StatsTextSink::kHeading;

    // The three timing settings it edits belong to the simulation loop.
    CStats(double& dt, int& subsample, int& subplug, QWidget* parent = nullptr);
    // Writes the fields from the settings; Apply disabled.
    void fill();
    void setStatsText(int controlId, const QString& text);
    QString statsText(int controlId) const;

    QLineEdit* dtEdit() const { return dt_; }
    QLineEdit* subsampleEdit() const { return subsample_; }
    QLineEdit* subplugEdit() const { return subplug_; }
    QPushButton* applyButton() const { return apply_; }
    QString simulinkStepText() const;
    // Why the last Apply was refused; empty when it was taken.
    QString problemText() const;

  Q_SIGNALS:
    // The settings changed: the timer must be started again with the new period.
    void timingApplied();
    void helpRequested(const QString& topic);

  private:
    void updateSimulinkStep();
    void enableApplyWhenShown();
    void applyTiming();

    double& dt_value_;
    int& subsample_value_;
    int& subplug_value_;
    QLineEdit* dt_;
    QLineEdit* subsample_;
    QLineEdit* subplug_;
    QLabel* simulinkStep_;
    QLabel* time_;
    QLabel* frameRate_;
    QLabel* pos_[4];
    QPushButton* apply_;
    QLabel* problem_;
};
