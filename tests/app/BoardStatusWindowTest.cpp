// The window's board status line with the shipped parts behind it: the libusb
// layer and the board watch, against a board plugged into and pulled from the
// bus that umockdev emulates.

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "app/MorvaneDlg.h"
#include "device/BoardWatchLibusb.h"
#include "device/LibusbUsbLayer.h"
#include "device/RateTable.h"
#include "device/VendorRequests.h"
#include "doubles/FaultyAudioFile.h"
#include "doubles/UsbfsBoard.h"
#include "fixtures/FlacFixture.h"
#include "stream/StreamWorker.h"
#include "tests/app/WindowRig.h"
#include "texts/Texts.h"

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

[[gnu::noinline]] UsbfsBoard::Config atHighSpeed() {
    return UsbfsBoard::Config();
}

// A board behind a USB 1.1 hub, or in a USB 1.1 port.
[[gnu::noinline]] UsbfsBoard::Config atFullSpeed() {
    UsbfsBoard::Config config;
    config.speed = "12";
    return config;
}

// The shipped parts behind a window that watches the bus. The board comes
// first, so every libusb context made after it sees the bus.
struct WatchedWindow {
    explicit WatchedWindow(UsbfsBoard::Config config) : board(std::move(config)) {
        window = std::make_unique<CMorvaneDlg>(usb, file);
        window->view().setMessageSink(
            [this](const std::string& text) { messages.push_back(text); });
        window->watchBoards(watch);
    }
    const QLabel* line() const { return window->controls().boardStatus; }
    bool openFromOutside(const std::string& path) {
        return window->openFromOutside(QString::fromStdString(path));
    }

    UsbfsBoard board;
    LibusbUsbLayer usb;
    FaultyAudioFile file;  // the real file layer, paused when a test says
    LibusbBoardWatch watch;
    TempDir dir;
    std::vector<std::string> messages;
    std::unique_ptr<CMorvaneDlg> window;
};

}  // namespace

class BoardStatusWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void followsTheBoardButNeverLooksDuringAStream();
    void namesASlowLinkAndWarnsOfARateItCannotCarry();
    void aGapIsToldInPlaceOfTheBoardUntilTheNextOpenFile();
    void aGapAndAFlacFilesDamageAreToldTogether();
    void theStatusLinesTooltipGivesTheSignalPath();
    void aFirstReadThatHangsIsToldUntilTheFirstBlockGoesOut();
    void aBoardPluggedInLaterIsToldTheRateAndPlayComesOn();
};

void BoardStatusWindowTest::followsTheBoardButNeverLooksDuringAStream() {
    WatchedWindow rig(unplugged());
    UsbfsBoard& board = rig.board;
    LibusbBoardWatch& watch = rig.watch;
    const QLabel* line = rig.line();
    QTRY_COMPARE(line->text(), kNoBoard);

    board.plugIn();
    QTRY_COMPARE(line->text(), kBoardLine);

    // The commands work as ever beside the watch.
    board.setCompletion(UsbfsBoard::Completion::Paced, 4 * 48000);
    QVERIFY(rig.openFromOutside(writePlayableWave(rig.dir, "long.wav", 48000, 100)));
    QVERIFY(rig.window->controls().play->isEnabled());
    rig.window->controls().play->click();
    const PlayerState& state = rig.window->state();
    QVERIFY(state.requests.streaming());
    const uint64_t listedAtPlay = watch.listings();

    QVERIFY(QTest::qWaitFor([&] { return board.bulkSubmitted() >= 20; }, 5000));
    board.vanish();
    // Until the worker is done with the board, the bus is not looked at
    // and the line stays as it was. (The count is read first: it can only
    // grow once the stream has ended.)
    while (!state.workerThread.exited()) {
        const uint64_t listed = watch.listings();
        const QString shown = line->text();
        if (state.requests.streaming()) {
            QCOMPARE(listed, listedAtPlay);
            QCOMPARE(shown, kBoardLine);
        }
        QTest::qWait(2);
    }
    QCOMPARE(rig.messages, std::vector<std::string>{kMsgDeviceLost});
    QTRY_COMPARE(line->text(), kNoBoard);
    QVERIFY(watch.listings() > listedAtPlay);

    // The window goes; the watch may go on looking without it.
    rig.window.reset();
    watch.lookSoon();
    QTest::qWait(20);
}

void BoardStatusWindowTest::namesASlowLinkAndWarnsOfARateItCannotCarry() {
    WatchedWindow rig(atFullSpeed());
    const QLabel* line = rig.line();
    const QString slowBoardLine = kBoardLine + QStringLiteral(" (full speed)");
    QTRY_COMPARE(line->text(), slowBoardLine);

    // No message box: the rate still goes to the board and Play is there.
    QVERIFY(rig.openFromOutside(writePlayableWave(rig.dir, "fast.wav", 192000, 20)));
    QCOMPARE(line->text(),
             QStringLiteral("The board is connected at full speed (12 Mbit/s), too slow for 192k: "
                            "connect it to a USB 2.0 port directly, not through a USB 1.1 hub."));
    QVERIFY(rig.messages.empty());
    QVERIFY(rig.window->controls().play->isEnabled());
    QCOMPARE(rig.board.controlRequests().back().data, std::vector<uint8_t>{5});

    // A rate the link carries gives the board's line back.
    QVERIFY(rig.openFromOutside(writePlayableWave(rig.dir, "slow.wav", 96000, 20)));
    QCOMPARE(line->text(), slowBoardLine);
    QVERIFY(rig.window->controls().play->isEnabled());
}

