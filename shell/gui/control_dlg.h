#pragma once

#include <QDialog>

class QPushButton;

// "Network Control Configuration": one button per plug-in slot showing the
// connected model's title.
class Control : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kSlots = 6;

    explicit Control(QWidget* parent = nullptr);
    // Slot i connected (title shown) or free.
    void setSlot(int slot, bool connected, const QString& title);
    QPushButton* slotButton(int slot) const { return slots_[slot]; }

  Q_SIGNALS:
    // The user clicked a connected slot's button.
    void disconnectRequested(int slot);

  private:
    QPushButton* slots_[kSlots];
    bool connected_[kSlots] = {};
};
