/*
 * A widget that draws a square top-down map of the scene held by the referenced EditorModel and
 * turns mouse input into edits of it. Each paint and each mouse event recompute the CanvasLayout
 * from the widget size and the document's grid. Every input handler first stores the cursor in
 * scene coordinates into model_.state, then acts according to the edit mode: terrain brushing, a
 * road-drawing state machine, placing, selecting and dragging trees and buildings, and wheel
 * resizing or rotating. Changes push an undo entry before they happen and end in Edited. model_ is
 * a reference, so the model must outlive the canvas.
 */
#include "scene_canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// Outline colours: grey for objects outside the current mode, yellow inside it, red for the
// selected one.
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 100);
const QColor kGrey(200, 200, 200);
const QColor kWhite(255, 255, 255);

int Clamp255(int v) {
    return std::clamp(v, 0, 255);
}

// Outside terrain mode a cell is grey at 150 + 3h, truncated and clamped: h=10 gives 180, and
// h=-60 gives -30, clamped to 0. In terrain mode, red is 130 + 10h and green is 80 + 10h: h=5
// gives (180,130,0). Water colours cells below its level: h=-50 gives blue trunc(-50)+200 = 150.
// Snow is tested last, so it wins where both levels apply.
QColor CellColour(double h, int mode, const SceneOptions& o) {
    if (mode != kModeTerrain) {
        const int g = Clamp255(150 - static_cast<int>(-3 * h));
        return QColor(g, g, g);
    }
    QColor c(Clamp255(130 - static_cast<int>(-10 * h)), Clamp255(80 - static_cast<int>(-10 * h)),
             0);
    if (o.waterEnabled && h < o.waterLevel) {
        const double blue = std::max(0.0, std::trunc(h) + 200);
        c = QColor(32, 32, static_cast<int>(std::min(blue, 255.0)));
    }
    if (o.snowEnabled && h > o.snowLevel) c = QColor(255, 255, 255);
    return c;
}

QPen Pen(const QColor& c) {
    return QPen(c, 2);
}

// Wraps ToPixel's out-parameters into a QPoint.
QPoint PixelIn(const CanvasLayout& l, double x, double y) {
    int px = 0, py = 0;
    l.ToPixel(x, y, px, py);
    return {px, py};
}

// A click in tree or building mode: the object under it, else a new one of
// the current item there while there is room. The index, or -1.
template <class Record, std::size_t N, class Item>
int32_t SelectOrPlace(std::array<Record, N>& records, int32_t& count, int32_t hit, double x,
                      double y, Item Record::*item, uint32_t currentItem, bool& placed) {
    placed = false;
    // A hit always wins. A miss on a full array places nothing and returns -1, which is then the
    // value of hit.
    if (hit != -1 || count >= static_cast<int32_t>(N)) return hit;
    Record& r = records[static_cast<std::size_t>(count)];
    // Reset first, so no field of an earlier record in that slot survives.
    r = Record{};
    r.x = x;
    r.y = y;
    // The member pointer picks the field that takes the current item, such as TreeRecord::kind or
    // BuildingRecord::modelIndex.
    r.*item = static_cast<Item>(currentItem);
    placed = true;
    // Returns the new record's index, then grows the count.
    return count++;
}

}  // namespace

SceneCanvas::SceneCanvas(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("SceneCanvas");
    // Tracking makes moves without a pressed button also update the cursor and the brush circle.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setMinimumSize(200, 200);
}

// The map is fitted to a height kTopReserve larger than the widget, then shifted up by that
// amount.
CanvasLayout SceneCanvas::Layout() const {
    CanvasLayout l = ComputeCanvasLayout(width(), height() + kTopReserve, model_.doc.gridCount,
                                         model_.doc.terrainSize);
    l.y0 -= kTopReserve;
    return l;
}

QPoint SceneCanvas::PixelOf(double x, double y) const {
    return PixelIn(Layout(), x, y);
}

void SceneCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const CanvasLayout l = Layout();
    // The layout once per paint, not once per point drawn.
    const auto pixel = [&l](double x, double y) { return PixelIn(l, x, y); };
    const SceneDocument& doc = model_.doc;
    const SceneOptions& o = model_.options;
    const EditorState& st = model_.state;
    const int n = l.gridCount;
    const double s = l.cellSize;
    const int side = l.CanvasPixels();

    // Without the grid, each cell extends one pixel into the next, so truncating i*s leaves no
    // seam. With the grid on, cells abut exactly and the lines drawn later cover their edges.
    const double e = o.showGrid ? 0.0 : 1.0;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        const int left = l.x0 + static_cast<int>(i * s);
        const int right = l.x0 + static_cast<int>(i * s + s + e);
        for (int j = 0; j < n; ++j) {
            const int top = l.y0 + static_cast<int>(j * s);
            const int bottom = l.y0 + static_cast<int>(j * s + s + e);
            // A QRect built from two corners includes both, hence the -1 on the far corner.
            painter.fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)),
                             CellColour(doc.height(i, j), st.editMode, o));
        }
    }
    painter.setBrush(Qt::NoBrush);

    // The grid lines go over the cells, so that no cell's fill hides them: one
    // through each row and column of grid points and one closing the far edges.
    if (o.showGrid) {
        painter.setPen(QPen(kWhite, 1));
        // Each line sits one pixel before its grid position: for i=0 it lies at x0-1, just outside
        // the first cell.
        const int first = l.y0 - 1, last = l.y0 + side - 1;
        for (int i = 0; i <= n; ++i) {
            const int x = l.x0 + static_cast<int>(i * s - 1.0);
            painter.drawLine(x, first, x, last);
        }
        for (int i = 0; i <= n; ++i) {
            const int y = l.y0 + static_cast<int>(i * s - 1.0);
            painter.drawLine(l.x0 - 1, y, l.x0 + side - 1, y);
        }
    }

    // The clip keeps the circle inside the map square. save/restore stops the clip from cutting
    // the roads and objects drawn after it. The radius is 5*brushRadius*ppm pixels.
    if (st.editMode == kModeTerrain) {
        painter.save();
        painter.setClipRect(QRect(l.x0, l.y0, side, side));
        painter.setPen(Pen(kRed));
        const QPoint c = pixel(st.cursorX, st.cursorY);
        const double r = 5 * o.brushRadius * l.ppm;
        painter.drawEllipse(QPointF(c), r, r);
        painter.restore();
    }

    for (int r = 0; r < kMaxRoads; ++r) {
        // Drawing reads at most kMaxRoadPoints points of a road, and empty roads are skipped.
        const int count = std::clamp(doc.roadPointCounts[r], 0, kMaxRoadPoints);
        if (count == 0) continue;
        QColor c = kGrey;
        if (st.editMode == kModeRoads) c = r == st.selection ? kRed : kYellow;
        painter.setPen(Pen(c));
        QPolygon line;
        line.reserve(count);
        for (int k = 0; k < count; ++k) line << pixel(doc.roads[r][k].x, doc.roads[r][k].y);
        painter.drawPolyline(line);
    }

    const double treeRadius = 3 * l.ppm;
    for (int t = 0; t < std::clamp(doc.treeCount, 0, kMaxTrees); ++t) {
        QColor c = kGrey;
        if (st.editMode == kModeTrees) c = t == st.selection ? kRed : kYellow;
        painter.setPen(Pen(c));
        painter.setBrush(QColor(40, 110, 40));
        painter.drawEllipse(QPointF(pixel(doc.trees[t].x, doc.trees[t].y)), treeRadius, treeRadius);
    }
    painter.setBrush(Qt::NoBrush);

    // The corners are the offsets (a,-bb), (-a,-bb), (-a,bb) and (a,bb), rotated by the building's
    // rotation and with y flipped for the screen. At rotation 0 they are (cx+a,cy+bb),
    // (cx-a,cy+bb), (cx-a,cy-bb) and (cx+a,cy-bb). The two 10-pixel lines drawn next form a cross
    // that turns with the building.
    for (int b = 0; b < std::clamp(doc.buildingCount, 0, kMaxBuildings); ++b) {
        const BuildingRecord& building = doc.buildings[b];
        const LibraryEntry& entry = model_.BuildingEntry(building.modelIndex);
        const double a = entry.size[0], bb = entry.size[1];
        const double sn = std::sin(building.rotation), cs = std::cos(building.rotation);
        const QPoint centre = pixel(building.x, building.y);
        const int cx = centre.x(), cy = centre.y();
        // Truncates toward zero, as each offset is added to the integer centre.
        auto t = [](double v) { return static_cast<int>(v); };
        const QPoint p1(cx + t(cs * a + sn * bb), cy - t(sn * a - cs * bb));
        const QPoint p2(cx - t(cs * a - sn * bb), cy + t(cs * bb + sn * a));
        const QPoint p3(cx - t(cs * a + sn * bb), cy + t(sn * a - cs * bb));
        const QPoint p4(cx + t(cs * a - sn * bb), cy - t(cs * bb + sn * a));
        QColor c = kGrey;
        if (st.editMode == kModeBuildings) c = b == st.selection ? kRed : kYellow;
        painter.setPen(Pen(c));
        painter.drawPolyline(QPolygon({p1, p2, p3, p4, p1}));
        painter.drawLine(cx - t(5 * sn), cy - t(5 * cs), cx + t(5 * sn), cy + t(5 * cs));
        painter.drawLine(cx + t(5 * cs), cy - t(5 * sn), cx - t(5 * cs), cy + t(5 * sn));
    }
}

