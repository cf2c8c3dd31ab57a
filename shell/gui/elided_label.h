// A one-line label that fits any width: a text too long for it is cut with
// "…", and the whole text is its tooltip. text() keeps the whole text.
#pragma once

#include <QLabel>

class ElidedLabel : public QLabel {
  public:
    // `widest` sets the width asked for (sizeHint); empty: the text's own.
    explicit ElidedLabel(const QString& widest = QString(), QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Whether the text is cut at the present width.
    bool elided() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QString widest_;
};
