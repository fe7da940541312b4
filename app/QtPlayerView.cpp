#include "app/QtPlayerView.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "app/OpenFileDialog.h"
#include "texts/Texts.h"

namespace morvane {

QString QtPlayerView::messageCaption() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void QtPlayerView::showMessage(const std::string& text) {
    if (dropMessages_) {
        return;
    }
    if (sink_) {
        sink_(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, messageCaption(), QString::fromStdString(text),
                    QMessageBox::Ok, &window_);
    box.exec();
}

void QtPlayerView::showNotice(const std::string& text) {
    const QString sentence = QString::fromStdString(text);
    notice_ = noticeShown_ && !formatShown_ ? notice_ + QLatin1Char(' ') + sentence : sentence;
    noticeShown_ = true;
    formatShown_ = false;
    refreshStatusLine();
}

void QtPlayerView::showSignalPath(const std::string& text) {
    controls_.boardStatus->setToolTip(QString::fromStdString(text));
}

void QtPlayerView::showFormat(const std::string& text) {
    notice_ = QString::fromStdString(text);
    noticeShown_ = true;
    formatShown_ = true;
    refreshStatusLine();
}

void QtPlayerView::clearNotice() {
    if (keepNotice_) {
        return;
    }
    noticeShown_ = false;
    formatShown_ = false;
    refreshStatusLine();
}

void QtPlayerView::showWaitingForFile(bool waiting) {
    waitingForFile_ = waiting;
    refreshStatusLine();
}

void QtPlayerView::showPaused(bool paused) {
    paused_ = paused;
    controls_.pause->setText(QString::fromUtf8(paused ? kResumeText : kPauseText));
    refreshStatusLine();
}

bool QtPlayerView::showPathPlaying(std::optional<std::string> path) {
    const bool had = pathPlaying_.has_value();
    pathPlaying_ = std::move(path);
    if (pathPlaying_) {
        shownPath_ = *pathPlaying_;
        shownPathText_ = QString::fromStdString(shownPath_);
        controls_.path->setText(shownPathText_);
    }
    return had;
}

void QtPlayerView::showPlaying(const QString& text) {
    playing_ = text;
    refreshStatusLine();
}

void QtPlayerView::showRunFile(size_t index, const std::string& /*path*/, RunFileShown shown) {
    if (runListener_.runFile) {
        runListener_.runFile(index, shown);
    }
}

void QtPlayerView::showFileVerdict(size_t index, const std::string& text, bool damaged) {
    if (!runListener_.verdict || !runListener_.verdict(index, text, damaged)) {
        PlayerView::showFileVerdict(index, text, damaged);
    }
}

void QtPlayerView::showFileMessage(size_t index, const std::string& path, const std::string& text) {
    if (runListener_.fileMessage) {
        runListener_.fileMessage(index, text);
    } else {
        PlayerView::showFileMessage(index, path, text);
    }
}

void QtPlayerView::showBoardStatus(const QString& text) {
    boardStatus_ = text;
    refreshStatusLine();
}

void QtPlayerView::refreshStatusLine() {
    showStatusLine(window_, *controls_.boardStatus,
                   waitingForFile_       ? QString::fromUtf8(kMsgWaitingForFile)
                   : !playing_.isEmpty() ? playing_  // the list says "Paused: 2 of 12: NAME"
                   : paused_             ? QString::fromUtf8(kPausedText)
                   : noticeShown_        ? notice_
                                         : boardStatus_);
}

void QtPlayerView::loadFromControls(ControlValues& values) {
    const QString typed = controls_.path->text();
    values.path = typed == shownPathText_ ? shownPath_ : typed.toStdString();
    values.timeText = controls_.time->text().toStdString();
    values.rateIndex = controls_.rateGroup->checkedId();  // -1 when none is selected
    for (size_t i = 0; i < values.coefText.size(); ++i) {
        values.coefText[i] = controls_.coef[i]->text().toStdString();
    }
}

void QtPlayerView::storeToControls(const ControlValues& values) {
    controls_.path->setMaxLength(static_cast<int>(kPathLimit));
    // The field shows the path as text; a name that is not UTF-8 keeps its
    // bytes for as long as the field shows what was stored.
    shownPath_ = pathPlaying_ ? *pathPlaying_ : values.path;
    shownPathText_ = QString::fromStdString(shownPath_);
    controls_.path->setText(shownPathText_);
    controls_.time->setText(QString::fromStdString(values.timeText));

    // An index outside the group leaves every rate button clear, which an
    // exclusive group only allows while exclusivity is off.
    QButtonGroup& group = *controls_.rateGroup;
    if (QAbstractButton* button = group.button(values.rateIndex)) {
        button->setChecked(true);
    } else {
        group.setExclusive(false);
        for (QAbstractButton* each : group.buttons()) {
            each->setChecked(false);
        }
        group.setExclusive(true);
    }

    for (size_t i = 0; i < values.coefText.size(); ++i) {
        controls_.coef[i]->setMaxLength(static_cast<int>(kCoefLimit));
        controls_.coef[i]->setText(QString::fromStdString(values.coefText[i]));
    }
}

void QtPlayerView::enable(Button button, bool on) {
    // The keyboard focus follows the stream, so that Enter presses the button
    // the user means: Stop once a stream runs, Play once it has ended. Left to
    // Qt, the focus of a button switched off would pass to the path field,
    // where Enter closes the window. Open File is off exactly while a stream
    // runs, so it tells the two moments apart.
    switch (button) {
        case Button::OpenFile:
            focusPlayWhenOn_ = focusPlayWhenOn_ || (on && !openFileOn_);
            openFileOn_ = on;
            controls_.openFile->setEnabled(on);
            // The stream has sent the board its own rate and coefficients:
            // while it runs, changing them would do nothing.
            for (QRadioButton* rate : controls_.rate) {
                rate->setEnabled(on);
            }
            for (QLineEdit* field : controls_.coef) {
                field->setEnabled(on);
            }
            break;
        case Button::Play:
            controls_.play->setEnabled(on);
            if (on && focusPlayWhenOn_) {
                focusPlayWhenOn_ = false;
                controls_.play->setFocus(Qt::OtherFocusReason);
            }
            break;
        case Button::Stop:
            // Pause goes with Stop: there while a stream runs and is not
            // being stopped.
            controls_.pause->setEnabled(on);
            if (!on && paused_) {
                showPaused(false);
            }
            controls_.stop->setEnabled(on);
            if (on && !openFileOn_) {
                controls_.stop->setFocus(Qt::OtherFocusReason);
            }
            break;
    }
}

void QtPlayerView::setProgressRange(int32_t min, int32_t max) {
    // Qt draws a bar whose range is a single value as a busy indicator; give it
    // two values so it stays an empty bar.
    controls_.progress->setRange(min, std::max(max, min + 1));
}

void QtPlayerView::setProgressPos(int32_t pos) {
    controls_.progress->setValue(pos);
}

FileDialogOptions QtPlayerView::inStartFolder(const FileDialogOptions& offer) const {
    FileDialogOptions asked = offer;
    if (asked.folder.empty()) {
        asked.folder = startFolder_.toStdString();
    }
    return asked;
}

void QtPlayerView::rememberFolderOf(const std::string& chosen) {
    const QFileInfo file(QString::fromStdString(chosen));
    // A folder chosen is opened as a file would be (it fails); the dialog
    // goes on opening where it was.
    if (!file.isDir()) {
        startFolder_ = QDir::toNativeSeparators(file.absolutePath());
    }
}

std::optional<std::string> QtPlayerView::chooseFile(const FileDialogOptions& offer) {
    if (chooser_) {
        std::optional<std::string> chosen = chooser_(inStartFolder(offer));
        if (chosen) {
            rememberFolderOf(*chosen);
        }
        return chosen;
    }
    std::vector<std::string> chosen = chooseFiles(offer);
    if (chosen.empty()) {
        return std::nullopt;
    }
    return std::move(chosen.front());
}

std::vector<std::string> QtPlayerView::chooseFiles(const FileDialogOptions& offer) {
    if (chooser_ && !filesChooser_) {
        return PlayerView::chooseFiles(offer);  // the single answer of a test
    }
    std::vector<std::string> chosen = filesChooser_ ? filesChooser_(inStartFolder(offer))
                                                    : runOpenDialog(window_, inStartFolder(offer));
    if (!chosen.empty()) {
        rememberFolderOf(chosen.front());
    }
    return chosen;
}

}  // namespace morvane
