#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "Timing and Statistics": time, frame rate and position of each tick, and
// the timing settings with their Apply.
class CStats : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kFrameRate = 1049, kTime = 1050;
    static constexpr int kX = 1051, kY = 1052, kZ = 1053, kHeading = 1054;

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
};
