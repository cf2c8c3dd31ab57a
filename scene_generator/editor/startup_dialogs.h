// The splash screen, the tip of the day and the About box.
#pragma once

#include <QDialog>

class QLabel;
class QCheckBox;

// Closes itself after two seconds (timedOut) or on OK or Cancel.
class SplashScreen : public QDialog {
    Q_OBJECT
  public:
    explicit SplashScreen(QWidget* parent = nullptr);
    bool TimedOut() const { return timedOut_; }

  private:
    bool timedOut_ = false;
};

class TipDialog : public QDialog {
    Q_OBJECT
  public:
    // `tipIndex` is the run's tip counter, advanced by "Next Tip".
    TipDialog(int& tipIndex, QWidget* parent = nullptr);
    // Whether "Show tips on startup" is ticked.
    bool ShowOnStartup() const;
    void NextTip();

  signals:
    void helpRequested(const QString& topic);

  private:
    int& tipIndex_;
    QLabel* text_ = nullptr;
    QCheckBox* show_ = nullptr;
};

// Places a dialog as the splash screen sits: left of and above the screen centre.
void PlaceLikeSplash(QWidget* dialog);

void ShowAboutBox(QWidget* parent);