void BoardStatusWindowTest::aGapIsToldInPlaceOfTheBoardUntilTheNextOpenFile() {
    WatchedWindow rig(atHighSpeed());
    const QLabel* line = rig.line();
    QTRY_COMPARE(line->text(), kBoardLine);

    // The read after the ring's worth the stream starts with holds it up
    // longer than that lasts at 48k (ringMilliseconds(4), under 1.5 s).
    const std::string path = writePlayableWave(rig.dir, "slow.wav", 48000, 48);
    rig.board.setCompletion(UsbfsBoard::Completion::Paced, 48000);
    rig.file.setStalls({{16ull * kSmallBlock + 1000, std::chrono::milliseconds(2000)}});
    QVERIFY(rig.openFromOutside(path));
    rig.window->controls().play->click();
    QTRY_VERIFY_WITH_TIMEOUT(rig.window->state().workerThread.exited(), 20000);
    QCOMPARE(rig.board.underruns(), size_t(1));
    QVERIFY2(line->text().startsWith(QStringLiteral("Playback was interrupted 1 time (")),
             qPrintable(line->text()));
    // The gap first, then the file's delivery verdict: a gap is silence
    // between blocks, not a change to the audio.
    QVERIFY(line->text().contains(
        QStringLiteral("because the file could not be read fast enough. ") +
        QString::fromStdString(formatMessage(kMsgReachedBoardWave, path, 0))));
    QVERIFY(rig.messages.empty());

    // The board's line is back with the next file.
    QVERIFY(rig.openFromOutside(path));
    QCOMPARE(line->text(), kBoardLine);
}

// Everything said at a stream's end stays on the line: the gap, then the
// FLAC file's verdict after it.
void BoardStatusWindowTest::aGapAndAFlacFilesDamageAreToldTogether() {
    WatchedWindow rig(atHighSpeed());
    const QLabel* line = rig.line();
    QTRY_COMPARE(line->text(), kBoardLine);

    // 48 frames of 4096 samples at 48k, a block each; one frame damaged.
    FlacLayout layout;
    layout.sampleRate = 48000;
    layout.bitsPerSample = 16;
    layout.frames = 48ull * 4096;
    const FlacFile flac = encodeFlac(layout);
    QVERIFY(flac.frameStarts.size() == 48);
    std::vector<uint8_t> bytes = flac.bytes;
    bytes[flac.frameStarts[40] + 40] ^= 0x10;
    const std::string path = rig.dir.write("damaged.flac", bytes);
    // The reader's first read decodes the 16 blocks the stream starts with;
    // a read of the file a few frames on holds it up longer than the ring
    // and what it has read beyond lasts.
    rig.board.setCompletion(UsbfsBoard::Completion::Paced, 48000);
    rig.file.setStalls({{flac.frameStarts[20], std::chrono::milliseconds(3000)}});
    QVERIFY(rig.openFromOutside(path));
    rig.window->controls().play->click();
    QTRY_VERIFY_WITH_TIMEOUT(rig.window->state().workerThread.exited(), 20000);
    QCOMPARE(rig.board.underruns(), size_t(1));
    // 4096 samples at 48k: 85 ms.
    const QString damage =
        QString::fromStdString(path + " is damaged: 1 frame (85 ms in all) could not be decoded.");
    QVERIFY2(line->text().startsWith(QStringLiteral("Playback was interrupted 1 time (")),
             qPrintable(line->text()));
    QVERIFY2(line->text().endsWith(
                 QStringLiteral("because the file could not be read fast enough. ") + damage),
             qPrintable(line->text()));
    QVERIFY(rig.messages.empty());
}

// Resting on the status line, the pointer finds the way the audio takes, as
// morvane-play writes it when the stream starts.
void BoardStatusWindowTest::theStatusLinesTooltipGivesTheSignalPath() {
    WatchedWindow rig(atHighSpeed());
    const QLabel* line = rig.line();
    QTRY_COMPARE(line->text(), kBoardLine);
    FlacLayout layout;
    layout.sampleRate = 44100;
    layout.bitsPerSample = 16;
    layout.frames = 20ull * 4096;
    const FlacFile flac = encodeFlac(layout);
    QVERIFY(!flac.bytes.empty());
    const std::string path = rig.dir.write("cd.flac", flac.bytes);
    QVERIFY(rig.openFromOutside(path));
    QCOMPARE(line->toolTip(), QString());

    rig.window->controls().play->click();
    const QString signalPath = QStringLiteral(
        "Signal path: FLAC 16-bit 44.1 kHz > 24-bit, zero low bits > 44.1k > 04b4:1004 bus 1 "
        "port 2, high speed > coefficients 3FFFFFFF,0,0,0,0 (default)");
    QCOMPARE(line->toolTip(), signalPath);
    QTRY_VERIFY_WITH_TIMEOUT(rig.window->state().workerThread.exited(), 20000);
    QCOMPARE(line->text(), QString::fromStdString(formatMessage(kMsgReachedBoardFlac, path, 0)));
    QCOMPARE(line->toolTip(), signalPath);
}

