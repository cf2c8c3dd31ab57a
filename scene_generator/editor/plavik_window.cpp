/*
 * Builds the editor's main window and carries out its commands on an EditorModel. The constructor
 * installs the user-facing callbacks and reads the stored settings into the model. It then creates
 * the command bar, canvas and status bar, wires every command and loads the object library. Each
 * command changes model_ and then refreshes the title, status and canvas so the views follow.
 * MaybeSave guards every path that gives up a modified scene. Scene files are read and written
 * through hooks that report messages and push recent files. Free helpers build file dialogs,
 * absolute paths and the recent-menu labels.
 */
#include "plavik_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include "data/data_location.h"
#include "editor_dialogs.h"
#include "plavik_settings.h"
#include "preview_window.h"
#include "ribbon_bar.h"
#include "scene_canvas.h"
#include "scene_file.h"
#include "startup_dialogs.h"
#include "view/key_list_dialog.h"

// The order of each filter list matters: the 1-based index of the chosen filter is what
// SaveAsCommand tests, and in SaveAny entry 2 is the VRML filter.
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, FileDialogKind kind,
                                            const std::string& currentPath,
                                            const std::string& fileTitle) {
    const QString scene = "Plavik Files (*.pvk)";
    const QString vrml = "VRML Files (*.wrl)";
    const QString all = "All Files (*)";
    QStringList filters;
    switch (kind) {
        case FileDialogKind::Open:
        case FileDialogKind::SaveScene:
            filters = {scene, all};
            break;
        case FileDialogKind::SaveAny:
            filters = {scene, vrml, all};
            break;
        case FileDialogKind::SaveWorld:
            filters = {vrml, all};
            break;
    }
    auto dialog = std::make_unique<QFileDialog>(
        parent, kind == FileDialogKind::Open ? "Open Scene File" : "Save Scene As");
    dialog->setNameFilters(filters);
    // Preselecting the first filter makes filterIndex 1 unless the user picks another.
    dialog->selectNameFilter(filters.front());
    if (kind == FileDialogKind::Open) {
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // The name typed is not always the name written (".pvk" and ".wrl" rules).
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    }
    std::string proposed = currentPath;
    // For a world export the proposal is the scene path with ".wrl", taken from the title when the
    // scene has no file yet.
    if (kind == FileDialogKind::SaveWorld)
        proposed = WorldPathFor(currentPath.empty() ? fileTitle : currentPath);
    // With nothing to propose, the dialog keeps its own default name and folder.
    if (!proposed.empty()) dialog->selectFile(QString::fromStdString(proposed));
    return dialog;
}

// An empty path stays empty so that callers can still tell "no file" apart.
std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    return QDir::cleanPath(QFileInfo(QString::fromStdString(path)).absoluteFilePath())
        .toStdString();
}

// Example: "/x/a/s.pvk" and "/b/s.pvk" share one tail part, so the first gets depth 2 of 3 and the
// label "s.pvk (.../a)". The second gets depth 2 of 2 and the label "s.pvk (/b)".
QStringList RecentFileLabels(const QStringList& paths) {
    // Each label is the shortest tail of its path (file name, then folders above it)
    // that no other entry ends with.
    std::vector<QStringList> parts;
    for (const QString& path : paths) parts.push_back(path.split('/', Qt::SkipEmptyParts));
    QStringList labels;
    for (size_t i = 0; i < parts.size(); ++i) {
        const QStringList& mine = parts[i];
        // A path of only slashes, or an empty one, has no parts and is shown as given.
        if (mine.isEmpty()) {
            labels << paths[i];
            continue;
        }
        qsizetype depth = 1;
        for (size_t j = 0; j < parts.size(); ++j) {
            // Identical paths are skipped; otherwise they would match in every part and both would
            // be forced to full depth.
            if (j == i || paths[j] == paths[i]) continue;
            const QStringList& other = parts[j];
            qsizetype shared = 0;
            while (shared < mine.size() && shared < other.size() &&
                   mine[mine.size() - 1 - shared] == other[other.size() - 1 - shared])
                ++shared;
            // Depth is capped at the path's own length when one path is a tail of another. For
            // "/a/s.pvk" against "/b/a/s.pvk", shared is 2, which gives depth 2 and "s.pvk (/a)".
            depth = std::max(depth, std::min(shared + 1, mine.size()));
        }
        if (depth == 1) {
            labels << mine.last();
        } else {
            // Takes the depth-1 folders just above the file name, in their path order.
            const QString folder = mine.mid(mine.size() - depth, depth - 1).join('/');
            labels << QString("%1 (%2%3)")
                          .arg(mine.last(), depth == mine.size() ? "/" : ".../", folder);
        }
    }
    return labels;
}

