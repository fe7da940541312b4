#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/VendorRequests.h"
#include "stream/StreamHost.h"
#include "texts/Texts.h"

namespace morvane {

enum class Button { OpenFile, Play, Stop };

// The five coefficient fields as typed, a0, a1, a2, b1, b2.
using CoefficientTexts = std::array<std::string, kCoefficientCount>;

// The values bound to the window's controls, in binding order.
struct ControlValues {
    std::string path;           // path field, at most 256 characters
    std::string timeText;       // time display
    int32_t rateIndex = 0;      // 0 = 192k ... 5 = 44.1k, the rate buttons' order
    CoefficientTexts coefText;  // a0, a1, a2, b1, b2, at most 8 characters each
};

inline constexpr size_t kPathLimit = 256;
inline constexpr size_t kCoefLimit = 8;

// What the file-open dialog offers.
struct FileDialogOptions {
    std::string filterName = kAudioFilterName;
    std::vector<std::string> patterns{kAudioFilePatterns.begin(), kAudioFilePatterns.end()};
    // A second entry after it (the window's Open File offers what a drop
    // takes); none when its name is empty.
    std::string secondFilterName = kPlaylistFilterName;
    std::vector<std::string> secondPatterns{kPlaylistFilePatterns.begin(),
                                            kPlaylistFilePatterns.end()};
    bool multipleSelection = true;
    bool readOnlyBoxHidden = true;
    bool mustExist = false;  // neither the file nor its folder must exist
    std::string folder;      // where it opens; empty: the working folder
};

// The window as the commands and the streaming worker see it. Every call may
// come from the worker thread; an implementation carries it out on the
// user-interface thread and returns when it is done.
class PlayerView {
  public:
    virtual ~PlayerView() = default;

    // Modal message box with an OK button; returns when dismissed.
    virtual void showMessage(const std::string& text) = 0;
    // Copies every bound control into `values`.
    virtual void loadFromControls(ControlValues& values) = 0;
    // Rewrites every bound control from `values`, applying the field limits.
    virtual void storeToControls(const ControlValues& values) = 0;
    virtual void enable(Button button, bool on) = 0;
    virtual void setProgressRange(int32_t min, int32_t max) = 0;
    virtual void setProgressPos(int32_t pos) = 0;
    // setProgressPos(pos), then storeToControls(values): the streaming worker's
    // update after each block, in one call so that a view which carries calls
    // to another thread makes one trip for both.
    virtual void showProgress(int32_t pos, const ControlValues& values) {
        setProgressPos(pos);
        storeToControls(values);
    }
    // A line that tells the user something without being a failure (a gap in
    // the stream, a slow link): the window shows it on the line under the
    // progress bar in place of the board status, until clearNotice(); a
    // terminal writes it to the message stream. It has no OK to press and
    // does not count as a message shown.
    virtual void showNotice(const std::string& text) = 0;
    // While a FLAC file plays: its format and what the board gets of it
    // (flacFormatText). The window shows it as a notice; a terminal shows
    // nothing, its progress line being about the stream.
    virtual void showFormat(const std::string& /*text*/) {}
    // A FLAC file's damage, said once at the end of its stream: the window
    // shows it as a notice; a terminal writes it to the message stream and
    // counts it as a message shown, so that the file fails.
    virtual void showDamage(const std::string& text) { showNotice(text); }
    // As a stream starts, the way its audio takes (signalPathText): a
    // terminal writes it to the message stream, the window shows it when the
    // pointer rests on its status line.
    virtual void showSignalPath(const std::string& /*text*/) {}
    // The status line names the board again (Open File and Play call it).
    virtual void clearNotice() = 0;
    // In a stream of several files: its file `index`, at `path`, plays from
    // here on, or is left out with a message to follow. The terminal names
    // it; the window marks its row in the list.
    virtual void showRunFile(size_t /*index*/, const std::string& /*path*/,
                             RunFileShown /*shown*/) {}
    // How the stream's file `index` played, once the stream has ended: as
    // damage or as a notice. The window's list of several keeps it on the
    // file's row instead, and sums the list up at its end.
    virtual void showFileVerdict(size_t /*index*/, const std::string& text, bool damaged) {
        if (damaged) {
            showDamage(text);
        } else {
            showNotice(text);
        }
    }
    // While a stream's first block waits for the file, the window's status
    // line says so ("Waiting for the file..."); a terminal says it in place of
    // the progress line. Taken back when the block goes out or the stream ends.
    virtual void showWaitingForFile(bool /*waiting*/) {}
    // The stream is paused, or plays again: the window's status line says
    // "Paused" meanwhile and its Pause button reads "Resume".
    virtual void showPaused(bool /*paused*/) {}
    // A message of a stream of several files about its file `index`, at
    // `path`: left out or could not be read further. A terminal shows it as
    // any message; the window marks the file with it, as a box would hold up
    // the stream.
    virtual void showFileMessage(size_t /*index*/, const std::string& /*path*/,
                                 const std::string& text) {
        showMessage(text);
    }
    // The file-open dialog: the chosen path, or nothing when cancelled. With
    // several files chosen, the first.
    virtual std::optional<std::string> chooseFile(const FileDialogOptions& options) = 0;
    // The same dialog for a list of files: every file chosen, in the
    // dialog's order; none when cancelled.
    virtual std::vector<std::string> chooseFiles(const FileDialogOptions& options) {
        std::optional<std::string> chosen = chooseFile(options);
        return chosen ? std::vector<std::string>{std::move(*chosen)} : std::vector<std::string>{};
    }
};

}  // namespace morvane
