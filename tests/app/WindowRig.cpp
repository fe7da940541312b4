/*
 * Builds a main window over a simulated board and gives the window tests ways to drive it. The
 * constructor puts the queue fileAnswers in place of the file dialog and the list messages in
 * place of the message box, so a click on Open File runs to its end without a modal dialog. A test
 * queues its answers first, acts on the controls, then reads the controls, the messages and the
 * board's requests.
 */
#include "tests/app/WindowRig.h"

#include <QDropEvent>
#include <QTest>
#include <QWindow>

#include "device/VendorRequests.h"

namespace morvane::test {

// Both hooks capture this, so the rig has to stay at the address where it was built.
WindowRig::WindowRig() {
    window = std::make_unique<CMorvaneDlg>(board, file);
    window->view().setFileChooser([this](const FileDialogOptions&) -> std::optional<std::string> {
        // An empty queue answers like a cancelled dialog, just as a queued nullopt does.
        if (fileAnswers.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    });
    window->view().setMessageSink([this](const std::string& text) { messages.push_back(text); });
}

WindowRig::~WindowRig() {
    // The window goes first, while the queues its hooks use still exist.
    window.reset();
}

QLineEdit* WindowRig::coef(int i) const {
    static const char* const ids[] = {"1012", "1013", "1014", "1015", "1016"};
    return control<QLineEdit>(ids[i]);
}

QRadioButton* WindowRig::rate(int i) const {
    static const char* const ids[] = {"1005", "1006", "1007", "1008", "1009", "1010"};
    return control<QRadioButton>(ids[i]);
}

void WindowRig::openFileWith(const std::string& path) {
    fileAnswers.push_back(path);
    openFile()->click();
}

bool WindowRig::showActive() {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window.get());
}

WindowRig::Drag WindowRig::dragAndDrop(QWidget* over, const QMimeData& data) {
    return dragAndDrop(over->mapTo(window.get(), over->rect().center()), data);
}

WindowRig::Drag WindowRig::dragAndDrop(QPoint at, const QMimeData& data) {
    // Qt creates the handle with the native window, so the window has to be shown before a drag.
    QWindow* handle = window->windowHandle();
    Drag drag;
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                          Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    drag.taken = enter.isAccepted();
    if (!drag.taken) {
        // A refused drag ends with a leave event, and dropped stays false.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(handle, &leave);
        return drag;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                    Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &drop);
    drag.dropped = drop.isAccepted();
    return drag;
}

std::vector<SetupPacket> WindowRig::requests(uint8_t bRequest) const {
    std::vector<SetupPacket> out;
    for (const SimulatedBoard::Event& e : board.controlRequests()) {
        if (e.setup.bRequest == bRequest) {
            out.push_back(e.setup);
        }
    }
    return out;
}

std::string writePlayableWave(const TempDir& dir, const std::string& name, uint32_t hz,
                              uint64_t blocks, uint64_t extra) {
    WaveLayout wave;
    wave.sampleRate = hz;
    // 24 blocks without extra come to 589824 bytes.
    wave.dataBytes = blocks * kSmallBlock + extra;
    return dir.writeWave(name, wave);
}

void useOffscreenPlatformUnlessSet() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

}  // namespace morvane::test
