// The scenery preview: the preview world in the viewer, in a window of its own.
#pragma once

#include <QDialog>

class CoinViewerWidget;

class PreviewWindow : public QDialog {
    Q_OBJECT
  public:
    explicit PreviewWindow(QWidget* parent = nullptr);
    void LoadFile(const QString& path);
    CoinViewerWidget* Viewer() const { return viewer_; }

  signals:
    void helpRequested(const QString& topic);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    CoinViewerWidget* viewer_ = nullptr;
};
