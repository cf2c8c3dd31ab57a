// The editor window driven as a user drives it: synthesized mouse and key
// events on the canvas, commands of the bar, the dialogs, real files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "editor_dialogs.h"
#include "plavik_settings.h"
#include "plavik_window.h"
#include "ribbon_bar.h"
#include "scene_canvas.h"
#include "view/key_list_dialog.h"

namespace {

class EditorWindowTest : public ::testing::Test {
  protected:
    // Creates the QApplication the tests share, and only if none exists yet. argc and argv are
    // static because QApplication keeps using them for as long as it lives. Test mode points
    // QStandardPaths at test locations.
    static void SetUpTestSuite() {
        if (!qApp) {
            static int argc = 1;
            static char name[] = "plavik7_editor_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        QStandardPaths::setTestModeEnabled(true);
    }

    // Each test gets its own temporary settings store, for both the INI and the native format. The
    // store is cleared and seeded with the test library folder and zero Welcome and Tipofday
    // values, all before the window is built and reads them.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        {
            QSettings settings("Norvane", "Plavik");
            settings.clear();
            settings.setValue("Lib", QString(ZAVO_TEST_DATA_DIR) + "/library/");
            settings.setValue("Welcome", 0);
            settings.setValue("Tipofday", 0);
        }
        // The window is created only after the settings scope above has closed.
        window_ = std::make_unique<PlavikWindow>();
        // Messages are collected instead of shown, and the save question returns answer_ (Cancel
        // unless a test changes it), so no modal box stops the test.
        window_->showMessage = [this](const QString& text, const QString&) { messages_ << text; };
        window_->askToSave = [this] { return answer_; };
        window_->resize(900, 900);
        window_->show();
        // Waiting until the window is exposed gives the canvas its real size, which Layout and
        // PixelOf depend on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    void TearDown() override {
        // Clears the modified flag so the window is destroyed with no unsaved scene left to
        // handle.
        window_->Model().modified = false;
        window_.reset();
    }

    EditorModel& M() { return window_->Model(); }
    SceneCanvas* C() { return window_->Canvas(); }

    // Converts scene metres to a canvas pixel using the canvas's current layout. Rounding to whole
    // pixels lands events slightly off the intended point, so tests that need exact values read
    // cursorX and cursorY back from the model.
    QPoint Px(double x, double y) { return C()->PixelOf(x, y); }

    void Send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // sendEvent delivers the event straight away, so a test can check the model on the very
        // next line.
        QMouseEvent event(type, QPointF(pos), C()->mapToGlobal(QPointF(pos)), button, buttons,
                          mods);
        QApplication::sendEvent(C(), &event);
    }
    void Press(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        // On a press, the button that changed and the buttons held are the same.
        Send(QEvent::MouseButtonPress, p, b, b);
    }
    void Release(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        // After the release no button is held.
        Send(QEvent::MouseButtonRelease, p, b, Qt::NoButton);
    }
    void Move(QPoint p, Qt::MouseButtons held = Qt::NoButton,
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // A move has no changed button. held turns it into a drag, and mods carries Ctrl.
        Send(QEvent::MouseMove, p, Qt::NoButton, held, mods);
    }
    void Wheel(QPoint p, int delta) {
        // delta becomes the y of angleDelta; 120 is one wheel step.
        QWheelEvent event(QPointF(p), C()->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(C(), &event);
    }
    // Drags with the left button from (x0, y) to (x1, y) in steps of one metre.
    void DragAlongX(double x0, double x1, double y) {
        Press(Px(x0, y));
        // For x0 = -40 and x1 = 0 this sends 40 moves, at -39, -38, … 0, then releases at 0.
        for (double x = x0 + 1; x <= x1; x += 1) Move(Px(x, y), Qt::LeftButton);
        Release(Px(x1, y));
    }
    // Fires the bar's action for that symbol, as a click on its button would.
    void Trigger(const char* symbol) { window_->Ribbon()->Command(symbol)->trigger(); }
    std::string Path(const char* name) { return (dir_.path() + "/" + name).toStdString(); }
    void Choose(std::string path, int filter) {
        // Replaces the file dialog: every later dialog returns this path and filter index until a
        // test replaces it again.
        window_->chooseFile = [path, filter](FileDialogKind) {
            return std::optional<FileChoice>(FileChoice{path, filter});
        };
    }

    QTemporaryDir dir_;
    std::unique_ptr<PlavikWindow> window_;
    QStringList messages_;
    QMessageBox::StandardButton answer_ = QMessageBox::Cancel;
};

TEST_F(EditorWindowTest, StartsWithTheTitleTheLibraryAndTheTerrainMode) {
    EXPECT_EQ(window_->windowTitle(), "plavik7");
    EXPECT_EQ(M().doc.gridCount, 50);
    EXPECT_EQ(M().state.editMode, kModeTerrain);
    // The Shapes gallery lists the background sets with their thumbnails.
    EXPECT_GT(window_->Ribbon()->ShapesGallery()->count(), 0);
    // The shapes gallery has entries in Terrain mode and none in Sounds mode, where a click leaves
    // the scene unmodified.
    window_->ChooseEditMode(kModeSounds);
    EXPECT_EQ(window_->Ribbon()->ShapesGallery()->count(), 0);
    Press(Px(0, 0));
    Release(Px(0, 0));
    EXPECT_FALSE(M().modified);
}