// The list is built once and kept for the program's life, so the returned reference stays valid.
const std::vector<KeyListRow>& PlavikKeyList() {
    static const std::vector<KeyListRow> rows = {
        {"", "Author Terrain"},
        {"Left button", "raise the ground under the brush (hold and move to keep raising)"},
        {"Right button", "lower the ground under the brush"},
        {"Middle button", "smooth the ground under the brush"},
        {"Wheel", "make the brush larger or smaller"},
        {"", "Roads"},
        {"Left click", "start a road, or add a point to the road being drawn"},
        {"Left click on a road", "go on drawing that road from its end"},
        {"Left drag", "draw points along the pointer (one every 4 m)"},
        {"Right click", "end the road being drawn"},
        {"Ctrl + move", "bend the last piece of the road into an arc"},
        {"S", "smooth the selected road"},
        {"Show Grid", "road points snap to the grid"},
        {"", "Trees and Buildings"},
        {"Left click", "place the object chosen in the bar, or select the one under the pointer"},
        {"Left drag", "move the selected object"},
        {"Wheel", "turn the selected building"},
        {"Delete (command bar)", "remove the selected object"},
        {"", "Keys"},
        {"F1, ? (command bar)", "open the manual"},
        {"F3", "new scene"},
        {"F4", "remove every road"},
        {"F5", "read the object library again"},
        {"Ctrl+Z", "undo"},
        {"Ctrl+O", "open a scene"},
        {"Ctrl+S", "save the scene"},
        {"Alt+?", "about plavik7"},
    };
    return rows;
}

namespace {

// Cancelling, or accepting with no file, gives nothing. filterIndex is the 1-based position of the
// selected filter, or 0 when that filter is not found.
std::optional<FileChoice> RunFileDialog(QWidget* parent, FileDialogKind kind,
                                        const std::string& currentPath,
                                        const std::string& fileTitle) {
    const auto dialog = MakeFileDialog(parent, kind, currentPath, fileTitle);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return FileChoice{
        dialog->selectedFiles().front().toStdString(),
        static_cast<int>(dialog->nameFilters().indexOf(dialog->selectedNameFilter())) + 1};
}

}  // namespace

