#include "cli/ConsoleView.h"

#include <algorithm>

#include "cli/ProgressLine.h"
#include "cli/TextColumns.h"
#include "player/FieldText.h"
#include "texts/CommandLineTexts.h"
#include "texts/Texts.h"

namespace morvane::cli {

namespace {

#ifdef _WIN32
constexpr const char* kPathSeparators = "/\\";
#else
constexpr const char* kPathSeparators = "/";
#endif

// A terminal that tells no width: the width terminals start with.
constexpr size_t kUsualColumns = 80;

}  // namespace

void ConsoleView::writeText(const std::string& text, bool endLine) {
    // The writer takes the progress line off before the text.
    shownLine_.clear();
    writer_.message(text, endLine);
}

void ConsoleView::showMessage(const std::string& text) {
    nameBeforeMessage();
    writeText(text, text.empty() || text.back() != '\n');
    ++messagesShown_;
}

void ConsoleView::showNotice(const std::string& text) {
    // A line like a message's, which leaves the exit status alone.
    writeText(text, true);
}

void ConsoleView::showDamage(const std::string& text) {
    nameBeforeMessage();
    showNotice(text);
    ++messagesShown_;  // the file fails
}

void ConsoleView::showSignalPath(const std::string& text) {
    showNotice(text);  // a line of its own; the file does not fail by it
}

void ConsoleView::writeName(const std::string& path) {
    if (!namesFiles_) {
        return;
    }
    if (progressLine_) {
        unnamed_ = path;  // the progress line names it
    } else {
        writeText(fileNameLine(path));
    }
}

void ConsoleView::nameBeforeMessage() {
    if (unnamed_) {
        const std::string path = std::move(*unnamed_);
        unnamed_.reset();
        writeText(fileNameLine(path));
    }
}

void ConsoleView::nameFile(const std::string& path) {
    writeName(path);
    playing_ = path;
    namedAhead_ = path;
}

void ConsoleView::showRunFile(size_t index, const std::string& path, RunFileShown shown) {
    if (std::optional<std::string> track = trackLine ? trackLine(index) : std::nullopt) {
        writeText(*track);
    }
    // The stream's first file was named before its Open File.
    if (namedAhead_ != path) {
        writeName(path);
    }
    namedAhead_.reset();
    if (shown == RunFileShown::Plays) {
        playing_ = path;
    }
}

void ConsoleView::showWaitingForFile(bool waiting) {
    if (!progressLine_) {
        return;
    }
    if (waiting) {
        const size_t room = lineRoom();
        drawLine(cutToColumns(kMsgWaitingForFile, room), room);
        waitingShown_ = true;
    } else {
        eraseProgress();
    }
}

void ConsoleView::showPaused(bool paused) {
    if (paused == paused_) {
        return;
    }
    paused_ = paused;
    // Redrawn only over a line already there: the stream draws the first.
    if (!shownLine_.empty()) {
        drawProgress();
    }
}

void ConsoleView::loadFromControls(ControlValues& values) {
    values = controls_;
}

void ConsoleView::storeToControls(const ControlValues& values) {
    controls_ = values;
    controls_.path = fitField(values.path, kPathLimit);
    for (std::string& c : controls_.coefText) {
        c = fitField(c, kCoefLimit);
    }
}

void ConsoleView::showProgress(int32_t pos, const ControlValues& values) {
    setProgressPos(pos);
    storeToControls(values);
    if (progressLine_ && !enabled_[Button::OpenFile]) {
        drawProgress();
    }
}

void ConsoleView::enable(Button button, bool on) {
    enabled_[button] = on;
    if (button == Button::OpenFile && on) {
        // The stream has ended: the line goes with it.
        eraseProgress();
    }
}

void ConsoleView::setProgressRange(int32_t min, int32_t max) {
    progressMin_ = min;
    progressMax_ = max;
}

void ConsoleView::setProgressPos(int32_t pos) {
    progressPos_ = pos;
}

std::optional<std::string> ConsoleView::chooseFile(const FileDialogOptions& /*dialog*/) {
    std::optional<std::string> answer = std::move(dialogAnswer_);
    dialogAnswer_.reset();
    return answer;
}

void ConsoleView::followWidth() {
    if (!progressLine_) {
        return;
    }
    // Asked even with no line shown, so that the change is taken.
    lineRoom();
    if (shownLine_.empty()) {
        return;
    }
    if (waitingShown_) {
        showWaitingForFile(true);
    } else {
        drawProgress();
    }
}

size_t ConsoleView::lineRoom() {
    const size_t columns = width_.columns();
    // The last column stays free: see progressLine.
    return (columns == 0 ? kUsualColumns : columns) - 1;
}

void ConsoleView::drawProgress() {
    ProgressParts parts;
    // As on the window's bar: a range of one value is drawn as an empty bar,
    // and positions outside the range are pinned to its ends.
    parts.span = std::max<int64_t>(int64_t(progressMax_) - progressMin_, 1);
    parts.done = int64_t(progressPos_) - progressMin_;
    parts.timeText = controls_.timeText;
    if (namesFiles_ && !playing_.empty()) {
        // The file's name without its folders; its path is for messages.
        parts.name = playing_.substr(playing_.find_last_of(kPathSeparators) + 1);
    }
    parts.paused = paused_;
    const size_t room = lineRoom();
    drawLine(progressLine(parts, room), room);
    waitingShown_ = false;
}

void ConsoleView::drawLine(const std::string& line, size_t room) {
    if (line == shownLine_ && room == shownRoom_) {
        return;
    }
    writer_.progress(line, room);
    shownLine_ = line;
    shownRoom_ = room;
}

void ConsoleView::eraseProgress() {
    if (shownLine_.empty()) {
        return;
    }
    writer_.progress(std::string(), shownRoom_);
    shownLine_.clear();
    waitingShown_ = false;
}

}  // namespace morvane::cli
