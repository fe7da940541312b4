#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "cli/ConsoleWriter.h"
#include "cli/TerminalWidth.h"
#include "player/PlayerView.h"

namespace morvane::cli {

// The window's controls for a terminal. The bound controls are values in
// memory, with the window's field limits; message boxes become lines on the
// message stream; the progress bar and the time display become one line that
// is rewritten in place, drawn only when the stream is a terminal and only
// from the stream's updates after each block (so the bar's reset at the end
// of a stream is never drawn). The line is fitted to the terminal's width,
// followed as it changes, and never wraps. The file dialog answers with the
// file from the command line, once.
//
// With several files on the command line, each file is named once. On a
// terminal the progress line names the file playing: that is where the user
// looks, it changes as the file does, and a "file: PATH" line above it for
// every file would push what was said off the screen for nothing new. A
// file's full path is still written as "file: PATH" ahead of the first
// message said of it while it plays, so that a message is never left without
// its file. Written to a file or a pipe (a log, no progress line), each file
// is named as "file: PATH" as it starts, before what is said of it.
//
// Called on the user-interface thread only (the worker reaches it through a
// UiCallQueue). What it writes goes through a ConsoleWriter, so a stopped
// terminal holds up neither the worker nor this thread; everything is
// written by the time the view has gone, or flush() returns.
class ConsoleView final : public PlayerView {
  public:
    ConsoleView(std::FILE* messages, bool progressLine)
        : writer_(messages), width_(messages), progressLine_(progressLine) {}

    // Whether it draws a progress line (its stream is a terminal).
    bool drawsProgress() const { return progressLine_; }
    // `text` on the message stream, in order with the messages; with a line
    // end when `endLine`.
    void writeText(const std::string& text, bool endLine = false);
    // Returns once everything said so far is written.
    void flush() { writer_.flush(); }
    // Whether the terminal may have been resized since the line was drawn.
    bool widthChanged() const { return progressLine_ && width_.changed(); }
    // Redraws the line shown for the terminal's width now: a paused stream
    // draws nothing by itself.
    void followWidth();

    // What the controls hold now; a caller sets them as the user would before
    // pressing a button.
    ControlValues& controls() { return controls_; }
    // The file dialog's next (and only) answer.
    void answerFileDialog(std::string path) { dialogAnswer_ = std::move(path); }
    bool enabled(Button button) const { return enabled_.at(button); }
    size_t messagesShown() const { return messagesShown_; }
    // Whether files are named (several on the command line).
    void setNamesFiles(bool on) { namesFiles_ = on; }
    // The line that names the stream's file `index` when it is a track of
    // an album, which is named as it starts whatever else is named; none for
    // a file.
    std::function<std::optional<std::string>(size_t index)> trackLine;
    // Names the file Open File is about to be given, which plays next. The
    // stream that starts with it does not name it again.
    void nameFile(const std::string& path);

    void showMessage(const std::string& text) override;
    void loadFromControls(ControlValues& values) override;
    void storeToControls(const ControlValues& values) override;
    void enable(Button button, bool on) override;
    void setProgressRange(int32_t min, int32_t max) override;
    void setProgressPos(int32_t pos) override;
    // The stream's update after a block: the only call that draws the line.
    void showProgress(int32_t pos, const ControlValues& values) override;
    void showNotice(const std::string& text) override;
    void showDamage(const std::string& text) override;
    void showSignalPath(const std::string& text) override;
    void clearNotice() override {}
    void showRunFile(size_t index, const std::string& path, RunFileShown shown) override;
    // On a terminal, in place of the progress line; elsewhere nothing: a log
    // keeps what happened, not what is happening.
    void showWaitingForFile(bool waiting) override;
    // While the stream is paused the progress line says so after the time.
    void showPaused(bool paused) override;
    std::optional<std::string> chooseFile(const FileDialogOptions& dialog) override;

  private:
    void drawProgress();
    // Puts `line` on the terminal in place of the line shown.
    void drawLine(const std::string& line, size_t room);
    void eraseProgress();
    // The columns a line may take on the terminal now.
    size_t lineRoom();
    // Names `path` as it starts playing, or before its first message.
    void writeName(const std::string& path);
    void nameBeforeMessage();

    ConsoleWriter writer_;
    TerminalWidth width_;
    const bool progressLine_;
    ControlValues controls_;
    std::map<Button, bool> enabled_ = {
        {Button::OpenFile, true}, {Button::Play, true}, {Button::Stop, true}};
    int32_t progressMin_ = 0;
    int32_t progressMax_ = 100;
    int32_t progressPos_ = 0;
    std::optional<std::string> dialogAnswer_;
    size_t messagesShown_ = 0;
    bool namesFiles_ = false;
    bool paused_ = false;
    std::string playing_;                    // the file named last, for the progress line
    std::optional<std::string> namedAhead_;  // named by nameFile, not yet by the stream
    std::optional<std::string> unnamed_;     // playing, and not yet named by a "file:" line
    std::string shownLine_;                  // the progress line handed to the writer, if any
    bool waitingShown_ = false;              // the line shown says the file is awaited
    size_t shownRoom_ = 0;
};

}  // namespace morvane::cli
