/*
 * Redraws the window's list from a whole queue state on each call and reads the user's selection
 * back as row numbers. Row r of the widget stands for entry r of the queue, so those numbers index
 * the queue as last shown. Each item carries its mark as data, from which it can be read back.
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

// Roles from Qt::UserRole up are left to the application, so the mark cannot collide with an
// item's icon, font or tooltip.
constexpr int kMarkRole = Qt::UserRole + 1;

QString notesText(const std::vector<std::string>& notes) {
    QStringList lines;
    for (const std::string& note : notes) {
        lines << QString::fromStdString(note);
    }
    return lines.join(QLatin1Char('\n'));
}

void markItem(QListWidgetItem& item, ListMark mark, const QueueEntry& entry) {
    item.setData(kMarkRole, int(mark));
    QFont font = item.font();
    font.setBold(mark == ListMark::Playing);
    item.setFont(font);
    QStyle* style = QApplication::style();
    switch (mark) {
        case ListMark::Playing:
            item.setIcon(style->standardIcon(QStyle::SP_MediaPlay));
            item.setToolTip(QString());
            break;
        case ListMark::LeftOut:
            item.setIcon(style->standardIcon(QStyle::SP_MessageBoxWarning));
            item.setToolTip(notesText(entry.notes));
            break;
        case ListMark::None: {
            // A blank of the marks' size, so that every name starts at one place.
            QPixmap blank(item.listWidget()->iconSize());
            // A new pixmap's content is undefined until it is filled.
            blank.fill(Qt::transparent);
            item.setIcon(QIcon(blank));
            item.setToolTip(QString());
            break;
        }
    }
}

}  // namespace

// An item without a stored mark gives 0 here, which is ListMark::None.
ListMark listMarkOf(const QListWidgetItem& item) {
    return ListMark(item.data(kMarkRole).toInt());
}

void QueueList::showQueue(const QueueState& queue) {
    QListWidget& list_ = list();
    // Set before any item is marked, since markItem sizes its blank icon by it.
    const int mark = list_.fontMetrics().height();
    list_.setIconSize(QSize(mark, mark));
    const int rows = int(queue.entries.size());
    // Items are reused, not rebuilt, so that a refresh keeps the selection on the rows that
    // remain. Going from 5 entries to 3 removes rows 4 and 3.
    while (list_.count() > rows) {
        // takeItem() passes ownership to the caller, hence the delete.
        delete list_.takeItem(list_.count() - 1);
    }
    while (list_.count() < rows) {
        list_.addItem(new QListWidgetItem());
    }
    for (int r = 0; r < rows; ++r) {
        const QueueEntry& entry = queue.entries[size_t(r)];
        QListWidgetItem& item = *list_.item(r);
        item.setText(QString::fromStdString(fileNameOf(entry.path)));
        const ListMark mark = queue.playing == size_t(r) ? ListMark::Playing
                              : entry.leftOut            ? ListMark::LeftOut
                                                         : ListMark::None;
        markItem(item, mark, entry);
    }
    const bool shown = rows > 1;
    // Equal means that the wanted and the present state differ: with 2 rows and a hidden list both
    // are true, and the list is brought up.
    if (shown == list_.isHidden()) {
        showQueueList(window_, *controls_.boardStatus, list_, shown);
    }
    const std::optional<std::string> playing = queueStatusText(queue);
    view_.showPlaying(playing ? QString::fromStdString(*playing) : QString());
}

std::vector<size_t> QueueList::selectedRows() const {
    const QListWidget& list_ = list();
    std::vector<size_t> rows;
    for (const QListWidgetItem* item : list_.selectedItems()) {
        rows.push_back(size_t(list_.row(item)));
    }
    // selectedItems() promises no row order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::optional<size_t> QueueList::currentRow() const {
    const QListWidget& list_ = list();
    const QListWidgetItem* item = list_.currentItem();
    // An item can stay current after it has been deselected; it then does not count.
    if (item == nullptr || !item->isSelected()) {
        return std::nullopt;
    }
    return size_t(list_.row(item));
}

}  // namespace morvane