PlavikWindow::PlavikWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("PLAVIK7");
    setWindowTitle(kProgramTitle);
    // Each callback reads model_ when it is called, so it sees the current path and title rather
    // than those of start-up.
    chooseFile = [this](FileDialogKind kind) {
        return RunFileDialog(this, kind, model_.currentPath, model_.fileTitle);
    };
    confirmReplace = [this](const QString& path) {
        // No is the default button, so pressing Enter does not replace the file.
        return QMessageBox::question(this, "Save Scene As",
                                     QString("%1 already exists.\nDo you want to replace it?")
                                         .arg(QDir::toNativeSeparators(path)),
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    showMessage = [this](const QString& text, const QString& caption) {
        QMessageBox::warning(this, caption, text);
    };
    askToSave = [this] {
        return QMessageBox::question(this, kProgramTitle,
                                     QString("The scene %1 has been changed. Save it?")
                                         .arg(QString::fromStdString(model_.fileTitle)),
                                     QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                     QMessageBox::Save);
    };

    // The settings are read before the widgets are made, so the grid count and library folder are
    // in place when the canvas and the library are set up.
    const auto settings = OpenPlavikSettings();
    const PlavikSettings stored = ReadPlavikSettings(*settings);
    model_.doc.gridCount = stored.gridCount;
    model_.libraryFolder = stored.libraryFolder;
    model_.recentFiles = stored.recentFiles;
    // The library folder is expected to end with a slash, since the file name is appended
    // directly.
    model_.libraryFile = model_.libraryFolder + "SceneLib.xml";

    ribbon_ = new RibbonBar(this);
    setMenuWidget(ribbon_);
    canvas_ = new SceneCanvas(model_, this);
    setCentralWidget(canvas_);
    modeLabel_ = new QLabel;
    positionLabel_ = new QLabel;
    modeLabel_->setMinimumWidth(100);
    statusBar()->addWidget(modeLabel_);
    statusBar()->addWidget(positionLabel_, 1);

    // This needs ribbon_ and canvas_ to exist. The library must be loaded before PopulateShapes,
    // because the gallery lists library entries.
    BuildCommands();
    ribbon_->StyleGallery()->setCurrentRow(model_.state.editMode);
    LoadLibrary();
    PopulateShapes();
    RefreshRecentMenu();
    UpdateStatus();
    resize(DefaultSize());
}

PlavikWindow::~PlavikWindow() = default;

QSize PlavikWindow::DefaultSize() const {
    // Wide enough for the whole command bar where the screen has room; else
    // 1000 pixels, with groups of the bar folded.
    int width = 1000;
    const int unfolded = ribbon_->UnfoldedWidth();
    // screen() can be null. Example: if the bar needs 1400 pixels, a 1920-pixel screen gives 1400,
    // and a 1280-pixel one gives 1000.
    if (const QScreen* screen = this->screen();
        screen && unfolded <= screen->availableGeometry().width())
        width = std::max(width, unfolded);
    return {width, 900};
}

void PlavikWindow::BuildCommands() {
    // Looks each action up by its command symbol and connects its triggered signal to the handler.
    auto on = [this](const char* symbol, auto handler) {
        connect(ribbon_->Command(symbol), &QAction::triggered, this, handler);
    };
    on("IDM_NEW", [this] { NewSceneCommand(); });
    on("IDM_OPEN", [this] { OpenCommand(); });
    on("IDM_SAVE", [this] { SaveCommand(); });
    // The three save commands differ only in the dialog's filters, and so in what kind of file can
    // be written.
    on("IDM_SAVEAS", [this] { SaveAsCommand(FileDialogKind::SaveAny); });
    on("IDM_SAVEASPVK", [this] { SaveAsCommand(FileDialogKind::SaveScene); });
    on("IDM_EXPORT", [this] { SaveAsCommand(FileDialogKind::SaveWorld); });
    on("IDM_PREVIEW", [this] { PreviewCommand(); });
    on("IDM_RIBBONEXIT", [this] { close(); });
    on("IDM_REFRESHLIB", [this] { RefreshLibrary(); });
    on("IDM_DELETE", [this] { DeleteCommand(); });
    on("IDM_SMOOTH", [this] { canvas_->SmoothSelectedRoad(); });
    on("SceneSettings", [this] {
        // Each trigger opens a new non-modal dialog owned by the window. Its signals repaint the
        // canvas, mark the scene as edited or open help.
        auto* dialog = new SettingsDialog(model_, this);
        connect(dialog, &SettingsDialog::repaintRequested, canvas_, qOverload<>(&QWidget::update));
        connect(dialog, &SettingsDialog::documentChanged, this, &PlavikWindow::DocumentEdited);
        connect(dialog, &SettingsDialog::helpRequested, this, &PlavikWindow::OpenHelp);
        dialog->show();
    });
    on("FolderSettings", [this] {
        auto* dialog = new FoldersDialog(model_, this);
        connect(dialog, &FoldersDialog::helpRequested, this, &PlavikWindow::OpenHelp);
        dialog->show();
    });
    on("SceneProperties", [this] {
        auto* dialog = new PropertiesDialog(model_, this);
        connect(dialog, &PropertiesDialog::helpRequested, this, &PlavikWindow::OpenHelp);
        dialog->show();
    });
    on("cmdHelp", [this] {
        OpenHelp("Plavik.chm");
        ShowAboutBox(this);
    });
    QAction* keyList = new QAction("Keyboard and Mouse", this);
    keyList->setObjectName("KeyList");
    connect(keyList, &QAction::triggered, this, &PlavikWindow::ShowKeyList);
    // The key list entry is placed just before the exit command in the application menu.
    ribbon_->ApplicationMenu()->insertAction(ribbon_->Command("IDM_RIBBONEXIT"), keyList);

    // Toggles that switch one drawing option of the scene.
    const auto bindToggle = [this](const char* command, bool SceneOptions::*option) {
        QAction* action = ribbon_->Command(command);
        action->setChecked(model_.options.*option);
        connect(action, &QAction::toggled, this, [this, option](bool on) {
            model_.options.*option = on;
            canvas_->update();
        });
    };
    bindToggle("IDM_SHOWGRID", &SceneOptions::showGrid);
    bindToggle("IDM_SNOW", &SceneOptions::snowEnabled);
    bindToggle("IDM_WATER", &SceneOptions::waterEnabled);

    connect(ribbon_->StyleGallery(), &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ChooseEditMode(ribbon_->StyleGallery()->row(item)); });
    connect(ribbon_->ShapesGallery(), &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { ChooseShape(ribbon_->ShapesGallery()->row(item)); });
    connect(ribbon_, &RibbonBar::recentChosen, this, &PlavikWindow::OpenRecent);

    // A left press can select another road, so the gallery highlight is brought into line with it.
    connect(canvas_, &SceneCanvas::leftPressed, this, &PlavikWindow::RefreshShapesSelection);
    connect(canvas_, &SceneCanvas::edited, this, &PlavikWindow::UpdateStatus);
    connect(canvas_, &SceneCanvas::cursorMoved, this, [this](double x, double y) {
        positionLabel_->setText(QString::asprintf("x %.1f m  y %.1f m", x, y));
    });

    auto key = [this](const QKeySequence& sequence, auto handler) {
        auto* shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, this, handler);
    };
    key(QKeySequence(Qt::Key_F1), [this] { OpenHelp("Plavik.chm"); });
    key(QKeySequence(Qt::Key_F2), [this] { OpenHelp("Plavik.chm::/plavik7/pv_main.htm"); });
    key(QKeySequence(Qt::Key_F3), [this] { NewSceneCommand(); });
    // The undo snapshot is taken before the road count is zeroed, so Ctrl+Z brings the roads back.
    key(QKeySequence(Qt::Key_F4), [this] {
        model_.PushUndo();
        model_.doc.roadCount = 0;
        DocumentEdited();
    });
    key(QKeySequence(Qt::Key_F5), [this] { ReloadLibrary(); });
    key(QKeySequence(Qt::Key_S), [this] { canvas_->SmoothSelectedRoad(); });
    // Both Alt+? and Alt+/ are bound, so the about box opens whether or not Shift is held with the
    // key.
    key(QKeySequence(Qt::ALT | Qt::Key_Question), [this] { ShowAboutBox(this); });
    key(QKeySequence(Qt::ALT | Qt::Key_Slash), [this] { ShowAboutBox(this); });
    key(QKeySequence::Undo, [this] { UndoCommand(); });
    ribbon_->Command("IDM_SAVE")->setShortcut(QKeySequence::Save);
    ribbon_->Command("IDM_OPEN")->setShortcut(QKeySequence::Open);
    // Adding the actions to the window makes their shortcuts work anywhere in the window.
    addAction(ribbon_->Command("IDM_SAVE"));
    addAction(ribbon_->Command("IDM_OPEN"));
}