TEST_F(EditorWindowTest, DraggedRoadIsFinishedByARightClickAndSmoothed) {
    window_->ChooseEditMode(kModeRoads);
    // The road is drawn in slot 0 but is not counted in roadCount while it is being drawn.
    DragAlongX(-40, 0, 10);
    EXPECT_EQ(M().state.roadDrawState, kRoadRubberBand);
    EXPECT_EQ(M().state.selection, 0);
    // One point every 4 m of the drag, plus the rubber band following the mouse.
    EXPECT_GE(M().doc.roadPointCounts[0], 8);
    const int drawn = M().doc.roadPointCounts[0];
    Move(Px(0, 10));  // the last point follows the mouse
    EXPECT_EQ(M().doc.roadPointCounts[0], drawn);
    EXPECT_NEAR(M().doc.roads[0][drawn - 1].x, 0, 0.5);
    // The right click ends the road. The finished road has 9 to 11 points on y 10, with its ends
    // within 1.5 m of -40 and 0.
    Press(Px(0, 10), Qt::RightButton);
    Release(Px(0, 10), Qt::RightButton);
    EXPECT_EQ(M().doc.roadCount, 1);
    EXPECT_EQ(M().state.roadDrawState, kRoadIdle);
    const int n = M().doc.roadPointCounts[0];
    EXPECT_GE(n, 9);
    EXPECT_LE(n, 11);
    const auto& road = M().doc.roads[0];
    EXPECT_NEAR(road[0].x, -40, 1.5);
    EXPECT_NEAR(road[n - 1].x, 0, 1.5);
    for (int k = 0; k < n; ++k) EXPECT_NEAR(road[k].y, 10, 0.5);
    EXPECT_TRUE(M().modified);

    // A click and release without moving, then a right click: no road.
    Press(Px(40, 40));
    Release(Px(40, 40));
    // Only the right press is sent. Slot 1 stays empty and roadCount stays at 1.
    Press(Px(40, 40), Qt::RightButton);
    EXPECT_EQ(M().doc.roadCount, 1);
    EXPECT_EQ(M().doc.roadPointCounts[1], 0);
}

TEST_F(EditorWindowTest, CtrlDrawsAnArcTangentToTheLastSegment) {
    window_->ChooseEditMode(kModeRoads);
    DragAlongX(-40, -20, 0);
    Move(Px(-10, 0));  // rubber band
    // base includes the rubber band point left at x -10.
    const int base = M().doc.roadPointCounts[0];
    // A move with Ctrl held and no button switches to the arc, and arcPointCount points are added
    // after the existing ones.
    Move(Px(0, 20), Qt::NoButton, Qt::ControlModifier);
    ASSERT_EQ(M().state.roadDrawState, kRoadArc);
    const int n = M().state.arcPointCount;
    EXPECT_EQ(M().doc.roadPointCounts[0], base + n);
    const auto& road = M().doc.roads[0];
    const RoadPoint p1 = road[base - 2];
    EXPECT_NEAR(road[base - 1].x, p1.x, 1e-6);  // the arc starts at the last fixed point
    EXPECT_NEAR(road[base - 1 + n].x, M().state.cursorX, 1e-3);  // and ends at the mouse
    EXPECT_NEAR(road[base - 1 + n].y, M().state.cursorY, 1e-3);
    // Equal chords: the points lie on one circle.
    const double chord =
        std::hypot(road[base].x - road[base - 1].x, road[base].y - road[base - 1].y);
    for (int q = 1; q < n; ++q) {
        EXPECT_NEAR(std::hypot(road[base + q].x - road[base + q - 1].x,
                               road[base + q].y - road[base + q - 1].y),
                    chord, 1e-6);
    }
    // Tangent: the first chord leaves P1 heading almost along the road (+x, y downwards).
    EXPECT_GT(road[base].x - p1.x, 0);

    // Without Ctrl the arc goes and the rubber band comes back.
    Move(Px(0, 20));
    // Releasing Ctrl removes the arc points and brings the count back to base.
    EXPECT_EQ(M().state.roadDrawState, kRoadRubberBand);
    EXPECT_EQ(M().doc.roadPointCounts[0], base);

    // A left click while the arc is shown keeps it.
    Move(Px(0, 20), Qt::NoButton, Qt::ControlModifier);
    const int withArc = M().doc.roadPointCounts[0];
    // The press fixes the arc and adds one new point that starts the next piece.
    Press(Px(0, 20));
    EXPECT_EQ(M().state.roadDrawState, kRoadDrawing);
    EXPECT_EQ(M().doc.roadPointCounts[0], withArc + 1);
}

