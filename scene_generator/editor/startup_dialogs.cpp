/*
 * Builds the start-up and About dialogs from one painted banner picture. SplashPicture draws the
 * banner. SplashScreen shows it at full size and ShowAboutBox scales it down. PlaceLikeSplash puts
 * both the splash and the tip dialog at the same screen spot. TipDialog steps through a fixed set
 * of three tips with a counter the caller owns, so a later tip dialog in the same run carries on
 * where the last one stopped.
 */
#include "startup_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "export_command.h"

namespace {

const char* const kTips[3] = {"This is tip A", "This is tip B", "This is tip C"};

// Paints a 640 × 180 banner in white on a solid colour. The title is 36 pt bold, centred in the
// band from y 20 to 110, and the subtitle is 14 pt, centred from y 110 to 150.
QPixmap SplashPicture() {
    QPixmap pixmap(640, 180);
    pixmap.fill(QColor(40, 70, 110));
    QPainter p(&pixmap);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPointSize(36);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 20, 640, 90), Qt::AlignCenter, "plavik7");
    font.setPointSize(14);
    font.setBold(false);
    p.setFont(font);
    p.drawText(QRect(0, 110, 640, 40), Qt::AlignCenter, "Scene generator for the ZAVO simulator");
    return pixmap;
}

}  // namespace

void PlaceLikeSplash(QWidget* dialog) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->geometry();
        // The offsets 320 and 90 are half of the banner's 640 × 180, so an area the banner's size
        // is centred on the primary screen. With no primary screen the dialog stays where the
        // window system puts it.
        dialog->move(desk.width() / 2 - 320, desk.height() / 2 - 90);
    }
}

SplashScreen::SplashScreen(QWidget* parent) : QDialog(parent) {
    setWindowTitle("plavik7");
    setWindowFlag(Qt::FramelessWindowHint);
    auto* picture = new QLabel;
    picture->setPixmap(SplashPicture());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addWidget(buttons);
    PlaceLikeSplash(this);
    // The timer is tied to the dialog, so it does not fire once the dialog is gone. timedOut_ is
    // set before accept() because the timeout and OK both end in Accepted, and only this flag
    // tells them apart.
    QTimer::singleShot(2000, this, [this] {
        timedOut_ = true;
        accept();
    });
}

TipDialog::TipDialog(int& tipIndex, QWidget* parent) : QDialog(parent), tipIndex_(tipIndex) {
    setWindowTitle("Tip of the Day");
    // The dialog deletes itself when closed, so it must be created with new and must not be used
    // after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    // The modulo keeps any non-negative counter inside the three entries of kTips.
    text_ = new QLabel(kTips[tipIndex_ % 3]);
    text_->setObjectName("TipText");
    QFont font("Cambria");
    font.setPixelSize(18);
    font.setWeight(QFont::Light);
    font.setItalic(true);
    text_->setFont(font);
    text_->setMinimumSize(320, 80);
    show_ = new QCheckBox("Show tips on startup");
    show_->setObjectName("ShowTips");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Help);
    // An ActionRole button does not close the dialog; only OK accepts it.
    QPushButton* next = buttons->addButton("Next Tip", QDialogButtonBox::ActionRole);
    next->setObjectName("NextTip");
    connect(next, &QPushButton::clicked, this, &TipDialog::NextTip);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::helpRequested, this,
            [this] { emit helpRequested("hlp/Plavik.chm::/plavik7/pv_properties.html"); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(show_);
    layout->addWidget(buttons);
    PlaceLikeSplash(this);
}

bool TipDialog::ShowOnStartup() const {
    return show_->isChecked();
}

void TipDialog::NextTip() {
    // The counter wraps from 2 back to 0 and is written through the reference, so the caller's
    // counter moves on as well.
    tipIndex_ = (tipIndex_ + 1) % 3;
    text_->setText(kTips[tipIndex_]);
}

void ShowAboutBox(QWidget* parent) {
    QDialog box(parent);
    box.setWindowTitle("About plavik7");
    auto* icon = new QLabel;
    // 96 × 27 is exactly 0.15 of 640 × 180, so the scaled banner keeps its shape without cropping.
    icon->setPixmap(QPixmap(SplashPicture().scaled(96, 27, Qt::KeepAspectRatio)));
    auto* text = new QLabel(QString(kPlavikVersionText) +
                            "\nScene generator for the ZAVO driving simulator");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    auto* layout = new QVBoxLayout(&box);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(text);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // exec() runs the box modally. The stack dialog owns the labels and buttons through its layout
    // and frees them when the function returns.
    box.exec();
}