// These are the default hooks for the scene-file functions: a saved or loaded path goes into the
// recent list and the menu is rebuilt, and messages go through showMessage.
SceneFileHooks PlavikWindow::Hooks() {
    SceneFileHooks hooks;
    hooks.pushRecentFile = [this](const std::string& path) {
        // Absolute, so that the entry still names the file from another folder.
        PushRecentFile(model_.recentFiles, AbsolutePath(path));
        RefreshRecentMenu();
    };
    hooks.message = [this](const std::string& text, const std::string& caption) {
        showMessage(QString::fromStdString(text), QString::fromStdString(caption));
    };
    return hooks;
}

// This is the common step after any change to the document: mark the scene modified, then refresh
// the status and repaint.
void PlavikWindow::DocumentEdited() {
    model_.modified = true;
    UpdateStatus();
    canvas_->update();
}

void PlavikWindow::UpdateTitle() {
    // "*" marks changes not saved yet; an untouched scene without a file has no name.
    if (model_.currentPath.empty() && !model_.modified) {
        setWindowTitle(kProgramTitle);
        return;
    }
    setWindowTitle(QString("%1 - %2%3")
                       .arg(kProgramTitle, model_.modified ? "*" : "",
                            QString::fromStdString(model_.fileTitle)));
}

void PlavikWindow::ShowKeyList() {
    // The dialog is created on first use and reused afterwards.
    if (!keyList_)
        keyList_ = new KeyListDialog("plavik7 - Keyboard and Mouse", PlavikKeyList(), this);
    keyList_->show();
    keyList_->raise();
}

