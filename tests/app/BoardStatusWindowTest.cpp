// The window's board status line with the shipped parts behind it: the libusb
// layer and the board watch, against a board plugged into and pulled from the
// bus that umockdev emulates.

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/MorvaneDlg.h"
#include "device/BoardWatchLibusb.h"
#include "device/LibusbUsbLayer.h"
#include "doubles/FaultyAudioFile.h"
#include "stream/StreamWorker.h"
#include "tests/app/WindowRig.h"
#include "tests/usbfs/UsbfsBoard.h"

using namespace morvane;
using namespace morvane::test;

namespace {

const QString kBoardLine = QStringLiteral("FX2LP board 04b4:1004 on bus 1 port 2");
const QString kNoBoard = QStringLiteral("No FX2LP board attached");

// Out of line: GCC 12 misreads the inlined default of Config::endpoints.
[[gnu::noinline]] UsbfsBoard::Config unplugged() {
    UsbfsBoard::Config config;
    config.present = false;
    return config;
}

}  // namespace

class BoardStatusWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void followsTheBoardButNeverLooksDuringAStream();
    void aGapIsToldInPlaceOfTheBoardUntilTheNextOpenFile();
};

void BoardStatusWindowTest::followsTheBoardButNeverLooksDuringAStream() {
    // The board first, so every libusb context made after it sees the bus.
    UsbfsBoard board(unplugged());
    LibusbUsbLayer usb;
    LocalAudioFile file;
    LibusbBoardWatch watch;
    TempDir dir;
    std::vector<std::string> messages;
    {
        CMorvaneDlg window(usb, file);
        window.view().setMessageSink([&](const std::string& text) { messages.push_back(text); });
        window.watchBoards(watch);
        const QLabel* line = window.controls().boardStatus;
        QTRY_COMPARE(line->text(), kNoBoard);

        board.plugIn();
        QTRY_COMPARE(line->text(), kBoardLine);

        // The commands work as ever beside the watch.
        board.setCompletion(UsbfsBoard::Completion::Paced, 4 * 48000);
        QVERIFY(window.openFromOutside(
            QString::fromStdString(writePlayableWave(dir, "long.wav", 48000, 100))));
        QVERIFY(window.controls().play->isEnabled());
        window.controls().play->click();
        const PlayerState& state = window.state();
        QVERIFY(state.streaming.load());
        const uint64_t listedAtPlay = watch.listings();

        QVERIFY(QTest::qWaitFor([&] { return board.bulkSubmitted() >= 20; }, 5000));
        board.vanish();
        // Until the worker is done with the board, the bus is not looked at
        // and the line stays as it was. (The count is read first: it can only
        // grow once the stream has ended.)
        while (!state.workerThread.exited()) {
            const uint64_t listed = watch.listings();
            const QString shown = line->text();
            if (state.streaming.load()) {
                QCOMPARE(listed, listedAtPlay);
                QCOMPARE(shown, kBoardLine);
            }
            QTest::qWait(2);
        }
        QCOMPARE(messages, std::vector<std::string>{kMsgDeviceLost});
        QTRY_COMPARE(line->text(), kNoBoard);
        QVERIFY(watch.listings() > listedAtPlay);
    }
    // The window has gone; the watch may go on looking without it.
    watch.lookSoon();
    QTest::qWait(20);
}

void BoardStatusWindowTest::aGapIsToldInPlaceOfTheBoardUntilTheNextOpenFile() {
    UsbfsBoard board;
    LibusbUsbLayer usb;
    FaultyAudioFile file;
    LibusbBoardWatch watch;
    TempDir dir;
    CMorvaneDlg window(usb, file);
    window.watchBoards(watch);
    const QLabel* line = window.controls().boardStatus;
    QTRY_COMPARE(line->text(), kBoardLine);

    // The read after the ring's worth the stream starts with holds it up
    // longer than that lasts at 48k (1.4 s).
    const QString path = QString::fromStdString(writePlayableWave(dir, "slow.wav", 48000, 48));
    board.setCompletion(UsbfsBoard::Completion::Paced, 48000);
    file.setStalls({{16ull * 24576 + 1000, std::chrono::milliseconds(2000)}});
    QVERIFY(window.openFromOutside(path));
    window.controls().play->click();
    QTRY_VERIFY_WITH_TIMEOUT(window.state().workerThread.exited(), 20000);
    QCOMPARE(board.underruns(), size_t(1));
    QVERIFY2(line->text().startsWith(QStringLiteral("Playback was interrupted 1 time (")),
             qPrintable(line->text()));
    QVERIFY(
        line->text().endsWith(QStringLiteral("because the file could not be read fast enough.")));

    // The board's line is back with the next file.
    QVERIFY(window.openFromOutside(path));
    QCOMPARE(line->text(), kBoardLine);
}

int main(int argc, char** argv) {
    useOffscreenPlatformUnlessSet();
    QApplication app(argc, argv);
    BoardStatusWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BoardStatusWindowTest.moc"