TEST_F(EditorWindowTest, TreesArePlacedSelectedDraggedAndDeleted) {
    window_->ChooseEditMode(kModeTrees);
    // Shape 2 becomes the kind of every tree placed after this.
    window_->ChooseShape(2);
    Press(Px(10, 10));
    Release(Px(10, 10));
    Press(Px(-30, 20));
    Release(Px(-30, 20));
    ASSERT_EQ(M().doc.treeCount, 2);
    EXPECT_EQ(M().doc.trees[0].kind, 2u);
    // A click on the first tree selects it; dragging moves it.
    Press(Px(11, 10));
    EXPECT_EQ(M().state.selection, 0);
    EXPECT_EQ(M().doc.treeCount, 2);
    Move(Px(50, 50), Qt::LeftButton);
    Release(Px(50, 50));
    EXPECT_NEAR(M().doc.trees[0].x, 50, 0.5);
    EXPECT_NEAR(M().doc.trees[0].y, 50, 0.5);
    // The remaining tree moves down to index 0.
    Trigger("IDM_DELETE");
    ASSERT_EQ(M().doc.treeCount, 1);
    EXPECT_NEAR(M().doc.trees[0].x, -30, 0.5);
    // Undo brings the tree back where it was dragged to.
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(M().doc.treeCount, 2);
    EXPECT_NEAR(M().doc.trees[0].x, 50, 0.5);
}

TEST_F(EditorWindowTest, BuildingsRotateWithTheWheelAndTakeTheChosenModel) {
    window_->ChooseEditMode(kModeBuildings);
    Press(Px(0, 0));
    Release(Px(0, 0));
    ASSERT_EQ(M().doc.buildingCount, 1);
    ASSERT_EQ(M().state.selection, 0);
    // One wheel step turns the selected building by 0.24.
    Wheel(Px(0, 0), 120);
    EXPECT_NEAR(M().doc.buildings[0].rotation, 0.24, 1e-9);
    // Choosing a shape while a building is selected changes that building's model.
    window_->ChooseShape(1);
    EXPECT_EQ(M().doc.buildings[0].modelIndex, 1u);
    Press(Px(1, 1));
    Move(Px(-20, 30), Qt::LeftButton);
    Release(Px(-20, 30));
    EXPECT_NEAR(M().doc.buildings[0].x, -20, 0.5);
    Trigger("IDM_DELETE");
    EXPECT_EQ(M().doc.buildingCount, 0);
    Trigger("IDM_DELETE");  // nothing selected any more: nothing happens
    EXPECT_EQ(M().doc.buildingCount, 0);
}

TEST_F(EditorWindowTest, TerrainBrushAtAClickAndAlongADrag) {
    // Terrain is the starting mode, so this press raises the ground.
    Press(Px(0, 0));
    const double x = M().state.cursorX, y = M().state.cursorY;
    // Grid point (25, 25) sits at the scene centre.
    const double q = (x * x + y * y) * (0.01 / 3.0);
    // q is the squared distance of the cursor from the centre, scaled by 0.01/3. At the exact
    // centre q = 0 and the click raises the ground by 5 / 2 = 2.5.
    EXPECT_NEAR(M().doc.height(25, 25), 5.0 / (std::exp(q) + 1), 1e-9);
    const double afterClick = M().doc.height(25, 25);
    Move(Px(0, 0), Qt::LeftButton);
    const double x2 = M().state.cursorX, y2 = M().state.cursorY;
    const double q2 = (x2 * x2 + y2 * y2) * (0.01 / 3.0);
    // A move with the button held adds 0.25 · 5 · 3 = 3.75 times the same curve. At q = 0 that
    // adds 1.875.
    EXPECT_NEAR(M().doc.height(25, 25) - afterClick, 0.25 * 5.0 * 3.0 / (std::exp(q2) + 1), 1e-9);
    Release(Px(0, 0));
    // The right button lowers.
    Press(Px(0, 0), Qt::RightButton);
    Release(Px(0, 0), Qt::RightButton);
    // 1.875 is the most the drag step could have added, so lowering must leave the height below
    // that bound.
    EXPECT_LT(M().doc.height(25, 25), afterClick + 1.875);
    // The wheel widens the brush.
    Wheel(Px(0, 0), 240);
    // Two wheel steps widen the brush from 3 to 3 × 1.24 = 3.72.
    EXPECT_NEAR(M().options.brushRadius, 3.0 * 1.24, 1e-9);
    Wheel(Px(0, 0), -1200);  // would turn the brush inside out: ignored
    EXPECT_NEAR(M().options.brushRadius, 3.0 * 1.24, 1e-9);
    // Undo takes back the last stroke, then the click.
    window_->UndoCommand();
    EXPECT_NEAR(M().doc.height(25, 25), afterClick + 0.25 * 5.0 * 3.0 / (std::exp(q2) + 1), 1e-9);
    // The second undo goes all the way back to 0, so the left press and its drag were one undo
    // step, and the first undo took back the right-button stroke.
    window_->UndoCommand();
    EXPECT_EQ(M().doc.height(25, 25), 0.0);
}

