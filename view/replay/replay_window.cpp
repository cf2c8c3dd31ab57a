/*
 * Plays a run log in a window. The ReplayClock holds the replay time and speed, and everything
 * that moves it ends in Seek: the slider, the keyboard actions and the 15 ms timer through Tick
 * and Step. Seek poses the car through ReplayDriver and sets the world's time. It does this only
 * after OnWorldLoaded has bound the car and set ready_. ShowTime then mirrors the clock back into
 * the slider and label with signals blocked, so the display never seeks again.
 */
#include "view/replay/replay_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

#include "view/coin/coin_viewer_widget.h"
#include "view/replay/replay_video.h"
#include "view/replay/viewpoint_menu.h"

namespace {

// Speeds offered in the speed box; kNormalSpeed is the index of the 1x entry.
constexpr double kSpeeds[] = {0.1, 0.25, 0.5, 1, 2, 4, 10};
constexpr int kNormalSpeed = 3;
constexpr double kSliderStep = 0.01;  // seconds per slider step

QString SpeedText(double speed) {
    return QString::number(speed) + QChar(0x00D7);  // "0.5x"
}

}  // namespace

ReplayWindow::ReplayWindow(std::unique_ptr<LogReplay> replay, const QString& logName,
                           int vehicleIndex, const std::string& viewpoint, const std::string& home)
    : replay_(std::move(replay)),
      clock_(replay_->StartTime(), replay_->EndTime()),
      view_(new CoinViewerWidget),
      vehicleIndex_(vehicleIndex),
      viewpoint_(viewpoint),
      logName_(logName) {
    view_->SetHomeFolder(home);
    view_->SetPlaying(false);  // the world's clock follows the replay
    driver_ = std::make_unique<ReplayDriver>(*view_, *replay_);
    setCentralWidget(view_);
    setWindowTitle("zavo-view - replay of " + QFileInfo(logName).fileName());

    QMenu* file = menuBar()->addMenu("&File");
    file->addAction("&Quit", QKeySequence::Quit, this, &QWidget::close);
    viewpoints_ = menuBar()->addMenu("&Viewpoints");
    QMenu* replayMenu = menuBar()->addMenu("&Replay");

    auto* bar = new QToolBar("Replay", this);
    bar->setObjectName("replayBar");
    bar->setMovable(false);
    addToolBar(Qt::BottomToolBarArea, bar);

    playButton_ = new QToolButton;
    playButton_->setToolTip("Play or pause (Space)");
    playButton_->setCheckable(true);
    bar->addWidget(playButton_);
    connect(playButton_, &QToolButton::toggled, this, &ReplayWindow::SetPlaying);
    QAction* playAction = replayMenu->addAction("&Play / Pause");
    playAction->setShortcut(Qt::Key_Space);
    // Space toggles the button, so the key and the button both go through its toggled signal into
    // SetPlaying.
    connect(playAction, &QAction::triggered, playButton_, &QToolButton::toggle);
    QAction* restart = replayMenu->addAction("&Start of the log");
    restart->setShortcut(Qt::CTRL | Qt::Key_Home);
    connect(restart, &QAction::triggered, this, [this] { Seek(clock_.Start()); });

    slider_ = new QSlider(Qt::Horizontal);
    slider_->setToolTip("Replay time: drag to go to another moment");
    const double steps = std::ceil(replay_->Duration() / kSliderStep);
    // A slider value v means start + v * 0.01 s, so a 125.3 s log has the range 0 to 12530. The
    // cap keeps the cast inside int. The page step is 1000 values, which is 10 s.
    slider_->setRange(0, static_cast<int>(std::min(steps, 2.0e9)));
    slider_->setPageStep(std::max(1, static_cast<int>(10 / kSliderStep)));
    bar->addWidget(slider_);
    // Moving the slider by hand seeks. ShowTime blocks this signal when it moves the slider from
    // the clock.
    connect(slider_, &QSlider::valueChanged, this,
            [this](int value) { Seek(clock_.Start() + value * kSliderStep); });

    timeLabel_ = new QLabel;
    timeLabel_->setMinimumWidth(
        timeLabel_->fontMetrics().horizontalAdvance(" 0:00:00.00 / 0:00:00.00 "));
    timeLabel_->setAlignment(Qt::AlignCenter);
    bar->addWidget(timeLabel_);

    speedBox_ = new QComboBox;
    speedBox_->setToolTip("Replay speed ([ slower, ] faster)");
    for (double s : kSpeeds) speedBox_->addItem(SpeedText(s), s);
    speedBox_->setCurrentIndex(kNormalSpeed);
    bar->addWidget(speedBox_);
    // Each item keeps its speed as item data. Slower and Faster only move the index, and this
    // handler alone passes the speed to the clock.
    connect(speedBox_, &QComboBox::currentIndexChanged, this,
            [this](int i) { clock_.SetSpeed(speedBox_->itemData(i).toDouble()); });
    QAction* slower = replayMenu->addAction("S&lower");
    slower->setShortcut(Qt::Key_BracketLeft);
    connect(slower, &QAction::triggered, this,
            [this] { speedBox_->setCurrentIndex(std::max(0, speedBox_->currentIndex() - 1)); });
    QAction* faster = replayMenu->addAction("&Faster");
    faster->setShortcut(Qt::Key_BracketRight);
    connect(faster, &QAction::triggered, this, [this] {
        speedBox_->setCurrentIndex(std::min(speedBox_->count() - 1, speedBox_->currentIndex() + 1));
    });
    for (auto [text, key, delta] : {std::tuple{"&Back 5 s", Qt::Key_Comma, -5.0},
                                    std::tuple{"F&orward 5 s", Qt::Key_Period, 5.0}}) {
        QAction* a = replayMenu->addAction(text);
        a->setShortcut(key);
        // The lambda copies the delta, so each of the two actions keeps its own step.
        connect(a, &QAction::triggered, this, [this, d = delta] { Seek(clock_.Time() + d); });
    }

    connect(view_, &CoinViewerWidget::worldLoaded, this, &ReplayWindow::OnWorldLoaded);
    connect(&timer_, &QTimer::timeout, this, &ReplayWindow::Tick);
    // Sets the stopped state and the play icon before any world loads.
    SetPlaying(false);
    ShowTime();
}