// Writes the scene coordinates straight into the model's state before any handler reads them, then
// reports them through cursorMoved.
void SceneCanvas::StoreCursor(const QPointF& pos) {
    Layout().ToScene(pos.x(), pos.y(), model_.state.cursorX, model_.state.cursorY);
    emit cursorMoved(model_.state.cursorX, model_.state.cursorY);
}

// Every change path ends here. It does not repaint, so callers call update() themselves.
void SceneCanvas::Edited() {
    model_.modified = true;
    emit edited();
}

// The cursor is stored first, so LeftDown and RightDown read the press point.
void SceneCanvas::mousePressEvent(QMouseEvent* event) {
    StoreCursor(event->position());
    switch (event->button()) {
        case Qt::LeftButton:
            LeftDown();
            break;
        case Qt::RightButton:
            RightDown();
            break;
        case Qt::MiddleButton:
            model_.state.middleButton = true;
            // One undo entry per middle press covers the brush passes that MoveTerrain applies
            // while the button is held.
            if (model_.state.editMode == kModeTerrain) model_.PushUndo();
            break;
        default:
            break;
    }
}

// One undo entry per press. Drags that follow add no entries, so a whole stroke undoes as one
// step.
void SceneCanvas::LeftDown() {
    EditorState& st = model_.state;
    SceneDocument& doc = model_.doc;
    const double x = st.cursorX, y = st.cursorY;
    st.leftButton = true;
    switch (st.editMode) {
        case kModeTerrain:
            model_.PushUndo();
            ApplyTerrainBrush(doc, x, y, model_.options.brushRadius, model_.options.brushStrength,
                              false);
            Edited();
            break;
        case kModeRoads: {
            // A drawing whose road is no longer selected (the mode was changed
            // meanwhile) starts afresh.
            if (st.roadDrawState != kRoadIdle && !SelectedRoadValid(doc, st)) {
                st.roadDrawState = kRoadIdle;
            }
            if (st.roadDrawState == kRoadIdle) {
                // Idle: a click off any road starts a new road with one point in the slot at
                // roadCount; roadCount itself is not changed here. A click on a road selects it,
                // drops its last point (never below zero) and resumes drawing.
                const int hit = HitTest(doc, x, y, kModeRoads, kHitDistance);
                if (hit == -1 && doc.roadCount < kMaxRoads) {
                    model_.PushUndo();
                    st.selection = doc.roadCount;
                    RoadPoint& first = doc.roads[st.selection][0];
                    first = RoadPoint{};
                    first.x = x;
                    first.y = y;
                    first.styleIndex = st.currentItem;
                    doc.roadPointCounts[st.selection] = 1;
                    st.roadDrawState = kRoadDrawing;
                } else if (hit != -1) {
                    model_.PushUndo();
                    st.selection = hit;
                    if (doc.roadPointCounts[hit] > 0) --doc.roadPointCounts[hit];
                    st.roadDrawState = kRoadDrawing;
                    Edited();
                }
            } else {
                int& count = doc.roadPointCounts[st.selection];
                if (count < kMaxRoadPoints) {
                    RoadPoint& p = doc.roads[st.selection][count++];
                    p = RoadPoint{};
                    p.x = x;
                    p.y = y;
                    p.styleIndex = st.currentItem;
                }
                st.roadDrawState = kRoadDrawing;
            }
            break;
        }
        case kModeTrees:
        case kModeBuildings: {
            // Undo is pushed before knowing whether anything will change, so a click that only
            // selects still adds an undo entry. The selection becomes the hit, the new index, or
            // -1 after a miss on a full array.
            const int32_t hit = HitTest(doc, x, y, st.editMode, kHitDistance);
            model_.PushUndo();  // also covers a drag of the object hit
            bool placed = false;
            st.selection = st.editMode == kModeTrees
                               ? SelectOrPlace(doc.trees, doc.treeCount, hit, x, y,
                                               &TreeRecord::kind, st.currentItem, placed)
                               : SelectOrPlace(doc.buildings, doc.buildingCount, hit, x, y,
                                               &BuildingRecord::modelIndex, st.currentItem, placed);
            if (placed) Edited();
            break;
        }
        default:
            break;
    }
    // Emitted for every left press, in any mode.
    emit leftPressed();
    update();
}

