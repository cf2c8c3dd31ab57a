/*
 * Implements the Qt sides of three ports: the model's messages as non-modal message boxes, status
 * pane texts that can be held back and shown in batches, and the timing of a window's repaints for
 * the drawing meter. StatusBarPanes works as a pair: setPaneText only stores texts while holding_
 * is set, and flush, called once per tick with the frame interval, shows them once that interval
 * has passed.
 */
#include "shell/gui/gui_ports.h"

#include <QEvent>
#include <QMessageBox>
#include <algorithm>

void MessageBoxNotifier::ShowMessage(const std::string& text, const std::string& caption,
                                     MessageIcon icon) {
    QMessageBox::Icon qicon = QMessageBox::Warning;
    if (icon == MessageIcon::Information) qicon = QMessageBox::Information;
    // Any other icon keeps the warning icon.
    if (icon == MessageIcon::Error) qicon = QMessageBox::Critical;
    auto* box = new QMessageBox(qicon, QString::fromStdString(caption),
                                QString::fromStdString(text), QMessageBox::Ok, parent_);
    // Each box deletes itself when closed; parent_ is a QPointer, which becomes null once its
    // widget is destroyed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void StatusBarPanes::setPaneText(int pane, const std::string& text) {
    // Pane numbers outside 0..5 and labels not yet created are ignored.
    if (pane < 0 || pane >= kPanes || !labels[pane]) return;
    if (holding_) {
        pending_[pane] = QString::fromStdString(text);
        // Only the latest text per pane is kept until the next showing.
        held_[pane] = true;
        return;
    }
    labels[pane]->setText(QString::fromStdString(text));
}

void StatusBarPanes::flush(int minIntervalMs) {
    if (!shown_.isValid()) shown_.start();
    // With an interval of 40 ms, a flush 25 ms after the last showing only sets holding_; one at
    // 40 ms or later shows the held texts and restarts the clock.
    if (minIntervalMs > 0 && shown_.elapsed() < minIntervalMs) {
        holding_ = true;
        return;
    }
    holding_ = false;
    shown_.restart();
    for (int i = 0; i < kPanes; ++i) {
        if (!held_[i]) continue;
        held_[i] = false;
        labels[i]->setText(pending_[i]);
    }
    // The next interval starts now: hold what comes until it has passed.
    holding_ = minIntervalMs > 0;
}

bool TimedWindowEvent(DrawingMeter* meter, QEvent* event, const std::function<bool()>& handle) {
    // Only UpdateRequest, a window's repaint, is timed; other events, and all events when there is
    // no meter, go straight to the handler.
    if (!meter || event->type() != QEvent::UpdateRequest) return handle();
    QElapsedTimer timer;
    timer.start();
    const bool handled = handle();
    // Nanoseconds to milliseconds: 2,500,000 ns adds 2.5 ms.
    meter->add(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    return handled;
}
