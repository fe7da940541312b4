#pragma once

#include <QAbstractListModel>

#include "player/PlayList.h"

namespace morvane {

// How a file of the list is marked.
enum class ListMark { None, Playing, LeftOut, Damaged, BitExact };

// The play list as Qt's views read it: a row a file, named by its file name,
// the one playing and each file's verdict marked, its notes as the tooltip.
// The list tells it of each change (PlayListWatch), and it tells its views
// of the rows that changed, not more.
class PlayListModel final : public QAbstractListModel {
    Q_OBJECT
  public:
    static constexpr int kMarkRole = Qt::UserRole + 1;  // a ListMark

    explicit PlayListModel(const PlayList& list, QObject* parent = nullptr);

    // What the list calls on each change.
    PlayListWatch watch();
    // The size of the marks, square, in pixels.
    void setMarkSize(int pixels) { markSize_ = pixels; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    const PlayList& list_;
    int markSize_ = 16;
};

// The mark of a row of the list.
ListMark listMarkOf(const QModelIndex& row);

}  // namespace morvane
