#include "view/key_list_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

KeyListDialog::KeyListDialog(const QString& title, const std::vector<KeyListRow>& rows,
                             QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    auto* list = new QTreeWidget(this);
    list->setColumnCount(2);
    list->setHeaderLabels({"Key or mouse", "Does"});
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    QTreeWidgetItem* section = nullptr;
    for (const KeyListRow& row : rows) {
        if (!*row.keys) {
            section = new QTreeWidgetItem(list, {QString::fromUtf8(row.action)});
            QFont bold = section->font(0);
            bold.setBold(true);
            section->setFont(0, bold);
            section->setFirstColumnSpanned(true);
            section->setExpanded(true);
            text_ += QString::fromUtf8(row.action) + "\n";
            continue;
        }
        const QStringList cells{QString::fromUtf8(row.keys), QString::fromUtf8(row.action)};
        auto* item =
            section ? new QTreeWidgetItem(section, cells) : new QTreeWidgetItem(list, cells);
        item->setToolTip(1, cells[1]);
        text_ += "  " + cells[0] + ": " + cells[1] + "\n";
    }
    list->expandAll();
    list->setIndentation(8);
    list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    list->header()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addWidget(buttons);
    // Wide enough for the longest row where the screen allows; the list scrolls otherwise.
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const KeyListRow& row : rows)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(row.keys)) +
                                      metrics.horizontalAdvance(QString::fromUtf8(row.action)));
    resize(std::min(widest + 80, 760),
           std::min(static_cast<int>(rows.size()) * (metrics.height() + 6) + 110, 560));
}