void BoardStatusWindowTest::aFirstReadThatHangsIsToldUntilTheFirstBlockGoesOut() {
    WatchedWindow rig(atHighSpeed());
    const QLabel* line = rig.line();
    QTRY_COMPARE(line->text(), kBoardLine);
    QVERIFY(rig.openFromOutside(writePlayableWave(rig.dir, "slow.wav", 48000, 48)));

    rig.board.setCompletion(UsbfsBoard::Completion::Paced, 48000);
    rig.file.setStalls({{0, std::chrono::milliseconds(1500)}});
    rig.window->controls().play->click();
    QTRY_COMPARE_WITH_TIMEOUT(line->text(), QStringLiteral("Waiting for the file..."), 3000);
    QCOMPARE(rig.board.bulkSubmitted(), size_t(0));
    // The first block out, the line names the board again.
    QTRY_COMPARE_WITH_TIMEOUT(line->text(), kBoardLine, 3000);
    QVERIFY(rig.board.bulkSubmitted() > 0);
    rig.window->controls().stop->click();
    QTRY_VERIFY_WITH_TIMEOUT(rig.window->state().workerThread.exited(), 10000);
    QCOMPARE(line->text(), kBoardLine);
    QVERIFY(rig.messages.empty());
}

// Open File with no board says so; the board plugged in then is told the
// file's rate and Play comes on, with no second Open File. A board pulled
// between streams and plugged in again is told the rate again.
void BoardStatusWindowTest::aBoardPluggedInLaterIsToldTheRateAndPlayComesOn() {
    WatchedWindow rig(unplugged());
    UsbfsBoard& board = rig.board;
    const QLabel* line = rig.line();
    const QPushButton* play = rig.window->controls().play;
    QTRY_COMPARE(line->text(), kNoBoard);
    const std::string a = writePlayableWave(rig.dir, "a.wav", 96000, 20);
    QVERIFY(rig.openFromOutside(a));
    QCOMPARE(rig.messages, std::vector<std::string>{kMsgNoDevice});
    QVERIFY(!play->isEnabled());

    const auto rateRequests = [&] {
        std::vector<std::vector<uint8_t>> rates;
        for (const UsbfsBoard::Event& e : board.controlRequests()) {
            if (e.setup.bRequest == VR_CONFIG && e.setup.wValue != kConfigCoefficients) {
                rates.push_back(e.data);
            }
        }
        return rates;
    };
    const std::vector<uint8_t> at96k{rateCode(2)};
    board.plugIn();
    QTRY_VERIFY(play->isEnabled());
    QCOMPARE(line->text(), kBoardLine);
    QCOMPARE(rateRequests(), std::vector<std::vector<uint8_t>>{at96k});
    QVERIFY(!board.interfaceClaimed());  // let go again, as Open File does

    // It plays, and the board is then pulled and plugged in again.
    rig.window->controls().play->click();
    QTRY_VERIFY_WITH_TIMEOUT(rig.window->state().workerThread.exited(), 10000);
    QTRY_VERIFY(play->isEnabled());
    // The file's verdict holds the line until the next Open File or Play.
    QCOMPARE(line->text(), QString::fromStdString(formatMessage(kMsgReachedBoardWave, a, 0)));
    rig.window->view().clearNotice();
    board.vanish();
    QTRY_COMPARE(line->text(), kNoBoard);
    board.plugBackIn();
    QTRY_COMPARE(line->text(), kBoardLine);
    QTRY_COMPARE(rateRequests(), (std::vector<std::vector<uint8_t>>{at96k, at96k}));
    QVERIFY(play->isEnabled());
    QCOMPARE(rig.messages, std::vector<std::string>{kMsgNoDevice});

    // No file loaded: a board plugged in is only named.
    rig.window->view().enable(Button::Play, false);
    board.vanish();
    QTRY_COMPARE(line->text(), kNoBoard);
    rig.window->state().fileReady = false;
    board.plugBackIn();
    QTRY_COMPARE(line->text(), kBoardLine);
    QTest::qWait(100);
    QCOMPARE(rateRequests().size(), size_t(2));
    QVERIFY(!play->isEnabled());
}

int main(int argc, char** argv) {
    useOffscreenPlatformUnlessSet();
    QApplication app(argc, argv);
    BoardStatusWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BoardStatusWindowTest.moc"
