/*
 * Builds a ribbon-like bar in two steps. First every command is registered as a named QAction in
 * commands_. Then the File menu, the Home and View tabs and the corner buttons are assembled from
 * those same actions. Command() looks actions up by symbol, so each Add call must come before any
 * menu entry or Button that uses that symbol. Home groups listed in folding_ can collapse into one
 * menu button each: Fold shows one form or the other, and FitGroups runs on each resize of the
 * page and folds the fewest groups that make the layout fit. SetRecentItems rebuilds the
 * recent-files submenu and reports picks by index through recentChosen.
 */
#include "ribbon_bar.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "editor_ops.h"

namespace {
// Fixed height of both galleries, and the least height the style gallery may take.
constexpr int kGalleryHeight = 92;
}  // namespace

// Paints a 48x48 picture on a green ground for one edit mode. Any mode value outside the four
// cases gets the default drawing.
QIcon EditModeIcon(int mode) {
    QPixmap pixmap(48, 48);
    pixmap.fill(QColor(90, 120, 60));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (mode) {
        case kModeTerrain:
            p.setBrush(QColor(150, 110, 40));
            p.setPen(Qt::NoPen);
            p.drawPolygon(QPolygon({{0, 44}, {16, 14}, {28, 30}, {36, 20}, {48, 44}}));
            p.setBrush(Qt::white);
            p.drawPolygon(QPolygon({{12, 22}, {16, 14}, {20, 22}}));
            break;
        case kModeRoads:
            p.setPen(QPen(QColor(60, 60, 60), 10));
            p.drawLine(4, 44, 44, 4);
            p.setPen(QPen(Qt::white, 2, Qt::DashLine));
            p.drawLine(4, 44, 44, 4);
            break;
        case kModeTrees:
            p.setPen(QPen(QColor(90, 60, 30), 4));
            p.drawLine(24, 44, 24, 30);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(30, 90, 30));
            p.drawEllipse(QPoint(24, 20), 14, 14);
            break;
        case kModeBuildings:
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(QColor(200, 190, 170));
            p.drawRect(10, 18, 28, 26);
            p.setBrush(QColor(160, 50, 40));
            p.drawPolygon(QPolygon({{6, 18}, {24, 4}, {42, 18}}));
            break;
        default:
            p.setPen(QPen(Qt::black, 3));
            p.drawLine(30, 10, 30, 36);
            p.setBrush(Qt::black);
            p.drawEllipse(QPoint(24, 36), 6, 5);
            p.drawLine(30, 10, 40, 16);
            break;
    }
    return QIcon(pixmap);
}

