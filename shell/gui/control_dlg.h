#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

// "Network Control Configuration": one button per plug-in slot showing the
// connected model's title, and the controller FMUs run in the loop.
class Control : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kSlots = 6;

    explicit Control(QWidget* parent = nullptr);
    // Slot i connected (title shown) or free.
    void setSlot(int slot, bool connected, const QString& title);
    QPushButton* slotButton(int slot) const { return slots_[slot]; }
    // Why plug-ins cannot connect, shown above the slots; empty hides it.
    void setNote(const QString& text);
    QString note() const;
    // The controller FMUs in the loop, one line each.
    void setFmus(const QStringList& lines);
    QListWidget* fmuList() const { return fmuList_; }
    QPushButton* addFmuButton() const { return addFmu_; }
    QPushButton* removeFmuButton() const { return removeFmu_; }

  Q_SIGNALS:
    // The user clicked a connected slot's button.
    void disconnectRequested(int slot);
    void addFmuRequested();
    // The user removes the FMU of that line.
    void removeFmuRequested(int row);

  private:
    QLabel* note_ = nullptr;
    QPushButton* slots_[kSlots];
    bool connected_[kSlots] = {};
    QListWidget* fmuList_ = nullptr;
    QPushButton* addFmu_ = nullptr;
    QPushButton* removeFmu_ = nullptr;
};
