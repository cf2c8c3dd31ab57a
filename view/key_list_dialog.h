// A window listing the keys and mouse gestures of a program, in sections.
#pragma once

#include <QDialog>
#include <vector>

struct KeyListRow {
    const char* keys;  // "" starts a section named by `action`
    const char* action;
};

class KeyListDialog : public QDialog {
    Q_OBJECT
  public:
    KeyListDialog(const QString& title, const std::vector<KeyListRow>& rows,
                  QWidget* parent = nullptr);
    // The list as plain text, one "keys: action" line a row.
    QString Text() const { return text_; }

  private:
    QString text_;
};