TEST_F(EditorWindowTest, SaveReloadAndTheRecentFileOrder) {
    window_->ChooseEditMode(kModeTrees);
    Press(Px(10, 10));
    Release(Px(10, 10));
    // Filter 1 with a name that has no extension saves the scene as first.pvk.
    Choose(Path("first"), 1);
    ASSERT_TRUE(window_->SaveCommand());  // no file yet: the dialog, ".pvk" appended
    EXPECT_TRUE(std::filesystem::exists(Path("first.pvk")));
    EXPECT_EQ(window_->windowTitle(), "plavik7 - first.pvk");
    EXPECT_FALSE(M().modified);

    Choose(Path("second.pvk"), 1);
    Trigger("IDM_SAVEASPVK");
    // Saving under a new name puts that name at the front of the recent list.
    EXPECT_EQ(M().recentFiles[0], Path("second.pvk"));
    EXPECT_EQ(M().recentFiles[1], Path("first.pvk"));

    window_->NewSceneCommand();
    EXPECT_EQ(M().doc.treeCount, 0);
    Choose(Path("first.pvk"), 1);
    Trigger("IDM_OPEN");
    EXPECT_EQ(M().doc.treeCount, 1);
    EXPECT_NEAR(M().doc.trees[0].x, 10, 0.5);
    EXPECT_EQ(M().recentFiles[0], Path("first.pvk"));
    EXPECT_EQ(M().recentFiles[1], Path("second.pvk"));
    // The recent menu holds only the two filled entries. Each is labelled by its file name and
    // carries the full path as its data.
    const auto actions = window_->Ribbon()->RecentMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "first.pvk");
    EXPECT_EQ(actions[1]->data().toString().toStdString(), Path("second.pvk"));
    // Triggering an entry opens that file.
    actions[1]->trigger();
    EXPECT_EQ(window_->windowTitle(), "plavik7 - second.pvk");

    // A file that cannot be read leaves scene, path and title alone.
    std::ofstream(Path("broken.pvk")) << "xx";
    Choose(Path("broken.pvk"), 1);
    Trigger("IDM_OPEN");
    // The failed open is reported in exactly one message.
    EXPECT_EQ(messages_.size(), 1);
    EXPECT_EQ(window_->windowTitle(), "plavik7 - second.pvk");
    EXPECT_EQ(M().currentPath, Path("second.pvk"));

    // The recent files and the grid are stored at exit.
    window_->close();
    QSettings settings("Norvane", "Plavik");
    EXPECT_EQ(settings.value("MRU/mru0").toString().toStdString(), Path("second.pvk"));
    EXPECT_EQ(settings.value("MRU/mru1").toString().toStdString(), Path("first.pvk"));
    EXPECT_EQ(settings.value("MRU/mru2").toString(), "");
    EXPECT_EQ(settings.value("Grid").toInt(), 50);
}

TEST_F(EditorWindowTest, SaveDialogFilterDecidesBetweenWorldAndScene) {
    window_->ChooseEditMode(kModeTrees);
    Press(Px(0, 0));
    Release(Px(0, 0));
    // Three-entry filter, VRML entry: a world beside the chosen name; the scene stays unsaved.
    Choose(Path("scene.pvk"), 2);
    Trigger("IDM_SAVEAS");
    EXPECT_TRUE(std::filesystem::exists(Path("scene.wrl")));
    EXPECT_FALSE(std::filesystem::exists(Path("scene.pvk")));
    // The title still shows the starred default name, because the scene itself was not saved.
    EXPECT_EQ(window_->windowTitle(), "plavik7 - *NewScene.pvk");
    EXPECT_TRUE(M().currentPath.empty());
    EXPECT_TRUE(M().modified);
    // Save As VRML always writes a world.
    Choose(Path("w"), 1);
    Trigger("IDM_EXPORT");
    EXPECT_TRUE(std::filesystem::exists(Path("w.wrl")));
    // Save As PVK with "All Files": the name as typed.
    Choose(Path("plain"), 2);
    Trigger("IDM_SAVEASPVK");
    EXPECT_TRUE(std::filesystem::exists(Path("plain")));
    EXPECT_EQ(M().currentPath, Path("plain"));
    // A cancelled dialog changes nothing.
    window_->chooseFile = [](FileDialogKind) { return std::optional<FileChoice>(); };
    Trigger("IDM_SAVEAS");
    EXPECT_EQ(M().currentPath, Path("plain"));
}

