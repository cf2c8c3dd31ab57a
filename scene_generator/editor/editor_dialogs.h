// The editor's modeless dialogs: scene settings, work folders and the world's
// properties. Each works on the model directly, as its fields change.
#pragma once

#include <QDialog>

#include "editor_model.h"

class QLineEdit;
class QPlainTextEdit;

class SettingsDialog : public QDialog {
    Q_OBJECT
  public:
    SettingsDialog(EditorModel& model, QWidget* parent = nullptr);

  signals:
    // The canvas should be drawn again.
    void repaintRequested();
    // A field changed the scene document.
    void documentChanged();
    void helpRequested(const QString& topic);

  private:
    EditorModel& model_;
};

class FoldersDialog : public QDialog {
    Q_OBJECT
  public:
    FoldersDialog(EditorModel& model, QWidget* parent = nullptr);
    void accept() override;

  signals:
    void helpRequested(const QString& topic);

  private:
    EditorModel& model_;
    QLineEdit* repository_ = nullptr;
};

class PropertiesDialog : public QDialog {
    Q_OBJECT
  public:
    PropertiesDialog(EditorModel& model, QWidget* parent = nullptr);
    void accept() override;

  signals:
    void helpRequested(const QString& topic);
    void documentChanged();

  private:
    EditorModel& model_;
    QLineEdit* title_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QLineEdit* author_ = nullptr;
    QLineEdit* company_ = nullptr;
    QLineEdit* copyright_ = nullptr;
    QLineEdit* contact_ = nullptr;
};
