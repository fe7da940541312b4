#include "player/ListOpen.h"

#include "player/AlbumEntries.h"
#include "player/Commands.h"
#include "player/SheetCheck.h"

namespace morvane {

namespace {

// The one box for the files of `joined` that failed.
void tellFailures(PlayerState& state, const std::vector<QueuedFile>& joined) {
    const std::string text = failuresText(joined);
    if (!text.empty()) {
        state.view.showMessage(text);
    }
}

// Open File's rate request for the first file from `from` on that passes,
// which Play then streams.
void loadFirstPassing(ListPlayer& player, size_t from) {
    PlayList& list = player.list();
    PlayerState& state = player.state();
    for (size_t i = from; i < list.size(); ++i) {
        if (list[i].passes) {
            list.setLoaded(loadFile(state, list[i].path) ? std::optional<size_t>(i) : std::nullopt);
            return;
        }
    }
    // Nothing to play: as an Open File whose file failed.
    state.fileReady = false;
    state.view.clearNotice();
    state.view.enable(Button::Play, false);
}

}  // namespace

std::vector<QueuedFile> checkListPaths(AudioFile& file, const std::vector<ListPath>& paths,
                                       int32_t selectedRate, std::atomic<size_t>* done) {
    std::vector<QueuedFile> out;
    out.reserve(paths.size());
    for (const ListPath& p : paths) {
        if (!p.refusal.empty()) {
            QueuedFile refused;
            refused.path = p.path;
            refused.messages = {p.refusal};
            out.push_back(std::move(refused));
        } else {
            for (QueuedFile& q : entriesOf(file, p.path, selectedRate)) {
                out.push_back(std::move(q));
            }
        }
        if (done != nullptr) {
            done->fetch_add(1);
        }
    }
    return out;
}

std::vector<QueuedFile> checkedFiles(ListPlayer& player, const std::vector<ListPath>& paths) {
    if (player.checkFiles) {
        return player.checkFiles(paths);
    }
    return checkListPaths(player.state().file, paths, player.selectedRate());
}

void openList(ListPlayer& player, const std::vector<ListPath>& paths, bool append) {
    PlayerState& state = player.state();
    PlayList& list = player.list();
    if (paths.empty()) {
        return;
    }
    const bool streaming = !openFileAvailable(state);
    if (streaming && !append) {
        return;  // refused while a stream runs
    }
    if (!streaming) {
        state.view.loadFromControls(state);
    }
    if (append && (streaming || !list.empty())) {
        std::vector<QueuedFile> joined = checkedFiles(player, paths);
        tellFailures(state, joined);
        const size_t first = list.append(std::move(joined));
        if (!streaming && !list.loaded()) {
            loadFirstPassing(player, first);
        }
        return;
    }

    player.forgetStream();
    player.setSelectedRate(state.rateIndex);
    std::vector<QueuedFile> files = checkedFiles(player, paths);
    // One file replacing the list is Open File with it chosen; a sheet's
    // tracks are a list of their own.
    const bool oneFile = paths.size() == 1 && files.size() == 1 && !files.front().track &&
                         !isCueSheetPath(paths.front().path);
    if (!oneFile) {
        tellFailures(state, files);
    }
    list.replace(std::move(files));
    if (oneFile) {
        // Exactly Open File with the file chosen, with its boxes.
        list.setLoaded(loadFile(state, paths.front().path) ? std::optional<size_t>(0)
                                                           : std::nullopt);
    } else {
        loadFirstPassing(player, 0);
    }
}

void removeFromList(ListPlayer& player, std::vector<size_t> indices) {
    if (!openFileAvailable(player.state()) || indices.empty()) {
        return;
    }
    player.list().remove(std::move(indices));
    if (!player.list().runFrom(0)) {
        player.state().fileReady = false;
        player.state().view.enable(Button::Play, false);
    }
}

}  // namespace morvane
