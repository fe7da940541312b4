/*
 * Joins the play list's changes to the window: each one goes to the model first, then to the list
 * view's visibility or the status line. Construction only hooks into the list, while attach()
 * needs the controls to exist. The selection methods read the view's selection model, so they
 * belong after attach().
 */
#include "app/PlayListView.h"

#include <QItemSelectionModel>
#include <QListView>
#include <algorithm>

#include "app/MainControls.h"
#include "app/QtPlayerView.h"

namespace morvane {

PlayListView::PlayListView(QWidget& window, const MainControls& controls, QtPlayerView& view,
                           ListPlayer& player)
    : window_(window), controls_(controls), view_(view), player_(player), model_(player.list()) {
    PlayListWatch watch = model_.watch();
    // The model's callback is copied before being replaced, and runs first so that the reset has
    // ended by the time the view is shown or hidden.
    const std::function<void()> reset = watch.afterReset;
    watch.afterReset = [this, reset] {
        reset();
        reshown();
    };
    const std::function<void(size_t, size_t)> rows = watch.rowsChanged;
    watch.rowsChanged = [this, rows](size_t first, size_t last) {
        rows(first, last);
        showStatus();
    };
    player_.list().setWatch(std::move(watch));
}

void PlayListView::attach() {
    QListView& view = list();
    const int mark = view.fontMetrics().height();
    view.setIconSize(QSize(mark, mark));
    model_.setMarkSize(mark);
    view.setModel(&model_);
}

void PlayListView::onCurrentRow(std::function<void(size_t row)> changed) {
    // setModel() gives the view a new selection model, so a connection made before attach() would
    // be left on the old one.
    QObject::connect(list().selectionModel(), &QItemSelectionModel::currentRowChanged, &model_,
                     [changed = std::move(changed)](const QModelIndex& current) {
                         if (current.isValid()) {
                             changed(size_t(current.row()));
                         }
                     });
}

void PlayListView::reshown() {
    QListView& view = list();
    const bool shown = player_.list().size() > 1;
    // Equal means the view is in the wrong state: two files with the view hidden compare true with
    // true, and it is shown.
    if (shown == view.isHidden()) {
        showPlayList(window_, *controls_.boardStatus, view, shown);
    }
    showStatus();
}

void PlayListView::showStatus() {
    const std::optional<std::string> playing = player_.statusText();
    // An empty text lets the status line fall back to its other messages.
    view_.showPlaying(playing ? QString::fromStdString(*playing) : QString());
}

std::vector<size_t> PlayListView::selectedRows() const {
    std::vector<size_t> rows;
    for (const QModelIndex& index : list().selectionModel()->selectedRows()) {
        rows.push_back(size_t(index.row()));
    }
    // Qt does not promise row order: picking row 5 and then 2 must still give 2, 5.
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::optional<size_t> PlayListView::currentRow() const {
    const QListView& view = list();
    const QModelIndex current = view.currentIndex();
    // A row can stay current after it has been deselected.
    if (!current.isValid() || !view.selectionModel()->isSelected(current)) {
        return std::nullopt;
    }
    return size_t(current.row());
}

}  // namespace morvane