void SceneCanvas::RightDown() {
    EditorState& st = model_.state;
    st.rightButton = true;
    // While a road is being drawn, the undo from the press that started it already covers
    // finishing it, so a fresh entry is pushed only when the state is idle.
    if (st.editMode == kModeRoads && SelectedRoadValid(model_.doc, st)) {
        if (st.roadDrawState == kRoadIdle) model_.PushUndo();
        FinishRoad(model_.doc, st, st.selection);
        Edited();
    } else if (st.editMode == kModeTerrain) {
        model_.PushUndo();
        ApplyTerrainBrush(model_.doc, st.cursorX, st.cursorY, model_.options.brushRadius,
                          -model_.options.brushStrength, false);
        Edited();
    }
    update();
}

void SceneCanvas::mouseReleaseEvent(QMouseEvent* event) {
    StoreCursor(event->position());
    EditorState& st = model_.state;
    switch (event->button()) {
        case Qt::LeftButton:
            st.leftButton = false;
            // After a drawing press, releasing switches to rubber band: the road's last point then
            // follows the cursor until the next click appends a point, and the cycle repeats.
            if (st.editMode == kModeRoads && SelectedRoadValid(model_.doc, st) &&
                st.roadDrawState != kRoadIdle) {
                st.roadDrawState = kRoadRubberBand;
            }
            break;
        case Qt::RightButton:
            st.rightButton = false;
            break;
        case Qt::MiddleButton:
            st.middleButton = false;
            break;
        default:
            break;
    }
}

// Tree and building drags move the selected object only while the left button is held. Their undo
// entry was pushed on the press.
void SceneCanvas::mouseMoveEvent(QMouseEvent* event) {
    StoreCursor(event->position());
    EditorState& st = model_.state;
    SceneDocument& doc = model_.doc;
    switch (st.editMode) {
        case kModeTerrain:
            MoveTerrain();
            break;
        case kModeRoads:
            MoveRoads(event->modifiers() & Qt::ControlModifier);
            break;
        case kModeTrees:
            if (st.leftButton && st.selection >= 0 && st.selection < doc.treeCount) {
                doc.trees[st.selection].x = st.cursorX;
                doc.trees[st.selection].y = st.cursorY;
                Edited();
            }
            break;
        case kModeBuildings:
            if (st.leftButton && st.selection >= 0 && st.selection < doc.buildingCount) {
                doc.buildings[st.selection].x = st.cursorX;
                doc.buildings[st.selection].y = st.cursorY;
                Edited();
            }
            break;
        default:
            break;
    }
    update();
}

