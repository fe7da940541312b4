/*
 * Builds a fixed-size dialog once in the constructor, placing its parts in dialog units of its own
 * font. Every later show passes through setVisible, which moves the frame before the base class
 * makes it visible.
 */
#include "app/AboutDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "app/AppIcon.h"
#include "app/DialogUnits.h"
#include "app/WindowPlacement.h"
#include "texts/Texts.h"

namespace morvane {

CAboutDlg::CAboutDlg(QWidget* owner) : QDialog(owner) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(kAboutCaption));
    setFont(dialogFont());
    // Must follow setFont: the units are measured from the font the dialog has at this point.
    const DialogUnits du(font());

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    const QRect iconPlace = du.rect(14, 14, 21, 20);
    // Horizontal and vertical units scale differently, so the place is rarely square. With base
    // units 6 by 13 it is 32 by 33 pixels, and the icon gets 32 by 32.
    const int side = std::min(iconPlace.width(), iconPlace.height());
    icon->setGeometry(iconPlace.x(), iconPlace.y(), side, side);
    icon->setPixmap(appIcon().pixmap(side, side));

    auto* version = new QLabel(QString::fromUtf8(kAboutVersionText), this);
    version->setGeometry(du.rect(42, 14, 114, 8));
    auto* about = new QLabel(QString::fromUtf8(kAboutLineText), this);
    about->setGeometry(du.rect(42, 26, 114, 8));

    auto* ok = new QPushButton(QString::fromUtf8(kOkText), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(du.rect(113, 41, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    setFixedSize(du.size(170, 62));
}

void CAboutDlg::setVisible(bool visible) {
    QWidget* owner = parentWidget();
    // With no owner or screen there is nothing to centre on, and the dialog is shown wherever Qt
    // puts it.
    if (visible && owner != nullptr && screen() != nullptr) {
        centreFrame(*this, owner->frameGeometry(), screen()->availableGeometry());
    }
    QDialog::setVisible(visible);
}

}  // namespace morvane
