/*
 * Stands in for the player's window in tests: it records what the player shows and hands back
 * scripted input. Apart from chooseFile and a damaged verdict, each call first runs the optional
 * `onCall` hook with its own name, so the hook sees the state from before the call. Lists such as
 * `notices` and `progressHistory` only grow here, while `notice`, `controls` and `progressPos`
 * hold the latest value.
 */
#include "doubles/ScriptedView.h"

#include "player/FieldText.h"

namespace morvane::test {

void ScriptedView::showMessage(const std::string& text) {
    if (onCall) {
        onCall("showMessage");
    }
    messages.push_back(text);
}

void ScriptedView::showNotice(const std::string& text) {
    if (onCall) {
        onCall("showNotice");
    }
    notices.push_back(text);
    notice = text;
}

void ScriptedView::showFileVerdict(size_t index, const std::string& text, bool damaged) {
    if (damaged) {
        // The base class handles a damaged verdict; this method adds nothing to `verdicts` for it.
        PlayerView::showFileVerdict(index, text, damaged);
        return;
    }
    if (onCall) {
        onCall("showFileVerdict");
    }
    verdicts.push_back(text);
}

void ScriptedView::clearNotice() {
    if (onCall) {
        onCall("clearNotice");
    }
    notice.clear();
}

void ScriptedView::showWaitingForFile(bool waiting) {
    if (onCall) {
        onCall("showWaitingForFile");
    }
    // Counts changes from not waiting to waiting, so it must come before the assignment: starting
    // from false, the calls true, true, false, true add 2.
    waitingShown += waiting && !waitingForFile;
    waitingForFile = waiting;
}

void ScriptedView::showRunFile(size_t index, const std::string& path, RunFileShown shown) {
    if (onCall) {
        onCall("showRunFile");
    }
    runFiles.push_back(shown == RunFileShown::Plays ? path : path + " left out");
    runIndexes.push_back(index);
}

void ScriptedView::loadFromControls(ControlValues& values) {
    if (onCall) {
        onCall("loadFromControls");
    }
    values = controls;
}

void ScriptedView::storeToControls(const ControlValues& values) {
    if (onCall) {
        onCall("storeToControls");
    }
    controls = values;
    // The edit fields cannot hold more than their limits, counted as the
    // window counts them.
    controls.path = fitField(controls.path, kPathLimit);
    for (std::string& c : controls.coefText) {
        c = fitField(c, kCoefLimit);
    }
    timeTexts.push_back(values.timeText);
}

void ScriptedView::enable(Button button, bool on) {
    if (onCall) {
        onCall("enable");
    }
    enabled[button] = on;
}

void ScriptedView::setProgressRange(int32_t min, int32_t max) {
    if (onCall) {
        onCall("setProgressRange");
    }
    progressMin = min;
    progressMax = max;
}

void ScriptedView::setProgressPos(int32_t pos) {
    if (onCall) {
        onCall("setProgressPos");
    }
    progressPos = pos;
    progressHistory.push_back(pos);
}

std::optional<std::string> ScriptedView::chooseFile(const FileDialogOptions& options) {
    // Recorded before the queue is looked at, so a dialog that finds no answer left still shows up
    // here. Answers are taken from the front, one for each dialog.
    dialogs.push_back(options);
    if (fileAnswers.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

}  // namespace morvane::test
