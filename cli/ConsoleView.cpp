#include "cli/ConsoleView.h"

#include <algorithm>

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

}  // namespace

void ConsoleView::writeText(const std::string& text, bool endLine) {
    // The writer takes the progress line off before the text.
    shownLine_.clear();
    writer_.message(text, endLine);
}

void ConsoleView::showMessage(const std::string& text) {
    writeText(text, text.empty() || text.back() != '\n');
    ++messagesShown_;
}

void ConsoleView::showNotice(const std::string& text) {
    // A line like a message's, which leaves the exit status alone.
    writeText(text, true);
}

void ConsoleView::showDamage(const std::string& text) {
    showNotice(text);
    ++messagesShown_;  // the file fails
}

void ConsoleView::showSignalPath(const std::string& text) {
    showNotice(text);  // a line of its own; the file does not fail by it
}

void ConsoleView::writeName(const std::string& path) {
    if (namesFiles_) {
        writeText(fileNameLine(path));
    }
}

void ConsoleView::nameFile(const std::string& path) {
    writeName(path);
    playing_ = path;
    namedAhead_ = path;
}

void ConsoleView::showRunFile(size_t /*index*/, const std::string& path, RunFileShown shown) {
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
        drawLine(kMsgWaitingForFile);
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

void ConsoleView::drawProgress() {
    // As on the window's bar: a range of one value is drawn as an empty bar,
    // and positions outside the range are pinned to its ends.
    const int64_t span = std::max<int64_t>(int64_t(progressMax_) - progressMin_, 1);
    const int64_t done = std::clamp<int64_t>(int64_t(progressPos_) - progressMin_, 0, span);
    const int filled = static_cast<int>(done * kBarWidth / span);

    std::string line = "[";
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(kBarWidth - filled), '.');
    line += "] ";
    line += controls_.timeText;
    if (namesFiles_ && !playing_.empty()) {
        // The file's name without its folders: the line must fit the terminal.
        line += ' ';
        line += playing_.substr(playing_.find_last_of(kPathSeparators) + 1);
    }
    if (paused_) {
        line += ' ';
        line += kProgressPaused;
    }
    drawLine(line);
}

void ConsoleView::drawLine(const std::string& line) {
    if (line == shownLine_) {
        return;
    }
    writer_.progress(line);
    shownLine_ = line;
}

void ConsoleView::eraseProgress() {
    if (shownLine_.empty()) {
        return;
    }
    writer_.progress(std::string());
    shownLine_.clear();
}

}  // namespace morvane::cli
