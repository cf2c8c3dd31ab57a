/*
 * A dialog that deletes itself on close and holds one viewer filling it edge to edge. LoadFile
 * hands a world file to that viewer, and F1 becomes a help-topic request.
 */
#include "preview_window.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include "view/coin/coin_viewer_widget.h"

PreviewWindow::PreviewWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Preview Scene");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(618, 352);
    viewer_ = new CoinViewerWidget(this);
    viewer_->setObjectName("PreviewViewer");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(viewer_);
}

void PreviewWindow::LoadFile(const QString& path) {
    viewer_->LoadWorld(path.toStdString());
}

// F1 is consumed here and emits the preview's help topic. Every other key goes to QDialog, so
// Escape keeps its usual dialog behaviour.
void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        emit helpRequested("hlp/Plavik.chm::/plavik7/pv_preview.htm");
        return;
    }
    QDialog::keyPressEvent(event);
}