ReplayWindow::~ReplayWindow() = default;

void ReplayWindow::LoadWorld(const QString& world) {
    // Until the new world reports, Seek only moves the clock and leaves the cars alone.
    ready_ = false;
    statusBar()->showMessage("Reading " + world + " ...");
    view_->LoadWorld(world.toStdString());
}

void ReplayWindow::OnWorldLoaded(bool loaded) {
    statusBar()->clearMessage();
    if (!loaded) {
        statusBar()->showMessage("The world could not be shown: " +
                                 QString::fromStdString(view_->LastError()));
        emit replayReady(false);
        return;
    }
    // Finding the car needs the loaded world, so the binding happens here and not in the
    // constructor.
    driver_->Bind(vehicleIndex_);
    if (!driver_->HasCar()) {
        statusBar()->showMessage(
            QString("The world has no car CAR%1 to replay the log with").arg(vehicleIndex_));
        emit replayReady(false);
        return;
    }
    // ready_ is set before the viewpoint is bound, so a missing requested viewpoint only shows a
    // message and the replay still runs.
    ready_ = true;
    std::string error;
    if (!BindReplayViewpoint(view_->Scene(), viewpoint_, error)) {
        statusBar()->showMessage(QString::fromStdString(error));
    }
    FillViewpointMenu(viewpoints_, view_);
    // Poses the car at the current time, which seeks may have moved while the world was loading.
    Seek(clock_.Time());
    emit replayReady(true);
}

void ReplayWindow::SetPlaying(bool playing) {
    if (playing) {
        clock_.Play();
        // wall_ starts here, so the first tick measures from the moment play began.
        wall_.start();
        timer_.start(15);
    } else {
        clock_.Pause();
        timer_.stop();
    }
    {
        // Blocking toggled keeps the check mark from calling SetPlaying again. The mark follows
        // the clock's state, not the argument.
        const QSignalBlocker block(playButton_);
        playButton_->setChecked(clock_.Playing());
    }
    playButton_->setIcon(
        style()->standardIcon(clock_.Playing() ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    ShowTime();
}

void ReplayWindow::Tick() {
    // Wall time since the previous tick or since play started. The restart keeps each interval
    // separate.
    const double seconds = wall_.nsecsElapsed() * 1e-9;
    wall_.restart();
    Step(seconds);
}

void ReplayWindow::Step(double wallSeconds) {
    const bool wasPlaying = clock_.Playing();
    clock_.Advance(wallSeconds);
    Seek(clock_.Time());
    // The clock stops by itself at the end of the log, and this stops the timer and restores the
    // play icon.
    if (wasPlaying && !clock_.Playing()) SetPlaying(false);  // at the end
}

void ReplayWindow::Seek(double t) {
    clock_.Seek(t);
    // ready_ is true only with a loaded world and a bound car, so before that the driver is not
    // asked to pose anything.
    if (ready_) {
        driver_->Show(clock_.Time());
        view_->SetWorldTime(clock_.Time());
    }
    ShowTime();
}

void ReplayWindow::ShowTime() {
    const double t = clock_.Time();
    {
        const QSignalBlocker block(slider_);
        // For example, 3.456 s after the start rounds to slider value 346.
        slider_->setValue(static_cast<int>(std::lround((t - clock_.Start()) / kSliderStep)));
    }
    timeLabel_->setText(
        QString::fromStdString(ReplayTimeText(t) + " / " + ReplayTimeText(clock_.End())));
}
