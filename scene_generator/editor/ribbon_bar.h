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

class QAction;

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

    // Fills the recent items: (label, full path) pairs.
    void SetRecentItems(const QList<QPair<QString, QString>>& items);

  signals:
    void recentChosen(int index);

  private:
    QAction* Add(const QString& symbol, const QString& label, const QString& tip = {},
                 bool checkable = false);
    QWidget* Group(const QString& title, const QList<QWidget*>& items);
    QToolButton* Button(const QString& symbol);

    QHash<QString, QAction*> commands_;
    QTabWidget* tabs_ = nullptr;
    QListWidget* styles_ = nullptr;
    QListWidget* shapes_ = nullptr;
    QMenu* appMenu_ = nullptr;
    QMenu* recentMenu_ = nullptr;
};

// The picture of an edit mode in the Style gallery.
QIcon EditModeIcon(int mode);
