/*
 * Builds the plug-in control dialog: six checkable slot buttons that mirror the server's
 * connections, a row of network check boxes, a list of controller FMUs with Add and Remove
 * buttons, and a hidden note line. The dialog changes nothing by itself; it emits
 * disconnectRequested, addFmuRequested and removeFmuRequested, and its owner reports the outcome
 * back through setSlot and setFmus. connected_ is the state shared by setSlot and the click
 * handlers, which keeps each button's check mark in step with the last reported connection.
 */
#include "shell/gui/control_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

Control::Control(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Network Control Configuration");
    auto* plugins = new QGroupBox("Plugins (Click to disconnect)", this);
    auto* grid = new QGridLayout(plugins);
    // Slots 0..2 down the left column, 3..5 down the right one.
    for (int i = 0; i < kSlots; ++i) {
        slots_[i] = new QPushButton(plugins);
        slots_[i]->setCheckable(true);
        slots_[i]->setFlat(true);
        slots_[i]->setMinimumWidth(160);
        // Row i % 3 and column i / 3: slot 4, for example, lands at row 1, column 1, the middle of
        // the right column.
        grid->addWidget(slots_[i], i % 3, i / 3);
        // i is captured by value, so each lambda keeps its own slot index. A checkable button has
        // already toggled itself when clicked is emitted, so the handler sets the mark back, and a
        // click on a free slot emits nothing.
        connect(slots_[i], &QPushButton::clicked, this, [this, i] {
            // The button shows the connection; only the server changes it.
            slots_[i]->setChecked(connected_[i]);
            if (connected_[i]) Q_EMIT disconnectRequested(i);
        });
    }

    auto* network = new QGroupBox("Active Network", this);
    auto* netLayout = new QHBoxLayout(network);
    auto* molte = new QCheckBox("MOLTE", network);
    molte->setChecked(true);
    auto* corba = new QCheckBox("CORBA", network);
    auto* dis = new QCheckBox("DIS", network);
    // These two boxes are shown but cannot be changed; the two created inline in the loop stay
    // enabled.
    corba->setEnabled(false);
    dis->setEnabled(false);
    for (QCheckBox* c :
         {molte, new QCheckBox("HLA", network), new QCheckBox("JAUS", network), corba, dis})
        netLayout->addWidget(c);

    auto* fmus = new QGroupBox("FMU controllers", this);
    fmuList_ = new QListWidget(fmus);
    fmuList_->setMaximumHeight(80);
    addFmu_ = new QPushButton("Add FMU...", fmus);
    removeFmu_ = new QPushButton("Remove", fmus);
    // No row is current yet; the currentRowChanged handler below enables Remove once a line is
    // selected and disables it again on -1.
    removeFmu_->setEnabled(false);
    connect(addFmu_, &QPushButton::clicked, this, &Control::addFmuRequested);
    connect(removeFmu_, &QPushButton::clicked, this, [this] {
        // currentRow() is -1 when no line is selected, so the signal only ever carries a real row
        // index.
        if (fmuList_->currentRow() >= 0) Q_EMIT removeFmuRequested(fmuList_->currentRow());
    });
    connect(fmuList_, &QListWidget::currentRowChanged, this,
            [this](int row) { removeFmu_->setEnabled(row >= 0); });
    auto* fmuButtons = new QVBoxLayout;
    fmuButtons->addWidget(addFmu_);
    fmuButtons->addWidget(removeFmu_);
    fmuButtons->addStretch();
    auto* fmuLayout = new QHBoxLayout(fmus);
    // Stretch factor 1 gives the list all spare width; addStretch above keeps the two buttons at
    // the top of their column.
    fmuLayout->addWidget(fmuList_, 1);
    fmuLayout->addLayout(fmuButtons);

    auto* ok = new QPushButton("OK", this);
    auto* help = new QPushButton("Help", this);
    // OK only hides the dialog, so its widgets and connected_ keep their state for the next time
    // it is shown.
    connect(ok, &QPushButton::clicked, this, &QDialog::hide);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(help);

    note_ = new QLabel(this);
    note_->setWordWrap(true);
    note_->setStyleSheet("color: #b00000;");
    note_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note_);
    layout->addWidget(plugins);
    layout->addWidget(network);
    layout->addWidget(fmus);
    layout->addLayout(buttons);
}

void Control::setSlot(int slot, bool connected, const QString& title) {
    // Slot numbers outside 0..5 are ignored.
    if (slot < 0 || slot >= kSlots) return;
    connected_[slot] = connected;
    slots_[slot]->setChecked(connected);
    // A free slot's button shows no text.
    slots_[slot]->setText(connected ? title : QString());
}

void Control::setNote(const QString& text) {
    note_->setText(text);
    note_->setVisible(!text.isEmpty());
}

QString Control::note() const {
    return note_->text();
}

void Control::setFmus(const QStringList& lines) {
    // The list is rebuilt from scratch each time, so a removed FMU's line disappears and the
    // selection starts over.
    fmuList_->clear();
    fmuList_->addItems(lines);
    // Each item's tooltip repeats its whole line, which matters for summaries wider than the list.
    for (int i = 0; i < fmuList_->count(); ++i) fmuList_->item(i)->setToolTip(lines[i]);
    // Remove is enabled only when a row is still current after the refill.
    removeFmu_->setEnabled(fmuList_->currentRow() >= 0);
}