void PlavikWindow::UpdateStatus() {
    UpdateTitle();
    // Clamping keeps an out-of-range edit mode from indexing past kEditModeNames.
    const int mode = std::clamp(model_.state.editMode, 0, kEditModeCount - 1);
    modeLabel_->setText(kEditModeNames[mode]);
    const SceneDocument& doc = model_.doc;
    statusBar()->setToolTip(QString("%1 roads, %2 trees, %3 buildings")
                                .arg(doc.roadCount)
                                .arg(doc.treeCount)
                                .arg(doc.buildingCount));
}

// True means the caller may go on. Save returns the result of SaveCommand, so a cancelled or
// failed save also stops the caller.
bool PlavikWindow::MaybeSave() {
    if (!model_.modified) return true;
    switch (askToSave()) {
        case QMessageBox::Save:
            return SaveCommand();
        case QMessageBox::Discard:
            return true;
        default:
            return false;
    }
}

void PlavikWindow::NewSceneCommand() {
    if (!MaybeSave()) return;
    model_.NewScene();
    canvas_->update();
    UpdateStatus();
}

bool PlavikWindow::LoadScene(std::string path) {
    // A scene that cannot be read leaves the current one, its file and title as they were,
    // so a later Save does not write over the file that failed.
    // The message waits for the path as the loader completed it, to name the file and the fault.
    SceneFileHooks hooks = Hooks();
    std::string text, caption, reason;
    // The message is captured here instead of being shown, so that the path and the reason can be
    // appended below.
    hooks.message = [&](const std::string& t, const std::string& c) {
        text = t;
        caption = c;
    };
    hooks.reason = &reason;
    if (!LoadSceneFile(path, model_.doc, hooks)) {
        QString shown = QString::fromStdString(text);
        if (!reason.empty()) {
            // Example text appended: "\n\n/home/u/town.pvk: <reason>.".
            shown += QString("\n\n%1: %2.")
                         .arg(QString::fromStdString(AbsolutePath(path)),
                              QString::fromStdString(reason));
        }
        showMessage(shown, QString::fromStdString(caption));
        return false;
    }
    model_.currentPath = AbsolutePath(path);
    model_.fileTitle = FileTitleOf(path);
    // The selection and road drawing are reset because their indices belong to the old scene. Undo
    // is cleared for the same reason.
    model_.state.selection = -1;
    model_.state.roadDrawState = kRoadIdle;
    model_.ClearUndo();
    model_.modified = false;
    UpdateTitle();
    UpdateStatus();
    RefreshShapesSelection();
    canvas_->update();
    return true;
}

