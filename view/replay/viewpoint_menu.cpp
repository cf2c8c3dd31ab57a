/*
 * Rebuilds the viewpoint menu from the scene's list as one action group and ticks the bound
 * viewpoint. Each action binds its viewpoint by index, so unnamed viewpoints and duplicate names
 * work too.
 */
#include "view/replay/viewpoint_menu.h"

#include <QActionGroup>
#include <QMenu>

#include "view/coin/coin_viewer_widget.h"

void FillViewpointMenu(QMenu* menu, CoinViewerWidget* view) {
    menu->clear();
    auto* group = new QActionGroup(menu);
    const auto list = view->Scene().Viewpoints();
    const std::string bound = view->Scene().BoundViewpointName();
    bool ticked = false;
    for (size_t i = 0; i < list.size(); ++i) {
        QString label = QString::fromStdString(list[i].description);
        if (label.isEmpty()) label = QString::fromStdString(list[i].name);
        // The label falls back from the description to the DEF name, then to a number counted from
        // 1.
        if (label.isEmpty()) label = QString("Viewpoint %1").arg(i + 1);
        QAction* a = menu->addAction(label);
        a->setCheckable(true);
        // Only the first entry whose name matches is ticked, so duplicate names still give one
        // tick.
        if (!ticked && !bound.empty() && list[i].name == bound) a->setChecked(ticked = true);
        group->addAction(a);
        QObject::connect(a, &QAction::triggered, view, [view, i] {
            view->Scene().BindViewpointAt(i);
            view->update();
        });
    }
    // A world's first viewpoint is bound at load, named or not.
    if (!ticked && bound.empty() && !group->actions().isEmpty())
        group->actions().first()->setChecked(true);
}
