#pragma once

#include <QString>
#include <vector>

#include "app/MainControls.h"
#include "player/QueuePlayer.h"

class QListWidget;
class QListWidgetItem;
class QWidget;

namespace morvane {

class QtPlayerView;

// How a file of the list is marked.
enum class ListMark { None, Playing, LeftOut };
// The mark of an item of the list; its tooltip says why a file is left out.
ListMark listMarkOf(const QListWidgetItem& item);

// The window's list of files: one item a file, named by its file name, the
// one playing and those left out marked. It shows only when the list holds
// more than one file. The status line names the file playing.
class QueueList final : public QueueDisplay {
  public:
    // `controls` may be filled in after: they are looked at from the first call on.
    QueueList(QWidget& window, const MainControls& controls, QtPlayerView& view)
        : window_(window), controls_(controls), view_(view) {}

    void showQueue(const QueueState& queue) override;

    // The rows selected, in order.
    std::vector<size_t> selectedRows() const;
    // The row Play starts from: the current one when one is selected, else none.
    std::optional<size_t> currentRow() const;

  private:
    QListWidget& list() const { return *controls_.queue; }

    QWidget& window_;
    const MainControls& controls_;
    QtPlayerView& view_;
};

}  // namespace morvane