// Every Add comes first, because the menus and buttons below fetch their actions by symbol and
// would get null for a symbol not yet added.
RibbonBar::RibbonBar(QWidget* parent) : QWidget(parent) {
    setObjectName("Ribbon");
    // Application menu (IDM_FILEMENU).
    Add("IDM_NEW", "New Scene");
    Add("IDM_OPEN", "Open");
    Add("IDM_SAVE", "Save");
    Add("IDM_SAVEAS", "Save As ...");
    Add("IDM_SAVEASPVK", "Save As PVK");
    Add("IDM_EXPORT", "Save As VRML");
    Add("IDM_PRINTPREVIEW", "Preview");
    Add("IDM_PRINT", "Print");
    Add("IDM_PREVIEW", "Preview Scenery");
    Add("IDM_RIBBONEXIT", "Exit Button");
    Add("IDM_REFRESHLIB", "Refresh Library");
    // A checkable command acts as an on/off toggle whose state lives in the action, so each widget
    // showing that action shows the same state.
    Add("IDM_TRAFFIC", "Traffic vehicles",
        "Traffic\nAdditional vehicles in the scenery (requires Simulink to activate)", true);
    Add("IDM_CONES", "Traffic Cones",
        "Cones\nAdd traffic cones to the scenery (requires Simulink to activate)", true);
    Add("IDM_SHOWGRID", "Show Grid", "Show Grid\nShow grid lines in terrain definition", true);
    // An empty tip leaves the action's tooltip unset, since Add skips empty tips.
    Add("IDM_SNOW", "Add Snow", {}, true);
    Add("IDM_WATER", "Add Water", {}, true);
    Add("Copy", "Copy");
    Add("SceneSettings", "Scene Config", "Scene Settings\nConfigure Scene settings");
    Add("FolderSettings", "Work Folders", "Plavik Work Folder Configuration\nFolders");
    Add("SceneProperties", "Properties", "Scenery File Properties\nProperties");
    Add("ColorSettings", "Color Settings", "Color Configuration\nColors");
    Add("IDM_DELETE", "Delete");
    Add("IDM_SMOOTH", "Smooth",
        "Smoothen\nApply smoothing filter to the current object.\nSmoothen current object");
    Add("cmdHelp", "Help");

    // The menu holds the same QAction objects as the buttons, so a change to an action's enabled
    // or checked state shows in every place at once.
    appMenu_ = new QMenu(this);
    appMenu_->setObjectName("IDM_FILEMENU");
    appMenu_->addAction(Command("IDM_NEW"));
    appMenu_->addAction(Command("IDM_OPEN"));
    appMenu_->addAction(Command("IDM_SAVE"));
    QMenu* saveAs = appMenu_->addMenu("Save As");
    saveAs->setObjectName("SaveAsSplitButton");
    saveAs->addAction(Command("IDM_SAVEAS"));
    saveAs->addAction(Command("IDM_SAVEASPVK"));
    saveAs->addAction(Command("IDM_EXPORT"));
    appMenu_->addAction(Command("IDM_PRINTPREVIEW"));
    appMenu_->addAction(Command("IDM_PRINT"));
    appMenu_->addSeparator();
    // Empty until SetRecentItems fills it; from then on that call also disables it when the list
    // is empty.
    recentMenu_ = appMenu_->addMenu("Recent scenery files");
    recentMenu_->setObjectName("IDM_MRU");
    appMenu_->addSeparator();
    appMenu_->addAction(Command("IDM_RIBBONEXIT"));

    auto* fileButton = new QToolButton(this);
    fileButton->setObjectName("FileMenuButton");
    fileButton->setText("File");
    fileButton->setMenu(appMenu_);
    // InstantPopup opens the menu on any click; the button has no action of its own.
    fileButton->setPopupMode(QToolButton::InstantPopup);
    auto* quickSave = new QToolButton(this);
    // Shares the IDM_SAVE action with the menu, so both trigger the same command and show the same
    // state.
    quickSave->setDefaultAction(Command("IDM_SAVE"));
    quickSave->setAutoRaise(true);
    auto* help = new QToolButton(this);
    help->setDefaultAction(Command("cmdHelp"));
    // Setting the text after the default action replaces the label the action gave the button.
    help->setText("?");
    help->setAutoRaise(true);

    styles_ = new QListWidget(this);
    styles_->setObjectName("cmdBorderStyles");
    shapes_ = new QListWidget(this);
    shapes_->setObjectName("cmdShapes");
    // Settings shared by both galleries; the fixed height keeps the whole bar at one height.
    for (QListWidget* gallery : {styles_, shapes_}) {
        gallery->setMovement(QListView::Static);
        gallery->setFixedHeight(kGalleryHeight);
        gallery->setSelectionMode(QAbstractItemView::SingleSelection);
        gallery->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    // The five modes as a compact list, all of them in sight.
    styles_->setViewMode(QListView::ListMode);
    styles_->setFlow(QListView::TopToBottom);
    styles_->setWrapping(false);
    styles_->setIconSize(QSize(16, 16));
    styles_->setUniformItemSizes(true);
    styles_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styles_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int m = 0; m < kEditModeCount; ++m) {
        styles_->addItem(new QListWidgetItem(EditModeIcon(m), kEditModeNames[m]));
    }
    // frameWidth counts one side, so it is doubled. The items must already be added, because both
    // size hints are measured from them. Worked example: with a row hint of 20 and a frame of 1,
    // the height is max(92, 5*20 + 2 + 2) = 104, which is taller than the usual gallery height.
    const int frame = 2 * styles_->frameWidth();
    styles_->setFixedSize(
        styles_->sizeHintForColumn(0) + frame + 8,
        std::max(kGalleryHeight, kEditModeCount * styles_->sizeHintForRow(0) + frame + 2));
    // The objects as pictures in a row that takes the width left over.
    shapes_->setViewMode(QListView::IconMode);
    shapes_->setFlow(QListView::LeftToRight);
    shapes_->setWrapping(false);
    shapes_->setIconSize(QSize(40, 40));
    shapes_->setGridSize(QSize(72, 70));
    // Room for at least four grid cells of 72 pixels, plus the frame on both sides: 288 +
    // 2*frameWidth.
    shapes_->setMinimumWidth(4 * 72 + 2 * shapes_->frameWidth());
    // Expanding lets the shapes gallery take the width that the other groups leave over.
    shapes_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Created without a parent; addTab later reparents it into the tab widget.
    home_ = new QWidget;
    homeLayout_ = new QHBoxLayout(home_);
    homeLayout_->setContentsMargins(2, 2, 2, 2);
    // Groups in the tab's order; a narrow window folds them, first the last one
    // given here, into one button each with their commands in a menu.
    FoldingGroup sceneFile = AddFoldingGroup(
        "Scene File",
        {Button("IDM_NEW"), Button("IDM_OPEN"), Button("IDM_SAVE"), Button("IDM_PREVIEW")});
    FoldingGroup settings = AddFoldingGroup(
        "Settings",
        {Button("SceneSettings"), Button("SceneProperties"), Button("FolderSettings"),
         Button("ColorSettings"), Button("IDM_SNOW"), Button("IDM_WATER"), Button("IDM_SHOWGRID")});
    // Not a folding group: stretch 1 gives it the spare width. The shapes gallery lands in column
    // 0 and the styles gallery in column 1.
    homeLayout_->addWidget(Group("Add Components", {shapes_, styles_}), 1);
    FoldingGroup objects =
        AddFoldingGroup("Additional Objects", {Button("IDM_TRAFFIC"), Button("IDM_CONES")});
    FoldingGroup remove = AddFoldingGroup(
        "Delete", {Button("IDM_DELETE"), Button("IDM_SMOOTH"), Button("IDM_REFRESHLIB")});
    // The fold order differs from the order on screen. "Additional Objects" folds first, "Scene
    // File" last, and Fold(count) always folds a prefix of this vector.
    folding_ = {objects, settings, remove, sceneFile};
    // The page may be as narrow as its groups all folded.
    Fold(folding_.size());
    home_->setMinimumWidth(homeLayout_->sizeHint().width());
    Fold(0);
    // From here on, each resize of the page runs FitGroups through eventFilter.
    home_->installEventFilter(this);

    auto* view = new QWidget;
    auto* viewLayout = new QHBoxLayout(view);
    viewLayout->setContentsMargins(2, 2, 2, 2);
    // IDM_SHOWGRID also appears on the Home tab. Both buttons share one checkable action, so their
    // check marks always agree.
    viewLayout->addWidget(
        Group("Output and View", {Button("IDM_PRINT"), Button("Copy"), Button("IDM_SHOWGRID")}));
    viewLayout->addStretch(1);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("RibbonTabs");
    tabs_->addTab(home_, "Home");
    tabs_->addTab(view, "View");
    // The File button and quick save sit left of the tab bar, and help sits at its right.
    auto* corner = new QWidget;
    auto* cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 0, 0);
    cornerLayout->addWidget(fileButton);
    cornerLayout->addWidget(quickSave);
    tabs_->setCornerWidget(corner, Qt::TopLeftCorner);
    tabs_->setCornerWidget(help, Qt::TopRightCorner);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
}

