#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "app/MainControls.h"
#include "player/ListPlayer.h"

class QListWidget;
class QListWidgetItem;
class QWidget;

namespace morvane {

class QtPlayerView;

// How a file of the list is marked.
enum class ListMark { None, Playing, LeftOut, Damaged, BitExact };
// The mark of an item of the list; its tooltip says why a file is left out,
// or what its last turn found.
ListMark listMarkOf(const QListWidgetItem& item);

// The window's play list on screen: one item a file, named by its file name,
// the one playing and each file's verdict marked. Only the rows that change
// are redrawn. It shows only when the list holds more than one file. The
// status line names the file playing.
class QueueList final {
  public:
    // `controls` may be filled in after: they are looked at from the first call on.
    QueueList(QWidget& window, const MainControls& controls, QtPlayerView& view,
              ListPlayer& player);

    // The status line again (the stream paused, resumed, or the list ended).
    void showStatus();

    // The rows selected, in order.
    std::vector<size_t> selectedRows() const;
    // The row Play starts from: the current one when one is selected, else none.
    std::optional<size_t> currentRow() const;

  private:
    QListWidget& list() const { return *controls_.queue; }
    void rebuild();
    void showRows(size_t first, size_t last);

    QWidget& window_;
    const MainControls& controls_;
    QtPlayerView& view_;
    ListPlayer& player_;
};

}  // namespace morvane
