#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "player/Transport.h"

namespace morvane {

// The file the desktop's media controls show.
struct MediaTrack {
    std::string path;   // empty: no file loaded
    std::string title;  // a FLAC file's title tag, else the file's name
    // What the list entry's sheet or tags say: empty, 0, where they say nothing.
    std::string artist, album;
    uint32_t trackNumber = 0;
    std::string coverPath;      // a readable picture of the cover
    uint64_t lengthMicros = 0;  // 0: not known
    // The list entry's own id, kept across Next and Previous, so that a
    // client sees it is back on the same entry; 0 for a file of no list.
    uint64_t id = 0;
};

// What the desktop's media controls (MPRIS on Linux, the media keys on
// Windows) may ask of the window and show of it: the commands and the state
// of the stream, and the window itself. Nothing here is about widgets.
// Called on the user-interface thread.
class MediaControls {
  public:
    virtual ~MediaControls() = default;

    virtual Playback playback() const = 0;
    // The file playing, or when nothing plays the one Play would stream.
    virtual MediaTrack track() = 0;
    virtual bool canPlay() const = 0;
    virtual bool canGoNext() const = 0;
    virtual bool canGoPrevious() const = 0;
    // `changed` is called whenever the stream's state has changed (it
    // started or ended, paused, resumed, moved, went on to another file),
    // not for the position's steady advance.
    virtual void onPlaybackChanged(std::function<void()> changed) = 0;

    // Play when nothing plays (the Play button), Resume when paused.
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void playPause() = 0;
    virtual void stop() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    virtual void seekBy(int64_t micros) = 0;
    virtual void seekTo(uint64_t micros) = 0;
    // Open File with `path` chosen, then Play; a stream running is stopped
    // first, and the file plays in its place.
    virtual void open(const std::string& path) = 0;

    virtual void raise() = 0;
    virtual void quit() = 0;
};

}  // namespace morvane
