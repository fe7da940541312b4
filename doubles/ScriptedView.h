#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "player/PlayerView.h"

namespace morvane::test {

// The window's controls without a screen: what each control shows, which
// buttons are enabled, the progress bar, the messages shown, and scripted
// answers for the file dialog. Called on the user-interface thread only (the
// worker reaches it through a UiCallQueue).
class ScriptedView final : public PlayerView {
  public:
    ControlValues controls;  // what the bound controls show now
    std::map<Button, bool> enabled = {
        {Button::OpenFile, true}, {Button::Play, true}, {Button::Stop, true}};
    int32_t progressMin = 0;
    int32_t progressMax = 100;
    int32_t progressPos = 0;
    std::vector<int32_t> progressHistory;
    std::vector<std::string> messages;
    std::vector<std::string> notices;    // every notice shown, in order
    std::string notice;                  // the notice on the status line now, if any
    std::vector<std::string> verdicts;   // of the files that reached the board exact
    std::vector<std::string> timeTexts;  // every time text stored, in order
    // The files of a run as the stream reached them: the path, with " left
    // out" after it for one that was.
    std::vector<std::string> runFiles;
    std::vector<size_t> runIndexes;  // the place in the run of each of runFiles
    bool waitingForFile = false;     // the status line says the stream waits for the file
    size_t waitingShown = 0;         // how often it came to say so
    std::deque<std::optional<std::string>> fileAnswers;  // next chooseFile results
    std::vector<FileDialogOptions> dialogs;              // every dialog shown
    // Runs inside every call, e.g. to keep the user-interface thread busy.
    std::function<void(const char* call)> onCall;

    void showMessage(const std::string& text) override;
    void loadFromControls(ControlValues& values) override;
    void storeToControls(const ControlValues& values) override;
    void enable(Button button, bool on) override;
    void setProgressRange(int32_t min, int32_t max) override;
    void setProgressPos(int32_t pos) override;
    void showNotice(const std::string& text) override;
    // A damaged file's verdict is a notice; one that says the file reached
    // the board exact is kept in `verdicts`.
    void showFileVerdict(size_t index, const std::string& text, bool damaged) override;
    void clearNotice() override;
    void showRunFile(size_t index, const std::string& path, RunFileShown shown) override;
    void showWaitingForFile(bool waiting) override;
    std::optional<std::string> chooseFile(const FileDialogOptions& options) override;
};

}  // namespace morvane::test