void PlavikWindow::OpenCommand() {
    if (!MaybeSave()) return;
    // The save prompt comes first, so cancelling it opens no dialog.
    const auto choice = chooseFile(FileDialogKind::Open);
    if (choice) LoadScene(choice->path);
}

void PlavikWindow::OpenScenePath(const std::string& path) {
    // A world (.wrl) is shown in the preview window; anything else is a scene file.
    const QString text = QString::fromStdString(path);
    // The test ignores case, so ".WRL" also goes to the preview.
    if (text.endsWith(".wrl", Qt::CaseInsensitive)) {
        ShowPreview(text);
        return;
    }
    LoadScene(path);
}

void PlavikWindow::OpenRecent(int index) {
    // There are ten slots. An empty slot is rejected before MaybeSave, so the user is never asked
    // to save for nothing.
    if (index < 0 || index >= 10 || model_.recentFiles[index].empty()) return;
    if (!MaybeSave()) return;
    LoadScene(model_.recentFiles[index]);
}

bool PlavikWindow::SaveCommand() {
    // A scene without a file or title goes through Save As with the scene filter.
    if (model_.currentPath.empty() || model_.fileTitle.empty()) {
        return SaveAsCommand(FileDialogKind::SaveScene);
    }
    // On failure the scene stays marked modified.
    if (!SaveSceneFile(model_.currentPath, model_.doc, Hooks())) return false;
    model_.modified = false;
    UpdateTitle();
    return true;
}

bool PlavikWindow::SaveAsCommand(FileDialogKind kind) {
    const auto choice = chooseFile(kind);
    if (!choice) return false;
    // A world export leaves currentPath, the title and the modified flag alone, because the scene
    // itself is still not saved.
    const bool world = kind == FileDialogKind::SaveWorld ||
                       (kind == FileDialogKind::SaveAny && choice->filterIndex == 2);
    if (world) {
        const std::string path = AbsolutePath(WorldPathFor(choice->path));
        if (!MayWrite(path)) return false;
        if (!WriteWorld(path, WorldForm::Export, model_.doc, model_.Sources())) {
            showMessage(
                QString("Could not write the world file %1.").arg(QString::fromStdString(path)),
                "Plavik");
            return false;
        }
        return true;
    }
    // The final name comes from ScenePathFor, so the replace question is asked for that name here
    // and not in the dialog.
    const std::string path = AbsolutePath(ScenePathFor(choice->path, choice->filterIndex == 1));
    if (!MayWrite(path)) return false;
    if (!SaveSceneFile(path, model_.doc, Hooks())) return false;
    model_.currentPath = path;
    model_.fileTitle = FileTitleOf(path);
    model_.modified = false;
    UpdateTitle();
    return true;
}

bool PlavikWindow::MayWrite(const std::string& path) {
    const QString file = QString::fromStdString(path);
    // confirmReplace is called only when the file already exists.
    return !QFileInfo::exists(file) || confirmReplace(file);
}

QString PlavikWindow::PreviewPath() {
    return QDir::tempPath() + "/tempScene.wrl";
}

void PlavikWindow::PreviewCommand() {
    // A grid count of zero means there is no scene to preview.
    if (model_.doc.gridCount == 0) {
        showMessage("No Scenery file to preview", "Plavik Preview Error");
        return;
    }
    const QString path = PreviewPath();
    // The preview is written to one fixed temporary file, which each preview writes over.
    if (!WriteWorld(path.toStdString(), WorldForm::Preview, model_.doc, model_.Sources())) {
        showMessage(QString("Could not write the preview file %1.").arg(path),
                    "Plavik Preview Error");
        return;
    }
    ShowPreview(path);
}