TEST_F(EditorWindowTest, ModifiedSceneIsNotGivenUpWithoutAsking) {
    Press(Px(0, 0));
    Release(Px(0, 0));
    ASSERT_TRUE(M().modified);
    // With Cancel, New keeps the raised terrain and the close is refused.
    answer_ = QMessageBox::Cancel;
    window_->NewSceneCommand();
    EXPECT_NE(M().doc.height(25, 25), 0.0);
    EXPECT_FALSE(window_->close());
    EXPECT_TRUE(window_->isVisible());

    // With Save, the scene is written to kept.pvk through the file dialog hook before New clears
    // it.
    answer_ = QMessageBox::Save;
    Choose(Path("kept"), 1);
    window_->NewSceneCommand();
    EXPECT_TRUE(std::filesystem::exists(Path("kept.pvk")));
    EXPECT_EQ(M().doc.height(25, 25), 0.0);

    Press(Px(0, 0));
    // With Discard, New drops the change without writing anything.
    answer_ = QMessageBox::Discard;
    window_->NewSceneCommand();
    EXPECT_EQ(M().doc.height(25, 25), 0.0);
}

TEST_F(EditorWindowTest, SettingsFoldersAndPropertiesDialogs) {
    SettingsDialog settings(M(), window_.get());
    // Edits reach the model as they are typed, without accepting the dialog.
    auto* grid = settings.findChild<QLineEdit*>("GridDensity");
    grid->clear();
    QTest::keyClicks(grid, "100");
    EXPECT_EQ(M().doc.gridCount, 100);
    grid->clear();
    QTest::keyClicks(grid, "500");
    // 500 is clamped to 300.
    EXPECT_EQ(M().doc.gridCount, 300);
    auto* radius = settings.findChild<QLineEdit*>("Radius");
    radius->setText("-2");
    // A negative radius is not taken, so 3 stays.
    EXPECT_EQ(M().options.brushRadius, 3.0);
    settings.findChild<QLineEdit*>("SnowLevel")->setText("high");
    // A non-numeric snow level leaves the value at 0.
    EXPECT_EQ(M().options.snowLevel, 0.0);
    settings.findChild<QCheckBox*>("FollowTerrain")->click();
    EXPECT_TRUE(M().options.followTerrain);
    auto* size = settings.findChild<QLineEdit*>("TerrainSize");
    size->setText("400");
    EXPECT_EQ(M().doc.terrainSize, 400.0);
    // Once a tree exists, a new terrain size is refused and 400 stays.
    M().doc.treeCount = 1;
    size->setText("300");
    EXPECT_EQ(M().doc.terrainSize, 400.0);

    FoldersDialog folders(M(), window_.get());
    folders.findChild<QLineEdit*>("RepositoryFolder")->setText("C:\\data\\lib");
    // Accepting stores the folder in the same form as NormaliseFolder gives.
    folders.accept();
    EXPECT_EQ(M().libraryFolder, "C:/data/lib/");

    M().info.author = "Ann";
    PropertiesDialog properties(M(), window_.get());
    // The dialog opens with the model's info. Accepting writes the title both to info and to
    // Sources().info.
    EXPECT_EQ(properties.findChild<QLineEdit*>("Author")->text(), "Ann");
    properties.findChild<QLineEdit*>("Title")->setText("Test track");
    properties.accept();
    EXPECT_EQ(M().info.title, "Test track");
    EXPECT_EQ(M().Sources().info.title, "Test track");
}

TEST_F(EditorWindowTest, ModeGalleryClearsTheSelectionAndSmoothKeyWorksOnRoads) {
    window_->ChooseEditMode(kModeRoads);
    DragAlongX(-40, 0, 0);
    Press(Px(0, 0), Qt::RightButton);
    Release(Px(0, 0), Qt::RightButton);
    ASSERT_EQ(M().state.selection, 0);
    const double before = M().doc.roads[0][0].x;
    // The canvas takes key focus, and the S key then smooths the selected road 0, which moves its
    // first point.
    C()->setFocus();
    QTest::keyClick(window_.get(), Qt::Key_S);
    EXPECT_NE(M().doc.roads[0][0].x, before);
    QListWidget* styles = window_->Ribbon()->StyleGallery();
    // A click on the trees entry of the mode gallery changes the mode, clears the selection and
    // resets currentItem to 0.
    QTest::mouseClick(styles->viewport(), Qt::LeftButton, {},
                      styles->visualItemRect(styles->item(kModeTrees)).center());
    EXPECT_EQ(M().state.editMode, kModeTrees);
    EXPECT_EQ(M().state.selection, -1);
    EXPECT_EQ(M().state.currentItem, 0u);
}