void SceneCanvas::MoveTerrain() {
    EditorState& st = model_.state;
    const double r = model_.options.brushRadius;
    // The change per move scales with strength and radius: strength 2 with radius 4 gives 2.0 per
    // event. Buttons held together each apply their pass in turn.
    const double amount = 0.25 * model_.options.brushStrength * r;
    bool changed = false;
    if (st.leftButton) {
        ApplyTerrainBrush(model_.doc, st.cursorX, st.cursorY, r, amount, false);
        changed = true;
    }
    if (st.rightButton) {
        ApplyTerrainBrush(model_.doc, st.cursorX, st.cursorY, r, -amount, false);
        changed = true;
    }
    if (st.middleButton) {
        ApplyTerrainBrush(model_.doc, st.cursorX, st.cursorY, r, 0.0, true);
        changed = true;
    }
    if (changed) Edited();
}

void SceneCanvas::MoveRoads(bool ctrlHeld) {
    EditorState& st = model_.state;
    SceneDocument& doc = model_.doc;
    double x = st.cursorX, y = st.cursorY;
    // Grid snapping rounds to the nearest grid point: with terrainSize 100 and gridCount 20 a cell
    // is 5, so 12.4 snaps to 10 and 12.6 to 15. max(...,1) keeps a zero grid count from dividing
    // by zero.
    if (model_.options.showGrid) {
        const double cell = doc.terrainSize / std::max(doc.gridCount, 1);
        x = std::floor(x / cell + 0.5) * cell;
        y = std::floor(y / cell + 0.5) * cell;
    }
    if (!SelectedRoadValid(doc, st)) return;
    int& count = doc.roadPointCounts[st.selection];
    std::vector<RoadPoint>& road = doc.roads[st.selection];
    switch (st.roadDrawState) {
        // Freehand: while the button is held, a point is appended each time the cursor is at least
        // 4 scene units from the last point, up to kMaxRoadPoints.
        case kRoadDrawing:
            if (count > 0 && count < kMaxRoadPoints &&
                std::hypot(x - road[count - 1].x, y - road[count - 1].y) >= 4.0) {
                RoadPoint& p = road[count++];
                p = RoadPoint{};
                p.x = x;
                p.y = y;
                p.styleIndex = st.currentItem;
                Edited();
            }
            break;
        // The last point tracks the cursor. With Ctrl held, a successful arc computation from the
        // current count switches to arc mode.
        case kRoadRubberBand:
            if (count > 0) {
                road[count - 1].x = x;
                road[count - 1].y = y;
                road[count - 1].styleIndex = st.currentItem;
                Edited();
            }
            if (ctrlHeld && ComputeArc(doc, st, count, x, y, true)) st.roadDrawState = kRoadArc;
            break;
        case kRoadArc:
            // The arc is recomputed from the points before it (count - arcPointCount). While Ctrl
            // is held it stays in arc mode even when the computation fails; once Ctrl is released,
            // a failure drops back to rubber band.
            if (!ComputeArc(doc, st, count - st.arcPointCount, x, y, ctrlHeld) && !ctrlHeld) {
                st.roadDrawState = kRoadRubberBand;
            }
            Edited();
            break;
        default:
            break;
    }
}

void SceneCanvas::wheelEvent(QWheelEvent* event) {
    StoreCursor(event->position());
    EditorState& st = model_.state;
    // A standard wheel notch is 120. In terrain mode that scales the radius by 1.12 up or 0.88
    // down. For a building it adds 0.24 to the rotation, and each wheel event is its own undo
    // step.
    const int delta = event->angleDelta().y();
    if (st.editMode == kModeTerrain) {
        const double factor = delta * 0.001 + 1.0;
        // A fast turn towards the user must not make the brush vanish or turn inside out.
        if (factor > 0) model_.options.brushRadius *= factor;
    } else if (st.editMode == kModeBuildings && st.selection >= 0 &&
               st.selection < model_.doc.buildingCount) {
        model_.PushUndo();
        model_.doc.buildings[st.selection].rotation += delta * 0.002;
        Edited();
    }
    update();
}

// Does nothing outside road mode or without a valid selected road. Otherwise the smoothing is one
// undo step.
void SceneCanvas::SmoothSelectedRoad() {
    if (model_.state.editMode != kModeRoads || !SelectedRoadValid(model_.doc, model_.state)) return;
    model_.PushUndo();
    SmoothRoad(model_.doc, model_.state.selection);
    Edited();
    update();
}
