#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "app/MainControls.h"
#include "app/PlayListModel.h"
#include "player/ListPlayer.h"

class QListView;
class QWidget;

namespace morvane {

class QtPlayerView;

// The window's play list on screen: its model behind the list view, which
// shows only when the list holds more than one file, and the status line
// naming the file playing.
class PlayListView final {
  public:
    // `controls` may be filled in after: attach() once they are.
    PlayListView(QWidget& window, const MainControls& controls, QtPlayerView& view,
                 ListPlayer& player);

    // Puts the model behind the controls' list view.
    void attach();
    // The status line again (the stream paused, resumed, or the list ended).
    void showStatus();

    // The rows selected, in order.
    std::vector<size_t> selectedRows() const;
    // The row Play starts from: the current one when one is selected, else none.
    std::optional<size_t> currentRow() const;
    // Called when the user makes another row current.
    void onCurrentRow(std::function<void(size_t row)> changed);

  private:
    QListView& list() const { return *controls_.playList; }
    // The list's entries joined or went.
    void reshown();

    QWidget& window_;
    const MainControls& controls_;
    QtPlayerView& view_;
    ListPlayer& player_;
    PlayListModel model_;
};

}  // namespace morvane
