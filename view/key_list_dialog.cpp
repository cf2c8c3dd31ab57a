/*
 * Builds a read-only two-column tree of keys and what they do. A row with empty keys starts a bold
 * section that spans both columns, and each later row goes under the most recent section, or at
 * the top level if no section has started yet. A plain-text copy of the list is built alongside
 * for Text(). The dialog is then sized to fit every row, capped at most of the screen.
 */
#include "view/key_list_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QScreen>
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
        // keys is dereferenced here, so it must never be null; "" is what marks a section.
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
    list->header()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    layout->addWidget(buttons);
    // Big enough for every row where the screen allows; the list scrolls otherwise.
    list->resizeColumnToContents(0);
    list->resizeColumnToContents(1);
    // The font height keeps the estimate positive when row 0 gives no size hint.
    const int rowHeight = std::max(list->sizeHintForRow(0), fontMetrics().height());
    // Example: 20 rows of 18 px give 360 px, plus the header height, the buttons' height and 50
    // px.
    const QSize wanted(
        list->columnWidth(0) + static_cast<QAbstractItemView*>(list)->sizeHintForColumn(1) + 60,
        static_cast<int>(rows.size()) * rowHeight + list->header()->sizeHint().height() +
            buttons->sizeHint().height() + 50);
    const QRect screen =
        parent && parent->screen() ? parent->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // The size is capped at 90% of the available screen. Without a parent screen, 1024x768 is
    // assumed, which caps the dialog at 921x691.
    resize(std::min(wanted.width(), screen.width() * 9 / 10),
           std::min(wanted.height(), screen.height() * 9 / 10));
}