void PlavikWindow::ShowPreview(const QString& path) {
    // QPointer becomes null if the preview window is destroyed, so a new one is made. Otherwise
    // the same window is reused.
    if (!preview_) {
        preview_ = new PreviewWindow(this);
        connect(preview_, &PreviewWindow::helpRequested, this, &PlavikWindow::OpenHelp);
    }
    preview_->show();
    preview_->raise();
    preview_->LoadFile(path);
}

void PlavikWindow::DeleteCommand() {
    // The snapshot is taken before deleting but pushed only when something was removed, so undo
    // gets no empty steps.
    SceneSnapshot before = TakeSnapshot(model_.doc);
    if (DeleteSelected(model_.doc, model_.state)) {
        model_.PushUndo(std::move(before));
        DocumentEdited();
    }
}

void PlavikWindow::ChooseEditMode(int mode) {
    // A mode out of range is ignored. The selection is cleared because its index belongs to the
    // previous mode's objects.
    if (mode < 0 || mode >= kEditModeCount) return;
    model_.state.editMode = mode;
    model_.state.selection = -1;
    ribbon_->StyleGallery()->setCurrentRow(mode);
    PopulateShapes();
    UpdateStatus();
    canvas_->update();
}

void PlavikWindow::PopulateShapes() {
    QListWidget* gallery = ribbon_->ShapesGallery();
    // The gallery's signals are held while it is rebuilt.
    const QSignalBlocker block(gallery);
    gallery->clear();
    // The current item goes back to the first entry of the new category.
    model_.state.currentItem = 0;
    const LibraryCategory category = CategoryOfMode(model_.state.editMode);
    if (category == LibraryCategory::None) return;
    for (const LibraryEntry& entry : model_.library.category(category)) {
        // Listing stops at the first entry with no name or no readable thumbnail. This keeps
        // gallery row k equal to library index k.
        if (entry.name.empty()) break;
        const QPixmap picture(QString::fromStdString(model_.libraryFolder + entry.thumbnail));
        if (picture.isNull()) break;
        auto* item = new QListWidgetItem(QIcon(picture), QString::fromStdString(entry.name));
        item->setToolTip(QString::fromStdString(entry.tooltip));
        gallery->addItem(item);
    }
    RefreshShapesSelection();
}

void PlavikWindow::RefreshShapesSelection() {
    QListWidget* gallery = ribbon_->ShapesGallery();
    const QSignalBlocker block(gallery);
    int selected = -1;
    const EditorState& st = model_.state;
    // In road mode the highlight is the style of the selected road's first point. In terrain mode
    // it is the scene entry whose file matches the skybox. Other modes highlight nothing.
    if (st.editMode == kModeRoads && SelectedRoadValid(model_.doc, st)) {
        selected = static_cast<int>(model_.doc.roads[st.selection][0].styleIndex);
    } else if (st.editMode == kModeTerrain) {
        for (int k = 0; k < static_cast<int>(model_.library.scenes.size()); ++k) {
            if (model_.library.scenes[k].file == model_.skyboxName) {
                selected = k;
                break;
            }
        }
    }
    // The row is checked against the gallery's count, because the gallery can hold fewer rows than
    // the library.
    if (selected >= 0 && selected < gallery->count()) {
        gallery->setCurrentRow(selected);
    } else {
        gallery->clearSelection();
    }
}

