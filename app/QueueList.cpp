/*
 * Mirrors the player's list into a QListWidget, where row r stands for file r, so an item needs no
 * path or index of its own. The list's watch drives it: one callback leads to rebuild(), which
 * first fits the number of items to the files, the other to showRows() for a changed range and
 * then the status line. Each item keeps its mark as item data, which listMarkOf() reads back. The
 * selection queries turn items into row numbers again.
 */
#include "app/QueueList.h"

#include <QApplication>
#include <QListWidget>
#include <QPixmap>
#include <QStyle>
#include <algorithm>

#include "app/MainControls.h"
#include "app/QtPlayerView.h"

namespace morvane {

namespace {

constexpr int kMarkRole = Qt::UserRole + 1;

QString notesText(const std::vector<std::string>& notes) {
    QStringList lines;
    for (const std::string& note : notes) {
        lines << QString::fromStdString(note);
    }
    return lines.join(QLatin1Char('\n'));
}

// The first match wins: playing hides any verdict, and a verdict hides the leftOut flag. An entry
// with leftOut set and the verdict Damaged is marked Damaged; the flag counts only while the
// verdict is None.
ListMark markOf(const ListEntry& entry, bool playing) {
    if (playing) {
        return ListMark::Playing;
    }
    switch (entry.verdict) {
        case Verdict::LeftOut:
            return ListMark::LeftOut;
        case Verdict::Damaged:
            return ListMark::Damaged;
        case Verdict::BitExact:
            return ListMark::BitExact;
        case Verdict::None:
            break;
    }
    return entry.leftOut ? ListMark::LeftOut : ListMark::None;
}

QIcon markIcon(ListMark mark, const QListWidget& list) {
    QStyle* style = QApplication::style();
    switch (mark) {
        case ListMark::Playing:
            return style->standardIcon(QStyle::SP_MediaPlay);
        case ListMark::LeftOut:
        case ListMark::Damaged:
            return style->standardIcon(QStyle::SP_MessageBoxWarning);
        case ListMark::BitExact:
            return style->standardIcon(QStyle::SP_DialogApplyButton);
        case ListMark::None:
            break;
    }
    // A blank of the marks' size, so that every name starts at one place.
    QPixmap blank(list.iconSize());
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

// The item must already be in a list, since the icon takes its size from item.listWidget().
void markItem(QListWidgetItem& item, ListMark mark, const ListEntry& entry) {
    item.setData(kMarkRole, int(mark));
    QFont font = item.font();
    font.setBold(mark == ListMark::Playing);
    item.setFont(font);
    item.setIcon(markIcon(mark, *item.listWidget()));
    item.setToolTip(mark == ListMark::Playing ? QString() : notesText(entry.notes));
}

}  // namespace

ListMark listMarkOf(const QListWidgetItem& item) {
    // An item without the data yields 0, which is ListMark::None.
    return ListMark(item.data(kMarkRole).toInt());
}

QueueList::QueueList(QWidget& window, const MainControls& controls, QtPlayerView& view,
                     ListPlayer& player)
    : window_(window), controls_(controls), view_(view), player_(player) {
    player_.list().setWatch({{},
                             [this] { rebuild(); },
                             [this](size_t first, size_t last) {
                                 showRows(first, last);
                                 showStatus();
                             }});
}

void QueueList::rebuild() {
    QListWidget& list_ = list();
    const int mark = list_.fontMetrics().height();
    list_.setIconSize(QSize(mark, mark));
    const PlayList& files = player_.list();
    const int rows = int(files.size());
    while (list_.count() > rows) {
        // takeItem() hands the item over to the caller, hence the delete. Going from the end
        // leaves the items before it in place: with 5 items and 3 files, rows 4 and 3 go.
        delete list_.takeItem(list_.count() - 1);
    }
    while (list_.count() < rows) {
        list_.addItem(new QListWidgetItem());
    }
    // With no rows, size_t(rows) - 1 would wrap round to a huge index.
    if (rows > 0) {
        showRows(0, size_t(rows) - 1);
    }
    const bool shown = rows > 1;
    // Equal means the widget is in the wrong state: 2 files and a hidden list give true == true,
    // so it is switched. isHidden() tells the widget's own setting, even while the window itself
    // is not on screen.
    if (shown == list_.isHidden()) {
        showQueueList(window_, *controls_.boardStatus, list_, shown);
    }
    showStatus();
}

void QueueList::showRows(size_t first, size_t last) {
    QListWidget& list_ = list();
    const PlayList& files = player_.list();
    // Rows past the end of either the files or the items are skipped.
    for (size_t r = first; r <= last && r < files.size() && int(r) < list_.count(); ++r) {
        QListWidgetItem& item = *list_.item(int(r));
        item.setText(QString::fromStdString(fileNameOf(files[r].path)));
        markItem(item, markOf(files[r], files.playing() == r), files[r]);
    }
}

void QueueList::showStatus() {
    const std::optional<std::string> playing = player_.statusText();
    view_.showPlaying(playing ? QString::fromStdString(*playing) : QString());
}

std::vector<size_t> QueueList::selectedRows() const {
    const QListWidget& list_ = list();
    std::vector<size_t> rows;
    for (const QListWidgetItem* item : list_.selectedItems()) {
        rows.push_back(size_t(list_.row(item)));
    }
    // Qt promises no order for selectedItems().
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::optional<size_t> QueueList::currentRow() const {
    const QListWidget& list_ = list();
    const QListWidgetItem* item = list_.currentItem();
    // In Qt the current item can be one that is not selected.
    if (item == nullptr || !item->isSelected()) {
        return std::nullopt;
    }
    return size_t(list_.row(item));
}

}  // namespace morvane
