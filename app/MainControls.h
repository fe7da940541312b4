#pragma once

#include <array>

#include "device/RateTable.h"
#include "device/VendorRequests.h"

class QButtonGroup;
class QDialog;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QString;
class QWidget;

namespace morvane {

// The controls of the main window, created as children of the dialog at their
// template places. Every bound control is named by its control id.
struct MainControls {
    std::array<QRadioButton*, kRateCount> rate{};        // 1005-1010, in the rate table's order
    QButtonGroup* rateGroup = nullptr;                   // ids 0-5, the rate index
    QPushButton* openFile = nullptr;                     // 1000
    QPushButton* play = nullptr;                         // 1001
    QPushButton* stop = nullptr;                         // 1002
    QPushButton* pause = nullptr;                        // "pause": under Stop
    QLineEdit* path = nullptr;                           // 1003
    QLabel* time = nullptr;                              // 1004
    QProgressBar* progress = nullptr;                    // 1011
    std::array<QLineEdit*, kCoefficientCount> coef{};    // 1012-1016: a0, a1, a2, b1, b2
    std::array<QLabel*, kCoefficientCount> coefLabel{};  // "a0:   0x" ...
    QLabel* boardStatus = nullptr;  // below the progress bar: which board is attached
    QListView* playList = nullptr;  // below the status line: the files to play, when several
};

// Creates the controls on `dialog` in template order, sizes the dialog's client
// area to 320 x 200 dialog units of its font, its least size too, and sets the
// tab order.
MainControls createMainControls(QDialog& dialog);

// Puts `text` on the status line `line` of `window`. A text longer than the
// line wraps at its words and the line grows downwards, the window with it
// when the line would reach its margin, so a sentence is read whole; every
// other control keeps its place. A shorter text gives back the height the
// longer one took, down to the template's least size.
void showStatusLine(QWidget& window, QLabel& line, const QString& text);

// After `window` was resized: the status line `line` spans its width, and
// the list of files under it the rest of the window; every other control
// keeps its place.
void followWindowSize(QWidget& window, QLabel& line);

// Shows or hides the list of files `list` under the status line `line`; the
// window grows to hold it, every other control keeping its place.
void showPlayList(QWidget& window, QLabel& line, QListView& list, bool shown);

}  // namespace morvane