TEST_F(EditorWindowTest, ShowGridDrawsEveryLineOverTheCells) {
    window_->ChooseEditMode(kModeTrees);  // grey cells, no brush circle
    window_->Ribbon()->Command("IDM_SHOWGRID")->setChecked(true);
    ASSERT_TRUE(M().options.showGrid);
    const QColor white(255, 255, 255), cell(150, 150, 150);
    // Two grid counts, so the line positions are checked at two cell sizes. Each needs cells of at
    // least 3 px.
    for (int n : {50, 120}) {
        SCOPED_TRACE(n);
        M().doc.gridCount = n;
        const CanvasLayout l = C()->Layout();
        ASSERT_GE(l.cellSize, 3.0);
        const QImage image = C()->grab().toImage();
        // The sample row and column run through the middle of cell 7, away from every line.
        const int middle = l.y0 + static_cast<int>(7 * l.cellSize + l.cellSize / 2);
        const int centre = l.x0 + static_cast<int>(7 * l.cellSize + l.cellSize / 2);
        int whiteColumns = 0, whiteRows = 0;
        for (int i = 0; i <= n; ++i) {
            const int at = static_cast<int>(i * l.cellSize - 1.0);
            EXPECT_EQ(image.pixelColor(l.x0 + at, middle), white) << "vertical line " << i;
            EXPECT_EQ(image.pixelColor(centre, l.y0 + at), white) << "horizontal line " << i;
        }
        // Between the lines the cells keep their colour: one white pixel per line.
        for (int x = l.x0; x < l.x0 + l.CanvasPixels(); ++x)
            whiteColumns += image.pixelColor(x, middle) == white;
        for (int y = l.y0; y < l.y0 + l.CanvasPixels(); ++y)
            whiteRows += image.pixelColor(centre, y) == white;
        EXPECT_EQ(whiteColumns, n);  // lines 1..n inside the canvas, line 0 just left of it
        EXPECT_EQ(whiteRows, n);
        EXPECT_EQ(image.pixelColor(centre, middle), cell);
    }
}

TEST_F(EditorWindowTest, RecentListKeepsAnAbsolutePathAfterOpeningByARelativeOne) {
    window_->ChooseEditMode(kModeTrees);
    Press(Px(10, 10));
    Release(Px(10, 10));
    Choose(Path("rt2.pvk"), 1);
    ASSERT_TRUE(window_->SaveCommand());
    window_->NewSceneCommand();

    const QString before = QDir::currentPath();
    // A relative path is resolved against the working directory at the moment the file is opened.
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    // "rt2" has no extension, yet rt2.pvk is found, and the recent list and current path store it
    // as an absolute path.
    window_->OpenScenePath("rt2");  // as typed on the command line
    ASSERT_TRUE(QDir::setCurrent(before));
    EXPECT_EQ(M().doc.treeCount, 1);
    EXPECT_EQ(M().recentFiles[0], Path("rt2.pvk"));
    EXPECT_EQ(M().currentPath, Path("rt2.pvk"));

    // From another folder the entry still opens the file.
    window_->NewSceneCommand();
    ASSERT_EQ(M().doc.treeCount, 0);
    // Opening from the recent list works after the working directory has been changed back.
    window_->OpenRecent(0);
    EXPECT_EQ(M().doc.treeCount, 1);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("\n").toStdString();
    window_->close();
    EXPECT_EQ(QSettings("Norvane", "Plavik").value("MRU/mru0").toString().toStdString(),
              Path("rt2.pvk"));
}

TEST_F(EditorWindowTest, SaveAsVrmlProposesTheWorldAndAsksAboutIt) {
    window_->ChooseEditMode(kModeTrees);
    Press(Px(0, 0));
    Release(Px(0, 0));
    Choose(Path("scene.pvk"), 1);
    ASSERT_TRUE(window_->SaveCommand());

    // The dialog proposes the world's name and leaves the question to the window.
    const auto dialog =
        MakeFileDialog(window_.get(), FileDialogKind::SaveWorld, M().currentPath, M().fileTitle);
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    EXPECT_EQ(dialog->selectedFiles().front().toStdString(), Path("scene.wrl"));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    // With no file yet, the proposed name is NewScene.wrl.
    EXPECT_TRUE(MakeFileDialog(nullptr, FileDialogKind::SaveWorld, "", "NewScene.pvk")
                    ->selectedFiles()
                    .front()
                    .endsWith("/NewScene.wrl"));

    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::ofstream(Path("scene.wrl")) << "old world";
    const std::string sceneBytes = read(Path("scene.pvk"));
    QStringList asked;
    bool replace = false;
    // Records every question and answers each one with replace.
    window_->confirmReplace = [&](const QString& path) {
        asked << path;
        return replace;
    };
    // Whether chosen as "scene.pvk" in Save As VRML or through the VRML entry of Save As,
    // the question names the world, and "No" leaves it alone.
    Trigger("IDM_EXPORT");
    Choose(Path("scene"), 2);
    Trigger("IDM_SAVEAS");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].toStdString(), Path("scene.wrl"));
    EXPECT_EQ(asked[1].toStdString(), Path("scene.wrl"));
    EXPECT_EQ(read(Path("scene.wrl")), "old world");
    // Answering No leaves the old world and the saved scene unchanged, byte for byte.
    EXPECT_EQ(read(Path("scene.pvk")), sceneBytes);

    replace = true;
    Choose(Path("scene.pvk"), 1);
    Trigger("IDM_EXPORT");
    // After Yes the world is rewritten and starts with the VRML 2.0 header.
    EXPECT_EQ(read(Path("scene.wrl")).rfind("#VRML V2.0 utf8", 0), 0u);
    // A new world is written without a question.
    asked.clear();
    Choose(Path("fresh.pvk"), 1);
    // fresh.wrl does not exist yet, so no question is asked.
    Trigger("IDM_EXPORT");
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(std::filesystem::exists(Path("fresh.wrl")));
}

