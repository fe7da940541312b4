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
    using FilesChooser = std::function<std::vector<std::string>(const FileDialogOptions&)>;
    using MessageSink = std::function<void(const std::string&)>;
    // Where a stream of several files tells of each file (PlayerView's
    // showRunFile and showFileMessage).
    struct RunListener {
        std::function<void(size_t index, RunFileShown shown)> runFile;
        std::function<void(size_t index, const std::string& text)> fileMessage;
        // True when the list took the verdict onto the file's row.
        std::function<bool(size_t index, const std::string& text, bool damaged)> verdict;
    };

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
    // The status line's tooltip, from one stream's start to the next.
    void showSignalPath(const std::string& text) override;
    void clearNotice() override;
    void showWaitingForFile(bool waiting) override;
    void showPaused(bool paused) override;
    void showRunFile(size_t index, const std::string& path, RunFileShown shown) override;
    void showFileVerdict(size_t index, const std::string& text, bool damaged) override;
    void showFileMessage(size_t index, const std::string& path, const std::string& text) override;
    std::optional<std::string> chooseFile(const FileDialogOptions& offer) override;
    std::vector<std::string> chooseFiles(const FileDialogOptions& offer) override;

    void setRunListener(RunListener listener) { runListener_ = std::move(listener); }
    // The status line names the file playing of a list ("Playing 2 of 12:
    // NAME"), over a notice and the board status; an empty text takes it back.
    void showPlaying(const QString& text);
    // While a list's stream runs, the path field shows the file playing at
    // `path` in place of the state's; none gives the state's back. True when
    // one was shown.
    bool showPathPlaying(std::optional<std::string> path);
    // While set, clearNotice() keeps the notice: the list starts its next
    // stream by itself, and what the last one said stays.
    void keepNotice(bool keep) { keepNotice_ = keep; }

    // The board watch's line; shown on the status line unless a notice is.
    void showBoardStatus(const QString& text);

    // Stand-ins for the two modal dialogs, for tests; an empty function brings
    // the real dialog back.
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    void setFilesChooser(FilesChooser chooser) { filesChooser_ = std::move(chooser); }
    void setMessageSink(MessageSink sink) { sink_ = std::move(sink); }

    // From now on messages are dropped: the window is closing, and a box then
    // would hold the program up after the user has asked it to end.
    void dropMessages() { dropMessages_ = true; }

    // Where Open File's dialog opens: the folder of the file last chosen in
    // it, or as set here.
    QString startFolder() const { return startFolder_; }
    void setStartFolder(const QString& folder) { startFolder_ = folder; }

    // Caption of the message boxes: the program file's name without extension.
    static QString messageCaption();

  private:
    QWidget& window_;
    const MainControls& controls_;
    FileChooser chooser_;
    FilesChooser filesChooser_;
    MessageSink sink_;
    RunListener runListener_;
    std::optional<std::string> pathPlaying_;
    std::string shownPath_;  // the path last stored, as bytes
    QString shownPathText_;  // and as the field shows it
    bool dropMessages_ = false;
    // Shows on the status line what it is to show now.
    void refreshStatusLine();
    // `offer`, opening in the start folder unless it names a folder itself.
    FileDialogOptions inStartFolder(const FileDialogOptions& offer) const;
    void rememberFolderOf(const std::string& chosen);
    QString startFolder_;

    QString boardStatus_;
    QString notice_;
    bool noticeShown_ = false;
    bool keepNotice_ = false;
    QString playing_;
    bool formatShown_ = false;      // the notice is the format line
    bool waitingForFile_ = false;   // shown over the notice and the board status
    bool paused_ = false;           // "Paused", likewise
    bool openFileOn_ = true;        // as last set: off while a stream runs
    bool focusPlayWhenOn_ = false;  // a stream has ended; Play takes the focus
};

}  // namespace morvane
