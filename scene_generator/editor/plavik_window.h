// The scene generator's main window: the command bar, the canvas and the
// status bar, with the handlers of every command.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "editor_model.h"
#include "preview_window.h"
#include "scene_file.h"

class QLabel;
class QListWidgetItem;
class RibbonBar;
class SceneCanvas;
class PreviewWindow;
class KeyListDialog;
struct KeyListRow;

// Labels of the recent-file menu: the file name, with as many folders above it as
// tell it apart from the other entries ("scene.pvk (.../a)", "scene.pvk (.../b)").
QStringList RecentFileLabels(const QStringList& paths);
// The keys and mouse gestures of the editor.
const std::vector<KeyListRow>& PlavikKeyList();

enum class FileDialogKind {
    Open,       // "Open Scene File", scene filter
    SaveScene,  // "Save Scene As", scene filter
    SaveAny,    // "Save Scene As", the three-entry filter
    SaveWorld,  // "Save Scene As", VRML filter
};

struct FileChoice {
    std::string path;
    int filterIndex = 1;  // 1 = the first entry of the filter
};

class QFileDialog;

// The file dialog of a kind, set up but not run: its filters and the file it
// proposes (for a world, the scene's name with ".wrl"). It does not ask about
// replacing a file; the window asks about the file that will really be written.
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, FileDialogKind kind,
                                            const std::string& currentPath,
                                            const std::string& fileTitle);

// `path` made absolute (against the current directory) and cleaned.
std::string AbsolutePath(const std::string& path);

class PlavikWindow : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr const char* kProgramTitle = "plavik7";

    // Reads the settings and the object library.
    explicit PlavikWindow(QWidget* parent = nullptr);
    ~PlavikWindow() override;

    // The size the window opens with: every command of the bar in sight.
    QSize DefaultSize() const;

    EditorModel& Model() { return model_; }
    SceneCanvas* Canvas() const { return canvas_; }
    RibbonBar* Ribbon() const { return ribbon_; }
    PreviewWindow* Preview() const { return preview_; }

    // The user's side of the window; tests put their own answers here.
    std::function<std::optional<FileChoice>(FileDialogKind)> chooseFile;
    std::function<void(const QString& text, const QString& caption)> showMessage;
    // Asked before a modified scene is given up: Save, Discard or Cancel.
    std::function<QMessageBox::StandardButton()> askToSave;
    // Asked before a save writes over an existing file; true replaces it.
    std::function<bool(const QString& path)> confirmReplace;

    // Commands.
    void NewSceneCommand();
    void OpenCommand();
    bool SaveCommand();
    bool SaveAsCommand(FileDialogKind kind);
    void OpenRecent(int index);
    // A scene file, or a world (.wrl) to show in the preview window.
    void OpenScenePath(const std::string& path);
    void PreviewCommand();
    void ShowPreview(const QString& worldPath);
    void DeleteCommand();
    void ChooseEditMode(int mode);
    void ChooseShape(int index);
    void UndoCommand();
    void ReloadLibrary();   // F5: from the library folder
    void RefreshLibrary();  // the library file of start-up or the last F5
    void OpenHelp(const QString& topic);
    // The window listing the keys and mouse gestures.
    void ShowKeyList();

    // The preview world's path.
    static QString PreviewPath();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildCommands();
    void PopulateShapes();
    void RefreshShapesSelection();
    void RefreshRecentMenu();
    void UpdateTitle();
    void UpdateStatus();
    bool MaybeSave();
    bool LoadScene(std::string path);
    void DocumentEdited();
    SceneFileHooks Hooks();
    // Reads the library file; problems go to the user.
    void LoadLibrary();
    bool MayWrite(const std::string& path);

    EditorModel model_;
    RibbonBar* ribbon_ = nullptr;
    SceneCanvas* canvas_ = nullptr;
    QLabel* modeLabel_ = nullptr;
    QLabel* positionLabel_ = nullptr;
    QPointer<PreviewWindow> preview_;
    KeyListDialog* keyList_ = nullptr;
};
