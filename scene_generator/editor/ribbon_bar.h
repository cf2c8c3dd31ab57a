// A ribbon-like command bar: an application menu with the file commands and
// the recent files, a "Home" tab of labelled groups with two icon galleries
// (edit mode and objects), and a second tab.
#pragma once

#include <QHash>
#include <QIcon>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>
#include <vector>

class QAction;
class QHBoxLayout;

class RibbonBar : public QWidget {
    Q_OBJECT
  public:
    explicit RibbonBar(QWidget* parent = nullptr);

    // The command of that symbol ("IDM_SAVE", "IDM_SHOWGRID", ...), or null.
    QAction* Command(const QString& symbol) const { return commands_.value(symbol); }

    QListWidget* StyleGallery() const { return styles_; }
    QListWidget* ShapesGallery() const { return shapes_; }
    QMenu* ApplicationMenu() const { return appMenu_; }
    QMenu* RecentMenu() const { return recentMenu_; }
    QTabWidget* Tabs() const { return tabs_; }

    // The width the bar needs with no group folded.
    int UnfoldedWidth();
    // How many groups of the Home tab are folded into one button each.
    size_t FoldedCount() const;

    // Fills the recent items: (label, full path) pairs.
    void SetRecentItems(const QList<QPair<QString, QString>>& items);

  signals:
    void recentChosen(int index);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A group of buttons, and the one button that stands for it when folded.
    struct FoldingGroup {
        QWidget* full = nullptr;
        QToolButton* folded = nullptr;
    };
    FoldingGroup AddFoldingGroup(const QString& title, const QList<QWidget*>& items);
    // Folds the first `count` groups of folding_, unfolds the others.
    void Fold(size_t count);
    // Folds as few groups as the page's width allows.
    void FitGroups();

    QAction* Add(const QString& symbol, const QString& label, const QString& tip = {},
                 bool checkable = false);
    QWidget* Group(const QString& title, const QList<QWidget*>& items);
    QToolButton* Button(const QString& symbol);

    QHash<QString, QAction*> commands_;
    QWidget* home_ = nullptr;
    QHBoxLayout* homeLayout_ = nullptr;
    std::vector<FoldingGroup> folding_;  // in the order they fold
    QTabWidget* tabs_ = nullptr;
    QListWidget* styles_ = nullptr;
    QListWidget* shapes_ = nullptr;
    QMenu* appMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
};

// The picture of an edit mode in the Style gallery.
QIcon EditModeIcon(int mode);
