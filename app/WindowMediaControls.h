#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "app/MediaControls.h"
#include "player/PlayList.h"

namespace morvane {

class CMorvaneDlg;

// The media controls over the main window: its buttons where the window has
// them (Play and Stop are clicked, so they keep their states), the transport
// commands for the rest.
class WindowMediaControls final : public QObject, public MediaControls {
    Q_OBJECT
  public:
    explicit WindowMediaControls(CMorvaneDlg& window);

    // Next or Previous to a file outside the stream's run end the stream, as
    // Stop does. By default the window's list goes on at that file once the
    // worker has ended; with `start` set, it is called at once in its place,
    // with the file's place in the run (Playback::runIndex + 1, or - 1).
    using QueueStart = std::function<void(long long runIndex)>;
    void setQueueStart(QueueStart start) { queueStart_ = std::move(start); }

    Playback playback() const override;
    MediaTrack track() override;
    bool canPlay() const override;
    bool canGoNext() const override;
    bool canGoPrevious() const override;
    void onPlaybackChanged(std::function<void()> changed) override;
    void play() override;
    void pause() override;
    void playPause() override;
    void stop() override;
    void next() override;
    void previous() override;
    void seekBy(int64_t micros) override;
    void seekTo(uint64_t micros) override;
    void open(const std::string& path) override;
    void raise() override;
    void quit() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool streaming() const;
    // Opens pendingOpen_ and plays it once no stream runs, looking again
    // every kOpenWaitStepMs up to `triesLeft` times.
    void openWhenStopped(int triesLeft);
    static constexpr int kOpenWaitStepMs = 10;
    static constexpr int kOpenWaitTries = 1000;
    // The title known for `path`: read when the file joined the list or was
    // loaded, never while a stream may hold it; else its file name.
    std::string titleOf(const std::string& path);
    // What the list entry says of itself, over what its file's name says.
    void fromEntry(const ListEntry& entry, MediaTrack& track);
    // Reads the title of `path` once, through a file object of its own.
    void learnTitle(const std::string& path);
    // Reads the titles of the list's files not known yet.
    void learnListTitles();
    // What the media controls show has changed outside the stream: Play
    // enabled, another file loaded, the list changed.
    void tellChanged();

    CMorvaneDlg& window_;
    QueueStart queueStart_;
    std::map<std::string, std::string> titles_;  // by path, read once
    std::vector<std::function<void()>> changed_;
    bool learnSoon_ = false;  // the list's titles are to be read once it has settled
    QString pendingOpen_;     // OpenUri's file, until the stream has ended
};

}  // namespace morvane