// The action is a child of the bar. Adding a symbol twice replaces the hash entry, so Command then
// returns the later action.
QAction* RibbonBar::Add(const QString& symbol, const QString& label, const QString& tip,
                        bool checkable) {
    auto* action = new QAction(label, this);
    action->setObjectName(symbol);
    action->setCheckable(checkable);
    if (!tip.isEmpty()) action->setToolTip(tip);
    commands_.insert(symbol, action);
    return action;
}

// Builds both forms of a group and adds them side by side to homeLayout_, with the folded button
// hidden. The popup menu holds the default actions of the group's tool buttons only; other widgets
// in the group are left out of the menu. homeLayout_ must already exist when this is called.
RibbonBar::FoldingGroup RibbonBar::AddFoldingGroup(const QString& title,
                                                   const QList<QWidget*>& items) {
    FoldingGroup group;
    group.full = Group(title, items);
    group.folded = new QToolButton;
    group.folded->setObjectName("Folded " + title);
    group.folded->setText(title);
    group.folded->setToolButtonStyle(Qt::ToolButtonTextOnly);
    group.folded->setPopupMode(QToolButton::InstantPopup);
    group.folded->setAutoRaise(true);
    auto* menu = new QMenu(group.folded);
    for (QWidget* item : items) {
        if (auto* button = qobject_cast<QToolButton*>(item))
            menu->addAction(button->defaultAction());
    }
    group.folded->setMenu(menu);
    group.folded->hide();
    homeLayout_->addWidget(group.full);
    homeLayout_->addWidget(group.folded, 0, Qt::AlignTop);
    return group;
}

