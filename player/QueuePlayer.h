#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "player/PlayQueue.h"
#include "player/PlayerState.h"
#include "stream/StreamWorker.h"

namespace morvane {

// A file of the window's list, with its mark.
struct QueueEntry : QueuedFile {
    // Failed its checks when it joined, or could not be played at its turn;
    // `notes` say why.
    bool leftOut = false;
    std::vector<std::string> notes;
};

struct QueueState;

// What shows the list: called on the user-interface thread whenever the
// files, their marks or the file playing change.
class QueueDisplay {
  public:
    virtual ~QueueDisplay() = default;
    virtual void showQueue(const QueueState& queue) = 0;
};

// The window's list of files and the stream that plays it. The list plays
// as morvane-play plays its files: each run of it (runFrom) is one stream,
// and the next run starts by itself when a stream has played out. Used on
// the user-interface thread only.
struct QueueState {
    QueueState(PlayerState& player, QueueDisplay& display) : player(player), display(display) {}

    PlayerState& player;
    QueueDisplay& display;
    // Called before each stream the list starts (the window holds its board
    // watch off the bus then).
    std::function<void()> beforePlay;

    std::vector<QueueEntry> entries;
    // The rate button selected when the files joined: each file's checks
    // start from it, at joining and at its turn.
    int32_t selectedRate = 0;
    // The file Open File has loaded (Play streams it without another Open
    // File); none when Play would have to open one first.
    std::optional<size_t> loaded;

    // The stream playing: its files by their place in the list, the one the
    // board plays now, and where the list goes on after it.
    std::vector<size_t> runMembers;
    size_t runNamed = 0;  // members named so far by the stream
    std::optional<size_t> playing;
    std::optional<size_t> lastNamed;  // the file the stream's messages are about
    size_t runEnd = 0;
    bool listStream = false;           // the stream was started by the list
    std::optional<size_t> startAfter;  // play from here once the stream has ended
};

// Open File on `paths`, which replace the list, or with `append` go at its
// end. One file replacing the list is exactly Open File with that file
// chosen. Several are each checked without the board; one message box names
// those that fail with their messages, and Open File's rate request follows
// for the first that passes, which is loaded. Refused while a stream runs,
// unless appending.
void openQueue(QueueState& queue, const std::vector<std::string>& paths, bool append);

// Open File's button with the list: the file dialog, then openQueue with
// what was chosen. Cancelled, Play is disabled as by Open File.
void openQueueFromDialog(QueueState& queue);

// Plays the list from entry `index` on: the run that begins at the first
// file there that passes, then each run after it by itself. While a stream
// runs, that stream is stopped as by Stop and the list starts at `index`
// once its worker has ended. False when nothing from `index` on can play.
bool playQueueFrom(QueueState& queue, size_t index);

// Where the list goes on for the file `runIndex` of the stream playing
// (Transport's Playback::runIndex, which may be one past either end of the
// run): that file's entry, or past the run's end the first entry after it,
// or before its start the last entry before it that passes.
size_t queueIndexOfRunFile(const QueueState& queue, long long runIndex);

// The stream tells the list, as the board takes each file's first byte, that
// `path` plays, or that it is left out (`playing` false); the messages that
// follow are about the file named last.
void queueRunFile(QueueState& queue, const std::string& path, bool playing);
void queueFileMessage(QueueState& queue, const std::string& text);

// The worker has ended, how `end` says. Clears the file playing, and goes on
// with the list: at the entry asked for meanwhile, or at the next run when
// the stream played out. A run too small to stream in a list of several
// marks its files and the list goes on; true then (one file keeps Play's
// rule, which the front end applies).
bool queueStreamEnded(QueueState& queue, StreamEnd end);

// Removes the entries at `indices` (while no stream runs).
void removeFromQueue(QueueState& queue, std::vector<size_t> indices);

// "Playing 2 of 12: NAME" for the file playing, if the list has several.
std::optional<std::string> queueStatusText(const QueueState& queue);

}  // namespace morvane
