#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QString>

// Marks a refused dialog field (red, with the reason as its tip) or clears the mark.
inline void MarkField(QLineEdit* edit, const QString& problem) {
    edit->setStyleSheet(problem.isEmpty() ? QString() : QStringLiteral("background: #ffc8c8;"));
    edit->setToolTip(problem);
    edit->setProperty("refused", !problem.isEmpty());
}

// A dialog's line that says why its last Apply was refused.
inline QLabel* MakeProblemLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName("problem");
    label->setStyleSheet(QStringLiteral("color: #b00000;"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

inline void ShowProblem(QLabel* label, const QString& text) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
}