void PlavikWindow::ChooseShape(int index) {
    if (index < 0) return;
    EditorState& st = model_.state;
    SceneDocument& doc = model_.doc;
    const uint32_t item = static_cast<uint32_t>(index);
    if (st.editMode == kModeTerrain) {
        model_.skyboxName = model_.library.entry(LibraryCategory::Scene, item).file;
    }
    st.currentItem = item;
    bool changed = false;
    // A pick changes the selected object only when the selection is valid for the mode, with an
    // undo step pushed first. Example: in tree mode with selection 3 and 5 trees, tree 3 takes the
    // picked kind.
    if (st.editMode == kModeRoads && SelectedRoadValid(doc, st)) {
        model_.PushUndo();
        doc.roads[st.selection][0].styleIndex = item;
        changed = true;
    } else if (st.editMode == kModeTrees && st.selection >= 0 && st.selection < doc.treeCount) {
        model_.PushUndo();
        doc.trees[st.selection].kind = item;
        changed = true;
    } else if (st.editMode == kModeBuildings && st.selection >= 0 &&
               st.selection < doc.buildingCount) {
        model_.PushUndo();
        doc.buildings[st.selection].modelIndex = item;
        changed = true;
    }
    // Only the title is refreshed, because the object counts shown in the status have not changed.
    if (changed) {
        model_.modified = true;
        UpdateTitle();
    }
    canvas_->update();
}

void PlavikWindow::UndoCommand() {
    // Views are refreshed only when an undo step was actually applied.
    if (model_.Undo()) {
        RefreshShapesSelection();
        UpdateStatus();
        canvas_->update();
    }
}

void PlavikWindow::ReloadLibrary() {
    // F5 builds the file name again from the library folder, which the folders dialog may have
    // changed. RefreshLibrary keeps the current file.
    model_.libraryFile = model_.libraryFolder + "SceneLib.xml";
    RefreshLibrary();
}

void PlavikWindow::LoadLibrary() {
    std::vector<std::string> warnings;
    const QString file = QString::fromStdString(model_.libraryFile);
    // A library that cannot be opened gets a five-second status note. Warnings are gathered either
    // way and shown together in one message.
    if (LoadSceneLibrary(model_.libraryFile, model_.library, model_.skyboxName, &warnings) ==
        LibraryLoadResult::NotOpened) {
        statusBar()->showMessage(QString("Cannot read the object library %1").arg(file), 5000);
    }
    if (warnings.empty()) return;
    QString text = QString("The object library %1:").arg(file);
    for (const std::string& w : warnings) text += "\n- " + QString::fromStdString(w) + ".";
    // After the constructor, so that the window is up (and its hooks are in place).
    QTimer::singleShot(0, this, [this, text] { showMessage(text, "Plavik Library"); });
}

void PlavikWindow::RefreshLibrary() {
    LoadLibrary();
    PopulateShapes();
    canvas_->update();
}

void PlavikWindow::RefreshRecentMenu() {
    QStringList paths;
    for (const std::string& path : model_.recentFiles) {
        // Collection stops at the first empty slot, so menu entry i stays recentFiles[i], as
        // OpenRecent expects.
        if (path.empty()) break;
        paths << QString::fromStdString(path);
    }
    const QStringList labels = RecentFileLabels(paths);
    QList<QPair<QString, QString>> items;
    for (qsizetype i = 0; i < paths.size(); ++i) items.append({labels[i], paths[i]});
    ribbon_->SetRecentItems(items);
}

void PlavikWindow::OpenHelp(const QString& topic) {
    // The manual's page on the scene generator stands for every help topic.
    Q_UNUSED(topic);
    const QString page = QString::fromStdString(UserManualFolder()) + "/plavik7.html";
    // When the page is missing, nothing is opened and no message is shown.
    if (QFileInfo::exists(page)) QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

void PlavikWindow::closeEvent(QCloseEvent* event) {
    // Closing is refused when the user cancels or the save fails. Settings are written only when
    // the window really closes.
    if (!MaybeSave()) {
        event->ignore();
        return;
    }
    const auto settings = OpenPlavikSettings();
    WriteExitSettings(*settings, model_.doc.gridCount, model_.libraryFolder, model_.recentFiles);
    if (preview_) preview_->close();
    event->accept();
}
