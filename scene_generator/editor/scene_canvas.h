// The scene seen from above: terrain cells coloured by height, roads, trees
// and buildings, and every mouse action of the current edit mode.
#pragma once

#include <QWidget>

#include "editor_model.h"

class SceneCanvas : public QWidget {
    Q_OBJECT
  public:
    // Height of the bar above the canvas that the layout leaves room for.
    static constexpr int kTopReserve = 150;

    SceneCanvas(EditorModel& model, QWidget* parent = nullptr);

    // The layout at the widget's present size, in widget coordinates.
    CanvasLayout Layout() const;
    // Widget pixel of a scene point.
    QPoint PixelOf(double x, double y) const;

    void SmoothSelectedRoad();

  signals:
    // After a left button press (the Shapes gallery's selection may follow it).
    void leftPressed();
    // The document was changed.
    void edited();
    void cursorMoved(double x, double y);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void StoreCursor(const QPointF& pos);
    void LeftDown();
    void RightDown();
    void MoveTerrain();
    void MoveRoads(bool ctrlHeld);
    void Edited();

    EditorModel& model_;
};
