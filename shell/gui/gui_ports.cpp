#include "shell/gui/gui_ports.h"

#include <QAbstractEventDispatcher>
#include <QMessageBox>
#include <algorithm>

void MessageBoxNotifier::ShowMessage(const std::string& text, const std::string& caption,
                                     MessageIcon icon) {
    QMessageBox::Icon qicon = QMessageBox::Warning;
    if (icon == MessageIcon::Information) qicon = QMessageBox::Information;
    if (icon == MessageIcon::Error) qicon = QMessageBox::Critical;
    auto* box = new QMessageBox(qicon, QString::fromStdString(caption),
                                QString::fromStdString(text), QMessageBox::Ok, parent_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

BusyMeter::BusyMeter() {
    clock_.start();
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) return;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &context_,
                     [this] { blockedSinceMs_ = clock_.elapsed(); });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &context_, [this] {
        if (blockedSinceMs_ < 0) return;
        idleMs_ += clock_.elapsed() - blockedSinceMs_;
        blockedSinceMs_ = -1;
    });
}

double BusyMeter::takeShare() {
    const qint64 now = clock_.elapsed();
    const qint64 wall = now - lastMs_;
    const qint64 idle = idleMs_;
    lastMs_ = now;
    idleMs_ = 0;
    if (wall <= 0) return 0;
    return std::clamp(static_cast<double>(wall - idle) / static_cast<double>(wall), 0.0, 1.0);
}
