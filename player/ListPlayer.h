#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "player/ListPaths.h"
#include "player/PlayList.h"
#include "player/PlayerState.h"
#include "player/Transport.h"
#include "stream/StreamWorker.h"

namespace morvane {

// The one driver of a play list's runs, for both front ends: each run of the
// list is one stream, and once a stream has ended the list goes on from
// where it should. A run's first file that Open File can no longer have is
// marked and the next tried; a board refused ends the list; a run too small
// to stream inside a list of several is marked and the list goes on. Next
// and Previous move inside the run, or end the stream and go on outside it.
// Used on the user-interface thread only.
class ListPlayer {
  public:
    explicit ListPlayer(PlayerState& player);

    PlayerState& state() { return player_; }
    PlayList& list() { return list_; }
    const PlayList& list() const { return list_; }

    // Open File with `path` chosen, when a run's first file is not the one
    // loaded: true when Play is available after it. By default loadFile.
    std::function<bool(const std::string& path)> openEntry;
    // Called before each stream the list starts.
    std::function<void()> beforePlay;
    // Checks the paths that join the list (ListOpen.h's checkListPaths);
    // unset, on this thread.
    std::function<std::vector<QueuedFile>(const std::vector<ListPath>&)> checkFiles;
    // A list of one file is Play on the loaded file as ever (the window's:
    // Play streams the path field).
    bool oneFileAsPlay = false;

    // The rate button selected when the files joined: each file's checks
    // start from it, at joining and at its turn.
    int32_t selectedRate() const { return selectedRate_; }
    void setSelectedRate(int32_t rate) { selectedRate_ = rate; }

    // Plays the list from entry `index` on: the run that begins at the first
    // file there that passes. While a stream runs, that stream is stopped as
    // by Stop and the list goes on at `index` once its worker has ended.
    // False when nothing from `index` on can play.
    bool playFrom(size_t index);

    // The worker has ended, how `end` says. The list goes on `from` there,
    // or has ended; `runTooSmall`: the run could not fill the ring, its
    // files are marked, and the front end says so (a list of one keeps
    // Play's rule, which the front end applies).
    struct GoesOn {
        std::optional<size_t> from;
        bool runTooSmall = false;
    };
    GoesOn streamEnded(StreamEnd end);
    // The list goes no further (the front end is closing).
    void forgetStream();
    // A stream the list started runs, or its end has not been served yet.
    bool listStreaming() const { return listStream_; }

    // Next and Previous on the stream playing; out of its run, the stream
    // ends and the list goes on at that file.
    Move next();
    Move previous();
    // Next would go somewhere: to the run's next file or one after the run.
    bool canGoNext() const;

    // The stream's reports about its file `runIndex` (StreamHost's).
    void filePlays(size_t runIndex) { list_.filePlays(runIndex); }
    void fileLeftOut(size_t runIndex) { list_.fileLeftOut(runIndex); }
    void fileNote(size_t runIndex, const std::string& text) { list_.fileNote(runIndex, text); }
    void fileVerdict(size_t runIndex, const std::string& text, bool damaged) {
        list_.fileVerdict(runIndex, text, damaged);
    }

    // "Playing 2 of 12: NAME" for the file playing, if the list has several;
    // "Paused: 2 of 12: NAME" while paused.
    std::optional<std::string> statusText() const;
    // Once the list has played: what became of its files, e.g. "3 files: 2
    // reached the board bit-exact, 1 damaged (b.flac)"; none for a list of one.
    std::optional<std::string> summaryText() const;

  private:
    bool startRun(const ListRun& run);

    PlayerState& player_;
    PlayList list_;
    int32_t selectedRate_ = 0;
    bool listStream_ = false;
    std::optional<size_t> startAfter_;  // play from here once the stream has ended
};

}  // namespace morvane