// A count at or above folding_.size() folds every group. Invalidating makes the next sizeHint
// reflect the new visibility, which FitGroups and UnfoldedWidth read right after the call.
void RibbonBar::Fold(size_t count) {
    for (size_t k = 0; k < folding_.size(); ++k) {
        folding_[k].full->setVisible(k >= count);
        folding_[k].folded->setVisible(k < count);
    }
    homeLayout_->invalidate();
}

// Starts from everything unfolded and folds one more group at a time until the hint fits the page
// or all are folded. Example: page 800, hints 950, 870, 760 fold two groups and stop.
void RibbonBar::FitGroups() {
    size_t count = 0;
    Fold(0);
    while (count < folding_.size() && homeLayout_->sizeHint().width() > home_->width())
        Fold(++count);
}

// Measures with nothing folded, then restores the previous state. The restore works because Fold
// keeps the folded groups a prefix of folding_, so the count alone is enough to rebuild it.
int RibbonBar::UnfoldedWidth() {
    const size_t folded = FoldedCount();
    Fold(0);
    const int page = homeLayout_->sizeHint().width();
    Fold(folded);
    // The tab widget's frame and margins around the page.
    return page + std::max(0, tabs_->minimumSizeHint().width() - home_->minimumWidth()) + 8;
}

// isHidden reflects only explicit hiding, so the count is right even while the bar itself is not
// shown.
size_t RibbonBar::FoldedCount() const {
    size_t count = 0;
    for (const FoldingGroup& group : folding_) count += group.full->isHidden();
    return count;
}

// The event is passed on unchanged, so the resize itself still goes ahead.
bool RibbonBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == home_ && event->type() == QEvent::Resize) FitGroups();
    return QWidget::eventFilter(watched, event);
}

QToolButton* RibbonBar::Button(const QString& symbol) {
    auto* button = new QToolButton;
    button->setDefaultAction(Command(symbol));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    // Never squeezed below its text: a group that has no room folds instead.
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return button;
}

// Buttons fill a column three deep before moving right. Example: four buttons go to (0,0), (1,0),
// (2,0), (0,1). A gallery after one button skips to a fresh column and spans all three rows.
QWidget* RibbonBar::Group(const QString& title, const QList<QWidget*>& items) {
    auto* box = new QGroupBox(title);
    box->setAlignment(Qt::AlignHCenter);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    // Small buttons stack three high; galleries take a column each.
    int column = 0, row = 0;
    for (QWidget* item : items) {
        if (qobject_cast<QListWidget*>(item)) {
            if (row != 0) ++column;
            grid->addWidget(item, 0, column++, 3, 1);
            row = 0;
            continue;
        }
        grid->addWidget(item, row, column);
        if (++row == 3) {
            row = 0;
            ++column;
        }
    }
    return box;
}

// clear() deletes the actions the menu created, taking their connections with them. Each new
// action captures its position in `items`, so the index emitted refers to that list. The full path
// is kept as tooltip, status tip and data.
void RibbonBar::SetRecentItems(const QList<QPair<QString, QString>>& items) {
    recentMenu_->clear();
    for (int i = 0; i < items.size(); ++i) {
        QAction* action = recentMenu_->addAction(items[i].first);
        action->setToolTip(items[i].second);
        action->setStatusTip(items[i].second);
        action->setData(items[i].second);
        connect(action, &QAction::triggered, this, [this, i] { emit recentChosen(i); });
    }
    recentMenu_->setEnabled(!items.isEmpty());
}
