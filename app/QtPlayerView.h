#pragma once

#include <QString>
#include <functional>

#include "app/MainControls.h"
#include "player/PlayerView.h"

class QWidget;

namespace morvane {

// The main window's controls as the commands see them. Runs on the
// user-interface thread only; worker calls reach it through the UiCallQueue.
class QtPlayerView final : public PlayerView {
  public:
    using FileChooser = std::function<std::optional<std::string>(const FileDialogOptions&)>;
    using MessageSink = std::function<void(const std::string&)>;

    QtPlayerView(QWidget& window, const MainControls& controls)
        : window_(window), controls_(controls) {}

    void showMessage(const std::string& text) override;
    void loadFromControls(ControlValues& values) override;
    void storeToControls(const ControlValues& values) override;
    void enable(Button button, bool on) override;
    void setProgressRange(int32_t min, int32_t max) override;
    void setProgressPos(int32_t pos) override;
    // The notices said since the last clearNotice() follow one another on
    // the status line: at a stream's end its gaps and each FLAC file's
    // verdict all stay in view. The format line of a FLAC file playing gives
    // way to them.
    void showNotice(const std::string& text) override;
    void showFormat(const std::string& text) override;
    void clearNotice() override;
    void showWaitingForFile(bool waiting) override;
    std::optional<std::string> chooseFile(const FileDialogOptions& offer) override;

    // The board watch's line; shown on the status line unless a notice is.
    void showBoardStatus(const QString& text);

    // Stand-ins for the two modal dialogs, for tests; an empty function brings
    // the real dialog back.
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    void setMessageSink(MessageSink sink) { sink_ = std::move(sink); }

    // From now on messages are dropped: the window is closing, and a box then
    // would hold the program up after the user has asked it to end.
    void dropMessages() { dropMessages_ = true; }

    // Caption of the message boxes: the program file's name without extension.
    static QString messageCaption();

  private:
    QWidget& window_;
    const MainControls& controls_;
    FileChooser chooser_;
    MessageSink sink_;
    bool dropMessages_ = false;
    // Shows on the status line what it is to show now.
    void refreshStatusLine();

    QString boardStatus_;
    QString notice_;
    bool noticeShown_ = false;
    bool formatShown_ = false;      // the notice is the format line
    bool waitingForFile_ = false;   // shown over the notice and the board status
    bool openFileOn_ = true;        // as last set: off while a stream runs
    bool focusPlayWhenOn_ = false;  // a stream has ended; Play takes the focus
};

}  // namespace morvane
