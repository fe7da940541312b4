/*
 * Turns the play list into rows for Qt's views without copying it: data() reads the entry afresh
 * at each request. Because of that, each change to the list has to reach the views through the
 * callbacks of watch(). The helpers above the class's methods work out a row's text, mark and
 * icon, and listMarkOf() reads the mark back through the model's own role.
 */
#include "app/PlayListModel.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QStyle>

namespace morvane {

namespace {

QString notesText(const std::vector<std::string>& notes) {
    QStringList lines;
    for (const std::string& note : notes) {
        lines << QString::fromStdString(note);
    }
    return lines.join(QLatin1Char('\n'));
}

// Playing hides any verdict, and a verdict comes before the entry's own leftOut flag, which counts
// only while the verdict is None.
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

QIcon markIcon(ListMark mark, int size) {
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
    QPixmap blank(size, size);
    // A new pixmap's contents are undefined until it is filled.
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

// "3. Title — Performer" and a track's length after a tab, which the row
// shows at its right.
QString rowText(const ListEntry& entry) {
    QString text = QString::fromStdString(entryRowText(entry));
    // The rate check also keeps the division from a zero divisor. Whole seconds are kept: 9261000
    // frames at 44100 are 210 seconds, shown as "3:30". Minutes do not roll over into hours, so
    // 3900 seconds read "65:00".
    if (entry.track && entry.wave.sampleRate > 0) {
        const uint64_t seconds = entry.trackFrames() / entry.wave.sampleRate;
        text +=
            QStringLiteral("  %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    return text;
}

}  // namespace

PlayListModel::PlayListModel(const PlayList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list) {}

PlayListWatch PlayListModel::watch() {
    // The callbacks hold this model's address, so it must live as long as the list may call them.
    // The first has to run before the entries change and the second after, as Qt requires of a
    // model reset.
    return {[this] { beginResetModel(); }, [this] { endResetModel(); },
            [this](size_t first, size_t last) {
                emit dataChanged(index(int(first)), index(int(last)));
            }};
}

int PlayListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(list_.size());
}

QVariant PlayListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= list_.size()) {
        return {};
    }
    const size_t row = size_t(index.row());
    const ListEntry& entry = list_[row];
    // Worked out once, so that icon, tooltip, font and mark role agree.
    const ListMark mark = markOf(entry, list_.playing() == row);
    switch (role) {
        case Qt::DisplayRole:
            return rowText(entry);
        case Qt::DecorationRole:
            return markIcon(mark, markSize_);
        case Qt::ToolTipRole:
            return mark == ListMark::Playing ? QString() : notesText(entry.notes);
        case Qt::FontRole: {
            QFont font;
            font.setBold(mark == ListMark::Playing);
            return font;
        }
        case kMarkRole:
            return int(mark);
        default:
            return {};
    }
}

ListMark listMarkOf(const QModelIndex& row) {
    // An invalid index yields an empty QVariant, which reads as 0 and so as ListMark::None.
    return ListMark(row.data(PlayListModel::kMarkRole).toInt());
}

}  // namespace morvane
