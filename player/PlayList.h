#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "player/PlayQueue.h"
#include "stream/RunSource.h"

namespace morvane {

// What a file's last turn ended with, as its row and the list's summary say.
enum class Verdict { None, BitExact, Damaged, LeftOut };

// An entry of the play list: a file as its checks found it when it joined,
// and what became of it since. Entries are told apart by their place in the
// list and by `id`, never by path: a list may hold one file twice.
struct ListEntry : QueuedFile {
    uint64_t id = 0;  // its own while it is in the list, across every move
    // Failed its checks when it joined, or could not be played at its turn.
    bool leftOut = false;
    // Why it was left out, or what its last turn found (damage, a signature,
    // a gap): the row's tooltip.
    std::vector<std::string> notes;
    Verdict verdict = Verdict::None;
};

// One stream of the list: a file that passes and every one after it that
// passes at the same rate button, up to the first that needs another. Files
// that fail between them are passed over and do not end it.
struct ListRun {
    std::vector<size_t> members;  // the files streamed, by their place in the list
    size_t end = 0;               // where the next run is looked for
    int32_t rateIndex = -1;
};

// Told of every change, so that a view redraws only what changed.
struct PlayListWatch {
    std::function<void()> beforeReset;  // entries are about to join or go
    std::function<void()> afterReset;
    std::function<void(size_t first, size_t last)> rowsChanged;  // marks or the file playing
};

// The list of files both front ends play, and the run of it streaming.
// Used on the user-interface thread only.
class PlayList {
  public:
    void setWatch(PlayListWatch watch) { watch_ = std::move(watch); }

    const std::vector<ListEntry>& entries() const { return entries_; }
    const ListEntry& operator[](size_t i) const { return entries_[i]; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // `files` replace the list, or join it at its end (returns where they
    // start). The run playing is forgotten on a replace.
    void replace(std::vector<QueuedFile> files);
    size_t append(std::vector<QueuedFile> files);
    // Removes the entries at `indices` (while no stream runs).
    void remove(std::vector<size_t> indices);

    // The run that begins at the first file from `from` on that passes;
    // none when no file passes there.
    std::optional<ListRun> runFrom(size_t from) const;
    // The run's files for the stream, in order.
    std::vector<RunFile> runFiles(const ListRun& run) const;

    // The run streaming, from the stream's start until its end.
    void startRun(ListRun run);
    void endRun();
    bool streaming() const { return !run_.members.empty(); }
    const ListRun& run() const { return run_; }
    // The entry of the stream's file `runIndex`; one past either end of the
    // run: where Next goes on after it, or where Previous goes before it
    // (the last entry before that passes, else the run's first file again).
    size_t entryOf(long long runIndex) const;
    // A file that passes comes before the run, or after it.
    bool fileBeforeRun() const { return streaming() && entryOf(-1) != run_.members.front(); }
    bool fileAfterRun() const { return runFrom(run_.end).has_value(); }

    // What the stream says of its file `runIndex`: the board plays it from
    // here on; it is left out; a note about it; how it ended.
    void filePlays(size_t runIndex);
    void fileLeftOut(size_t runIndex);
    void fileNote(size_t runIndex, const std::string& text);
    void fileVerdict(size_t runIndex, const std::string& text, bool damaged);
    // Entry `i` could not be had at its turn (Open File said why), or the
    // whole run was too small to stream.
    void leaveOut(size_t i, std::vector<std::string> notes);
    void runLeftOut(const std::string& note);

    // The entry the board plays, while a stream runs.
    std::optional<size_t> playing() const { return playing_; }
    // The entry Open File has loaded (Play streams it without another Open
    // File); none when Play would have to open one first.
    std::optional<size_t> loaded() const { return loaded_; }
    void setLoaded(std::optional<size_t> i) { loaded_ = i; }

  private:
    void changed(size_t i);
    ListEntry joined(QueuedFile file);

    std::vector<ListEntry> entries_;
    uint64_t nextId_ = 1;
    ListRun run_;
    std::optional<size_t> playing_;
    std::optional<size_t> loaded_;
    PlayListWatch watch_;
};

}  // namespace morvane