TEST_F(EditorWindowTest, EveryCommandIsReachableAtTheDefaultSizeAndNarrower) {
    // A separate window, left at its default size.
    PlavikWindow window;
    window.showMessage = [](const QString&, const QString&) {};
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), window.DefaultSize());
    RibbonBar* ribbon = window.Ribbon();
    // The width at which no group of the Home tab has to fold.
    const int unfolded = ribbon->UnfoldedWidth();
    std::cout << "default window " << window.width() << " x " << window.height()
              << ", the whole bar needs " << unfolded << " px\n";
    const char* homeCommands[] = {
        "IDM_NEW",       "IDM_OPEN",        "IDM_SAVE",       "IDM_PREVIEW",
        "SceneSettings", "SceneProperties", "FolderSettings", "ColorSettings",
        "IDM_SNOW",      "IDM_WATER",       "IDM_SHOWGRID",   "IDM_TRAFFIC",
        "IDM_CONES",     "IDM_DELETE",      "IDM_SMOOTH",     "IDM_REFRESHLIB"};
    // Checks run at the default width, at 1000 px and at the full unfolded width.
    for (int width : {window.width(), 1000, unfolded}) {
        SCOPED_TRACE(width);
        window.resize(width, 900);
        QApplication::processEvents();
        QApplication::processEvents();
        if (width >= unfolded) {
            EXPECT_EQ(ribbon->FoldedCount(), 0u);
        }
        QWidget* home = ribbon->Tabs()->widget(0);
        const QRect page = home->rect();
        std::cout << "at " << width << " px, " << ribbon->FoldedCount() << " groups folded\n";
        QList<QAction*> reachable;
        for (QToolButton* button : home->findChildren<QToolButton*>()) {
            if (!button->isVisibleTo(home)) continue;  // in a folded group
            SCOPED_TRACE(button->text().toStdString());
            const QRect r(button->mapTo(home, QPoint(0, 0)), button->size());
            // Each visible button lies inside the page and is no narrower than its size hint.
            EXPECT_TRUE(page.contains(r)) << r.x() << " + " << r.width() << " in " << page.width();
            EXPECT_GE(button->width(), button->sizeHint().width());
            // A folded group is reached through its button's menu. Other buttons carry their
            // command as their default action.
            if (button->menu())
                reachable += button->menu()->actions();
            else
                reachable << button->defaultAction();
        }
        for (const char* symbol : homeCommands)
            EXPECT_TRUE(reachable.contains(ribbon->Command(symbol))) << symbol;
        // All five modes in sight, and room for several objects.
        QListWidget* styles = ribbon->StyleGallery();
        for (int m = 0; m < kEditModeCount; ++m) {
            EXPECT_TRUE(
                styles->viewport()->rect().contains(styles->visualItemRect(styles->item(m))))
                << kEditModeNames[m];
        }
        // The shapes gallery has room for at least four items 70 px wide.
        EXPECT_GE(ribbon->ShapesGallery()->viewport()->width(), 4 * 70);
    }
}

TEST_F(EditorWindowTest, GridSettingAbove300OpensAs300AndLibraryWarningsAreShown) {
    QTemporaryDir lib;
    // A library whose only road has a non-finite size and is named "Bad".
    std::ofstream(lib.filePath("SceneLib.xml").toStdString())
        << "<L><Object Type='Road' Name='Bad'><size>nan,3</size></Object></L>";
    const struct {
        QVariant stored;
        int expected;
    } cases[] = {{500, 300}, {301, 300}, {300, 300}, {4294967295LL, 300},
                 {11, 11},   {0, 50},    {-4, 50},   {"many", 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        {
            QSettings settings("Norvane", "Plavik");
            settings.setValue("Grid", c.stored);
            settings.setValue("Lib", lib.path() + "/");
        }
        // Each case builds a new window, which reads the settings written just above.
        PlavikWindow window;
        QStringList shown;
        window.showMessage = [&](const QString& text, const QString&) { shown << text; };
        EXPECT_EQ(window.Model().doc.gridCount, c.expected);
        // The warning arrives once pending events are processed, not while the window is being
        // built.
        QCoreApplication::processEvents();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains("\"Bad\"")) << shown[0].toStdString();
        // The rejected road entry keeps an empty name.
        EXPECT_TRUE(window.Model().library.roads[0].name.empty());
    }
}

