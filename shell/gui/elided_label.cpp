/*
 * Draws a one-line label itself instead of leaving it to QLabel, cutting the text with an ellipsis
 * to fit the contents rectangle less the margin, while text() keeps the whole string. The size
 * hints ask for the width of widest_ (or of the text) but let the layout shrink it to a couple of
 * letters, and the tooltip handler shows the whole text only when elided() finds it cut.
 */
#include "shell/gui/elided_label.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

ElidedLabel::ElidedLabel(const QString& widest, QWidget* parent) : QLabel(parent), widest_(widest) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // paintEvent draws the raw string, so markup would show as literal characters; plain text
    // keeps QLabel's own handling the same.
    setTextFormat(Qt::PlainText);
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics m = fontMetrics();
    const int width = m.horizontalAdvance(widest_.isEmpty() ? text() : widest_);
    const QMargins margins = contentsMargins();
    // Frame and margin count on both sides: a frame width of 1 and margin 1 give edge 4.
    const int edge = 2 * (frameWidth() + margin());
    return {width + margins.left() + margins.right() + edge + 4,
            m.height() + margins.top() + margins.bottom() + edge};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics m = fontMetrics();
    const QMargins margins = contentsMargins();
    // Room for a letter or two and the ellipsis.
    const int edge = 2 * (frameWidth() + margin());
    return {
        m.horizontalAdvance(QStringLiteral("Mm\u2026")) + margins.left() + margins.right() + edge,
        m.height() + margins.top() + margins.bottom() + edge};
}

bool ElidedLabel::elided() const {
    // Uses the same width paintEvent draws into, contentsRect less the margin on each side, so the
    // tooltip appears exactly when the text is cut.
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width() - 2 * margin();
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // elidedText returns the text unchanged when it fits, else cuts it at the right end and
    // appends the ellipsis.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(r, static_cast<int>(alignment() | Qt::TextSingleLine), shown);
}

bool ElidedLabel::event(QEvent* event) {
    // The whole text as the tip, only when it is cut (or a tip of its own was set).
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (elided()) {
            QToolTip::showText(help->globalPos(), text(), this);
        } else {
            QToolTip::hideText();
        }
        // Marks the tooltip event as handled so QLabel's own tooltip handling does not run.
        return true;
    }
    return QLabel::event(event);
}
