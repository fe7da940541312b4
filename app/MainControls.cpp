#include "app/MainControls.h"

#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "app/DialogUnits.h"
#include "device/RateTable.h"
#include "texts/Texts.h"

namespace morvane {

namespace {

struct Place {
    int x, y, width, height;
};

template <typename Widget>
Widget* place(const DialogUnits& du, Widget* widget, const char* id, Place at) {
    if (id != nullptr) {
        widget->setObjectName(QString::fromLatin1(id));
    }
    widget->setGeometry(du.rect(at.x, at.y, at.width, at.height));
    return widget;
}

QPushButton* pushButton(QDialog& dialog, const DialogUnits& du, const char* id, const char* text,
                        Place at) {
    auto* button = place(du, new QPushButton(QString::fromUtf8(text), &dialog), id, at);
    // Enter goes to the dialog, which clicks a focused button itself and
    // otherwise closes the window; no button is a default button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QLineEdit* editField(QDialog& dialog, const DialogUnits& du, const char* id, Place at) {
    auto* edit = place(du, new QLineEdit(&dialog), id, at);
    edit->setFrame(true);
    return edit;
}

// The window's size in the template, and the status line's place: the free
// space under the progress bar, from its left edge to the window's right
// margin, one line high.
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 200;
constexpr Place kStatusLine = {50, 180, 263, 10};
// The list of files under the status line, across the window's width.
constexpr int kQueueListGap = 4;
constexpr int kQueueListHeight = 72;
// What the status line leaves below it when it grows: the window's margin at
// its other edges (Open File at 7,7; the path field ends at 320 - 7).
constexpr int kWindowMargin = 7;

}  // namespace

namespace {

// The rate buttons, one group; their texts come from the rate table, in its order.
void addRateButtons(QDialog& dialog, const DialogUnits& du, MainControls& c) {
    static const struct {
        const char* id;
        Place at;
    } rates[kRateCount] = {
        {"1005", {14, 33, 31, 10}}, {"1006", {14, 45, 38, 10}}, {"1007", {14, 56, 38, 11}},
        {"1008", {14, 69, 37, 8}},  {"1009", {14, 80, 37, 10}}, {"1010", {14, 92, 38, 9}},
    };
    c.rateGroup = new QButtonGroup(&dialog);
    c.rateGroup->setExclusive(true);
    for (size_t i = 0; i < c.rate.size(); ++i) {
        auto* radio = place(du, new QRadioButton(QString::fromUtf8(kRates[i].label), &dialog),
                            rates[i].id, rates[i].at);
        // Reached by clicking or with the arrow keys inside the group, never
        // with Tab.
        radio->setFocusPolicy(Qt::ClickFocus);
        c.rateGroup->addButton(radio, static_cast<int>(i));
        c.rate[i] = radio;
    }
}

// The coefficient fields and their labels.
void addCoefficients(QDialog& dialog, const DialogUnits& du, MainControls& c) {
    static const char* const coefIds[] = {"1012", "1013", "1014", "1015", "1016"};
    static const int coefTops[] = {28, 44, 60, 76, 92};
    for (size_t i = 0; i < c.coef.size(); ++i) {
        c.coef[i] = editField(dialog, du, coefIds[i], {172, coefTops[i], 120, 13});
    }

    static_assert(kCoefficientLabels.size() == kCoefficientCount, "a label for every field");
    static const int labelTops[] = {31, 47, 63, 79, 94};
    for (size_t i = 0; i < c.coefLabel.size(); ++i) {
        c.coefLabel[i] = place(du, new QLabel(QString::fromUtf8(kCoefficientLabels[i]), &dialog),
                               nullptr, {144, labelTops[i], 26, 8});
    }
}

// Open File, Play, Stop, Pause, the path, then a0 to b2 (and the list when
// it shows); Tab wraps around and passes over disabled controls.
void setTabOrder(const MainControls& c) {
    QWidget::setTabOrder(c.openFile, c.play);
    QWidget::setTabOrder(c.play, c.stop);
    QWidget::setTabOrder(c.stop, c.pause);
    QWidget::setTabOrder(c.pause, c.path);
    QWidget::setTabOrder(c.path, c.coef[0]);
    for (size_t i = 1; i < c.coef.size(); ++i) {
        QWidget::setTabOrder(c.coef[i - 1], c.coef[i]);
    }
    QWidget::setTabOrder(c.coef.back(), c.playList);
}

}  // namespace

MainControls createMainControls(QDialog& dialog) {
    const DialogUnits du(dialog.font());
    MainControls c;
    addRateButtons(dialog, du, c);

    c.openFile = pushButton(dialog, du, "1000", kOpenFileText, {7, 7, 50, 14});
    c.play = pushButton(dialog, du, "1001", kPlayText, {163, 131, 50, 14});
    c.stop = pushButton(dialog, du, "1002", kStopText, {231, 131, 50, 14});
    // In the free space under Stop, clear of the time display and the bar.
    c.pause = pushButton(dialog, du, "pause", kPauseText, {231, 147, 50, 14});
    c.pause->setEnabled(false);

    c.path = editField(dialog, du, "1003", {65, 7, 248, 14});

    c.time = place(du, new QLabel(QString::fromUtf8(kTimeTemplateText), &dialog), "1004",
                   {50, 135, 30, 8});

    c.progress = place(du, new QProgressBar(&dialog), "1011", {50, 164, 232, 6});
    c.progress->setTextVisible(false);
    c.progress->setRange(0, 100);
    c.progress->setValue(0);

    addCoefficients(dialog, du, c);

    c.boardStatus = place(du, new QLabel(&dialog), "boardStatus", kStatusLine);
    c.boardStatus->setWordWrap(true);

    c.playList = new QListView(&dialog);
    c.playList->setObjectName(QStringLiteral("playList"));
    c.playList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    c.playList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    c.playList->setUniformItemSizes(true);  // a long list lays out at once
    c.playList->hide();

    setTabOrder(c);

    // Smaller, the frame would hide Play, Stop and the bar: the controls keep
    // their places.
    dialog.resize(du.size(kWindowWidth, kWindowHeight));
    dialog.setMinimumSize(dialog.size());
    return c;
}

namespace {

// The status line and the list, from the template's places: what the window
// has beyond the template's width widens both, and the list, when it shows,
// takes the height down to the window's margin. The window is made as tall
// as they need; with `giveBack`, a window no taller than they needed before
// shrinks to what they need now.
void placeStatusAndList(QWidget& window, QLabel& line, bool giveBack) {
    const DialogUnits du(window.font());
    const int extraWidth = std::max(0, window.width() - du.x(kWindowWidth));
    QRect oneLine = du.rect(kStatusLine.x, kStatusLine.y, kStatusLine.width, kStatusLine.height);
    oneLine.setWidth(oneLine.width() + extraWidth);
    const int height = std::max(oneLine.height(), line.heightForWidth(oneLine.width()));
    line.setGeometry(oneLine.x(), oneLine.y(), oneLine.width(), height);
    int bottom = oneLine.y() + height;
    auto* list = window.findChild<QWidget*>(QStringLiteral("playList"), Qt::FindDirectChildrenOnly);
    if (list != nullptr && !list->isHidden()) {
        const int top = bottom + du.y(kQueueListGap);
        bottom = top + du.y(kQueueListHeight);
        const int listBottom = std::max(bottom, window.height() - du.y(kWindowMargin));
        list->setGeometry(du.x(kWindowMargin), top,
                          du.x(kWindowWidth - 2 * kWindowMargin) + extraWidth, listBottom - top);
    }
    const int needed = std::max(du.y(kWindowHeight), bottom + du.y(kWindowMargin));
    const bool atLeast = window.height() <= window.minimumHeight();
    window.setMinimumHeight(needed);
    if (window.height() < needed || (giveBack && atLeast && window.height() > needed)) {
        window.resize(window.width(), needed);  // the list follows (followWindowSize)
    }
}

}  // namespace

void showStatusLine(QWidget& window, QLabel& line, const QString& text) {
    line.setText(text);
    placeStatusAndList(window, line, true);
}

void followWindowSize(QWidget& window, QLabel& line) {
    placeStatusAndList(window, line, false);
}

void showPlayList(QWidget& window, QLabel& line, QListView& list, bool shown) {
    list.setHidden(!shown);
    showStatusLine(window, line, line.text());
}

}  // namespace morvane
