/*
 * Keeps a list of files and plays it as a chain of streams, each covering one run of entries.
 * Opening a list checks its files and loads the first that passes; playQueueFrom picks a run,
 * loads its first file and starts the stream. While it runs, the names and messages reported are
 * matched to entries through runMembers, and queueStreamEnded then goes on with the next run or
 * with the entry asked for meanwhile. Entries are referred to by index, so while a stream runs the
 * list may only grow at its end.
 */
#include "player/QueuePlayer.h"

#include <algorithm>

#include "player/Commands.h"
#include "texts/Texts.h"

namespace morvane {

namespace {

QueueEntry entryOf(QueuedFile file) {
    QueueEntry e;
    // Moves the checked file into the base part of the entry. The two lines after it read from
    // `e`, as `file` has been moved from by then.
    static_cast<QueuedFile&>(e) = std::move(file);
    e.leftOut = !e.passes;
    e.notes = e.messages;
    return e;
}

// Each of `paths` checked from the list's rate button, without the board.
std::vector<QueueEntry> checkedEntries(QueueState& queue, const std::vector<std::string>& paths) {
    std::vector<QueueEntry> out;
    out.reserve(paths.size());
    for (const std::string& path : paths) {
        out.push_back(entryOf(checkQueuedFile(queue.player.file, path, queue.selectedRate)));
    }
    return out;
}

// The one box for the files of `joined` that failed.
void tellFailures(QueueState& queue, const std::vector<QueueEntry>& joined) {
    const std::string text = failuresText(joined);
    if (!text.empty()) {
        queue.player.view.showMessage(text);
    }
}

// Open File's rate request for the first file from `from` on that passes,
// which Play then streams; the list's display follows.
void loadFirstPassing(QueueState& queue, size_t from) {
    for (size_t i = from; i < queue.entries.size(); ++i) {
        if (queue.entries[i].passes) {
            // Only this entry is tried: if loadFile refuses it, nothing counts as loaded and no
            // later entry is looked at.
            queue.loaded = loadFile(queue.player, queue.entries[i].path) ? std::optional<size_t>(i)
                                                                         : std::nullopt;
            return;
        }
    }
    // Nothing to play: as an Open File whose file failed.
    queue.player.fileReady = false;
    queue.player.view.clearNotice();
    queue.player.view.enable(Button::Play, false);
}

// Forgets the stream but not `startAfter`, which queueStreamEnded still needs after calling this.
void clearStream(QueueState& queue) {
    queue.runMembers.clear();
    queue.runNamed = 0;
    queue.playing.reset();
    queue.lastNamed.reset();
    queue.listStream = false;
}

// The next member of the stream named `path`, counting it as named; a file
// the stream went back to is found from the run's start.
std::optional<size_t> nextNamed(QueueState& queue, const std::string& path) {
    const size_t count = queue.runMembers.size();
    for (size_t k = 0; k < count; ++k) {
        // The search begins after the member named last, so a path listed twice is told apart:
        // with members 0, 2 and 5, where 0 and 2 share a path and 0 has been named, the next
        // report of that path finds 2. The modulo wraps a search that has reached the end back to
        // the first member.
        const size_t m = (queue.runNamed + k) % count;
        const size_t i = queue.runMembers[m];
        if (i < queue.entries.size() && queue.entries[i].path == path) {
            queue.runNamed = m + 1;
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace

void openQueue(QueueState& queue, const std::vector<std::string>& paths, bool append) {
    PlayerState& player = queue.player;
    if (paths.empty()) {
        return;
    }
    const bool streaming = !openFileAvailable(player);
    if (streaming && !append) {
        return;  // refused while a stream runs
    }
    // Brings in the rate button as it stands now, which a new list takes as its selectedRate
    // below.
    if (!streaming) {
        player.view.loadFromControls(player);
    }
    // Appending to an empty list with no stream running falls through and opens a new list
    // instead. During a stream the files only join the list; nothing is loaded, as that would
    // disturb the file playing.
    if (append && (streaming || !queue.entries.empty())) {
        std::vector<QueueEntry> joined = checkedEntries(queue, paths);
        tellFailures(queue, joined);
        const size_t first = queue.entries.size();
        queue.entries.insert(queue.entries.end(), std::make_move_iterator(joined.begin()),
                             std::make_move_iterator(joined.end()));
        if (!streaming && !queue.loaded) {
            loadFirstPassing(queue, first);
        }
        queue.display.showQueue(queue);
        return;
    }

    clearStream(queue);
    queue.startAfter.reset();
    queue.selectedRate = player.rateIndex;
    queue.entries = checkedEntries(queue, paths);
    if (paths.size() == 1) {
        // Exactly Open File with the file chosen, with its boxes.
        queue.loaded = loadFile(player, paths.front()) ? std::optional<size_t>(0) : std::nullopt;
    } else {
        tellFailures(queue, queue.entries);
        loadFirstPassing(queue, 0);
    }
    queue.display.showQueue(queue);
}

void openQueueFromDialog(QueueState& queue) {
    const std::vector<std::string> chosen = queue.player.view.chooseFiles(FileDialogOptions{});
    // A cancelled dialog leaves the entries alone but takes Play away.
    if (chosen.empty()) {
        queue.player.fileReady = false;
        queue.player.view.clearNotice();
        queue.player.view.enable(Button::Play, false);
        return;
    }
    openQueue(queue, chosen, false);
}

bool playQueueFrom(QueueState& queue, size_t index) {
    PlayerState& player = queue.player;
    // A running stream has to end first: the index is kept in `startAfter`, and queueStreamEnded
    // calls back here with it. True then means the start is pending, not that it has happened.
    if (!openFileAvailable(player)) {
        queue.startAfter = index;
        stop(player);
        return true;
    }
    queue.startAfter.reset();
    clearStream(queue);
    for (;;) {
        std::optional<QueueRun> run = runFrom(queue.entries, index);
        if (!run) {
            queue.display.showQueue(queue);
            return false;
        }
        const size_t first = run->members.front();
        // Open File is skipped when the run's first file is already loaded. Otherwise `loaded` is
        // emptied before the attempt, so that a failure leaves no old index behind.
        if (queue.loaded != first) {
            queue.loaded.reset();
            if (!loadFile(player, queue.entries[first].path)) {
                // Open File has said why; the list marks it and goes on.
                QueueEntry& e = queue.entries[first];
                e.leftOut = true;
                e.notes = checkQueuedFile(player.file, e.path, queue.selectedRate).messages;
                if (player.boardRefused) {
                    queue.display.showQueue(queue);
                    return false;  // every file after would say the same
                }
                index = first + 1;
                continue;
            }
            queue.loaded = first;
        }
        if (queue.beforePlay) {
            queue.beforePlay();
        }
        // Set before the stream starts, because queueRunFile finds the files it is told of through
        // these members.
        queue.runMembers = run->members;
        queue.runEnd = run->end;
        queue.listStream = true;
        if (queue.entries.size() == 1) {
            play(player);  // one file: Play as ever
        } else {
            playRun(player, runFiles(queue.entries, *run), queue.selectedRate);
        }
        if (!player.streaming.load()) {
            clearStream(queue);  // Play failed, and has said why
        }
        queue.display.showQueue(queue);
        return player.streaming.load();
    }
}

// Maps a place in the run to an entry. A place outside the run counts as one move past its nearer
// end, however far out it is: in a run of three, both 3 and 7 give the move forward from member 2.
size_t queueIndexOfRunFile(const QueueState& queue, long long runIndex) {
    if (queue.runMembers.empty()) {
        return 0;
    }
    QueueRun run;
    run.members = queue.runMembers;
    run.end = queue.runEnd;
    const size_t last = run.members.size() - 1;
    if (runIndex >= 0 && size_t(runIndex) <= last) {
        return run.members[size_t(runIndex)];
    }
    return runIndex < 0 ? placeAfterMove(queue.entries, run, 0, -1)
                        : placeAfterMove(queue.entries, run, last, 1);
}

void queueRunFile(QueueState& queue, const std::string& path, bool playing) {
    const std::optional<size_t> named = nextNamed(queue, path);
    // Stored even when no entry matched, so that a message that follows is not put on the file
    // named before.
    queue.lastNamed = named;
    if (!named) {
        return;
    }
    QueueEntry& e = queue.entries[*named];
    // A file named again starts afresh, without the notes of its earlier turn.
    e.notes.clear();
    e.leftOut = !playing;
    if (playing) {
        queue.playing = named;
    }
    queue.display.showQueue(queue);
}

// Belongs to the file queueRunFile named last, so it relies on being called after it.
void queueFileMessage(QueueState& queue, const std::string& text) {
    if (!queue.lastNamed) {
        // About no file of the list. Said on the status line: a box from a
        // call the worker made would hold the window up over the stream.
        queue.player.view.showNotice(text);
        return;
    }
    QueueEntry& e = queue.entries[*queue.lastNamed];
    e.leftOut = true;
    e.notes.push_back(text);
    queue.display.showQueue(queue);
}

bool queueStreamEnded(QueueState& queue, StreamEnd end) {
    // A stream the list did not start is left to the caller.
    if (!queue.listStream) {
        return false;
    }
    // Copied first, as clearStream empties runMembers.
    const std::vector<size_t> members = queue.runMembers;
    const size_t runEnd = queue.runEnd;
    const bool stopped = queue.player.flags.stopRequested();
    clearStream(queue);
    bool tooSmall = false;
    if (end == StreamEnd::FileTooSmall && queue.entries.size() > 1) {
        // One run of several: its failure, and the list goes on.
        tooSmall = true;
        for (size_t i : members) {
            queue.entries[i].leftOut = true;
            queue.entries[i].notes = {kMsgRunTooSmall};
        }
        queue.display.showQueue(queue);
        queue.player.view.showMessage(kMsgRunTooSmall);
    }
    queue.display.showQueue(queue);
    // An entry asked for goes first, even though the stream was stopped, since playQueueFrom
    // itself asked for that stop. Otherwise the list goes on only after a stream played out or too
    // small: with five entries, a runEnd of 3 starts entry 3, and a runEnd of 5 ends the list.
    if (queue.startAfter) {
        const size_t index = *queue.startAfter;
        playQueueFrom(queue, index);
    } else if (!stopped && (end == StreamEnd::PlayedOut || tooSmall) &&
               runEnd < queue.entries.size()) {
        playQueueFrom(queue, runEnd);
    }
    return tooSmall;
}

void removeFromQueue(QueueState& queue, std::vector<size_t> indices) {
    if (!openFileAvailable(queue.player) || indices.empty()) {
        return;
    }
    std::sort(indices.begin(), indices.end());
    // Without this an index given twice would also erase the entry that moved into its place.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    // Goes from the highest index down, so that erasing one does not shift those still to come.
    // `loaded` follows its file: at 4, with 1 and 2 removed, it ends at 2.
    for (size_t k = indices.size(); k-- > 0;) {
        const size_t i = indices[k];
        if (i >= queue.entries.size()) {
            continue;
        }
        queue.entries.erase(queue.entries.begin() + std::ptrdiff_t(i));
        if (queue.loaded) {
            if (*queue.loaded == i) {
                queue.loaded.reset();
            } else if (*queue.loaded > i) {
                --*queue.loaded;
            }
        }
    }
    // The members and the playing index may no longer fit the shortened list.
    clearStream(queue);
    if (!runFrom(queue.entries, 0)) {
        queue.player.fileReady = false;
        queue.player.view.enable(Button::Play, false);
    }
    queue.display.showQueue(queue);
}

std::optional<std::string> queueStatusText(const QueueState& queue) {
    if (!queue.playing || queue.entries.size() < 2) {
        return std::nullopt;
    }
    const size_t i = *queue.playing;
    // Places are shown from 1: index 0 of three entries is passed as 1 and 3.
    return playingText(i + 1, queue.entries.size(), fileNameOf(queue.entries[i].path));
}

}  // namespace morvane