TEST_F(EditorWindowTest, SceneWithANonFiniteValueIsRefusedWithItsReason) {
    auto doc = std::make_unique<SceneDocument>();
    doc->roadCount = 1;
    doc->roadPointCounts[0] = 2;
    doc->roads[0][1].x = std::nan("");
    // Saving accepts the NaN; the values are checked only when the file is opened.
    ASSERT_TRUE(SaveSceneFile(Path("nan.pvk"), *doc));
    window_->OpenScenePath(Path("nan.pvk"));
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].startsWith("Could not open File."));
    // The message counts from 1, so index [0][1] is reported as point 2 of road 1.
    EXPECT_TRUE(messages_[0].contains(QString::fromStdString(Path("nan.pvk")) +
                                      ": it is not a usable scene file: point 2 of road 1 is not "
                                      "a finite number."))
        << messages_[0].toStdString();
    // Nothing is loaded and the title stays as it was.
    EXPECT_EQ(M().doc.roadCount, 0);
    EXPECT_EQ(window_->windowTitle(), "plavik7");
}

TEST_F(EditorWindowTest, TheTitleMarksChangesNotSaved) {
    EXPECT_EQ(window_->windowTitle(), "plavik7");
    window_->ChooseEditMode(kModeTrees);
    Press(Px(10, 10));
    Release(Px(10, 10));
    // A star in the title marks unsaved changes, and an unsaved scene is named NewScene.pvk.
    EXPECT_EQ(window_->windowTitle(), "plavik7 - *NewScene.pvk");
    Choose(Path("marked.pvk"), 1);
    ASSERT_TRUE(window_->SaveCommand());
    EXPECT_EQ(window_->windowTitle(), "plavik7 - marked.pvk");
    // A stroke on the terrain, a shape chosen for a selected tree, an undo: all unsaved.
    window_->ChooseEditMode(kModeTerrain);
    Press(Px(0, 0));
    Release(Px(0, 0));
    EXPECT_EQ(window_->windowTitle(), "plavik7 - *marked.pvk");
    ASSERT_TRUE(window_->SaveCommand());
    window_->ChooseEditMode(kModeTrees);
    Press(Px(10, 10));
    Release(Px(10, 10));
    EXPECT_EQ(window_->windowTitle(), "plavik7 - marked.pvk") << "selecting changes nothing";
    window_->ChooseShape(1);
    EXPECT_EQ(window_->windowTitle(), "plavik7 - *marked.pvk");
    ASSERT_TRUE(window_->SaveCommand());
    // An undo after saving also counts as an unsaved change.
    window_->UndoCommand();
    EXPECT_EQ(window_->windowTitle(), "plavik7 - *marked.pvk");
    window_->OpenScenePath(Path("marked.pvk"));
    // Reopening the file just saved raises no message.
    EXPECT_EQ(messages_.size(), 0);
}

TEST_F(EditorWindowTest, FileMenuListsTheMouseGesturesAndKeys) {
    // The key list action is found by its object name and must be in the application menu.
    QAction* open = window_->findChild<QAction*>("KeyList");
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(window_->Ribbon()->ApplicationMenu()->actions().contains(open));
    ASSERT_NE(open, nullptr);
    open->trigger();
    auto* list = window_->findChild<KeyListDialog*>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    for (const char* line :
         {"Left button: raise the ground", "Right button: lower the ground",
          "Wheel: make the brush larger or smaller", "Right click: end the road being drawn",
          "Ctrl + move: bend the last piece of the road into an arc",
          "S: smooth the selected road"}) {
        EXPECT_TRUE(list->Text().contains(line)) << line;
    }
    // Every row is seen whole: no column is cut and nothing scrolls.
    auto* tree = list->findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    // A short wait lets the shown dialog settle its column widths.
    QTest::qWait(50);
    // The width of column 0 plus the width column 1 needs fits in the viewport, so no column is
    // cut off.
    EXPECT_LE(tree->columnWidth(0) + static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(1),
              tree->viewport()->width());
    EXPECT_FALSE(tree->verticalScrollBar()->isVisible());
}

// Labels for the recent menu. A file name that is unique in the list stands alone. Names that are
// shared get just enough trailing folders to tell them apart, with "..." when those folders are
// not the whole path.
TEST(RecentFileLabels, NamesAreToldApartByTheFoldersAboveThem) {
    const struct {
        QStringList paths;
        QStringList labels;
    } cases[] = {
        {{"/home/u/a/s.pvk", "/home/u/t.pvk"}, {"s.pvk", "t.pvk"}},
        {{"/home/u/a/s.pvk", "/home/u/b/s.pvk"}, {"s.pvk (.../a)", "s.pvk (.../b)"}},
        {{"/a/x/s.pvk", "/b/x/s.pvk", "/c/t.pvk"}, {"s.pvk (/a/x)", "s.pvk (/b/x)", "t.pvk"}},
        {{"/p/a/x/s.pvk", "/p/b/x/s.pvk", "/p/b/y/s.pvk"},
         {"s.pvk (.../a/x)", "s.pvk (.../b/x)", "s.pvk (.../y)"}},
        {{"/x/s.pvk", "/x/s.pvk"}, {"s.pvk", "s.pvk"}},
        {{"/s.pvk", "/d/s.pvk"}, {"s.pvk", "s.pvk (/d)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paths.join(' ').toStdString());
        EXPECT_EQ(RecentFileLabels(c.paths), c.labels);
    }
}

}  // namespace
