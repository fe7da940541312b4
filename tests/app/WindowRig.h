#pragma once

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MorvaneDlg.h"
#include "doubles/FaultyAudioFile.h"
#include "doubles/SimulatedBoard.h"
#include "fixtures/WaveFixture.h"
#include "tests/fixtures/StreamExpect.h"
#include "wave/LocalAudioFile.h"

namespace morvane::test {

// A main window over a simulated board and the real file layer, with the file
// dialog and the message box answered by the test.
struct WindowRig {
    WindowRig();
    ~WindowRig();

    template <typename Widget>
    Widget* control(const char* id) const {
        return window->findChild<Widget*>(QString::fromLatin1(id));
    }
    QPushButton* openFile() const { return control<QPushButton>("1000"); }
    QPushButton* play() const { return control<QPushButton>("1001"); }
    QPushButton* stop() const { return control<QPushButton>("1002"); }
    QLineEdit* path() const { return control<QLineEdit>("1003"); }
    QLabel* time() const { return control<QLabel>("1004"); }
    QProgressBar* progress() const { return control<QProgressBar>("1011"); }
    QLineEdit* coef(int i) const;
    QRadioButton* rate(int i) const;

    // Open File with the dialog answering `path`.
    void openFileWith(const std::string& path);
    // Shows the window; true once it has the keyboard.
    bool showActive();
    // A drag of `data` onto the window over `over`, delivered to the window as
    // the platform delivers it, so the window picks the widget that gets it.
    // Dropped when the drag was taken on entering; else it leaves again.
    struct Drag {
        bool taken = false;    // the drag was accepted on entering
        bool dropped = false;  // the drop was accepted
    };
    Drag dragAndDrop(QWidget* over, const QMimeData& data);
    Drag dragAndDrop(QPoint at, const QMimeData& data);  // at a point of the window
    // Control requests the board received with this bRequest.
    std::vector<SetupPacket> requests(uint8_t bRequest) const;

    SimulatedBoard board;
    FaultyAudioFile file;  // the real file layer, paused when a test says
    TempDir dir;
    std::deque<std::optional<std::string>> fileAnswers;
    std::vector<std::string> messages;
    std::unique_ptr<CMorvaneDlg> window;
};

// The players' standard file: 24-bit stereo at `hz`, `blocks` blocks of kSmallBlock
// bytes plus `extra` bytes of sample data.
std::string writePlayableWave(const TempDir& dir, const std::string& name, uint32_t hz,
                              uint64_t blocks, uint64_t extra = 0);

// Sets the platform for the test program before QApplication starts.
void useOffscreenPlatformUnlessSet();

}  // namespace morvane::test
