#include "shell/gui/gui_ports.h"

#include <QMessageBox>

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
