// The main window with a stream running on its worker thread: the buttons
// through Open File, Play, the stream and Stop, and closing the window while
// the board is still playing.

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "device/VendorRequests.h"
#include "fixtures/FlacFixture.h"
#include "tests/app/CapturedStream.h"
#include "tests/app/ModalHelper.h"
#include "tests/app/WindowRig.h"
#include "texts/Texts.h"

using namespace morvane;
using namespace morvane::test;

namespace {

// 24-bit stereo at 48 kHz: the rate a paced board takes the data at.
constexpr uint32_t kBytesPerSecond48k = 48000 * 6;

struct Buttons {
    bool openFile, play, stop;
    bool operator==(const Buttons& o) const {
        return openFile == o.openFile && play == o.play && stop == o.stop;
    }
};

Buttons buttonsOf(const WindowRig& rig) {
    return {rig.openFile()->isEnabled(), rig.play()->isEnabled(), rig.stop()->isEnabled()};
}

constexpr Buttons kNoFile{true, false, false};
constexpr Buttons kLoaded{true, true, false};
constexpr Buttons kStreaming{false, false, true};
constexpr Buttons kStopping{false, false, false};

// Index of the first event of `kind` (and request, for control events) at or
// after `from`, or -1.
int indexOf(const std::vector<SimulatedBoard::Event>& events, SimulatedBoard::Event::Kind kind,
            int bRequest = -1, size_t from = 0) {
    for (size_t i = from; i < events.size(); ++i) {
        if (events[i].kind == kind && (bRequest < 0 || events[i].setup.bRequest == bRequest)) {
            return int(i);
        }
    }
    return -1;
}

int lastIndexOf(const std::vector<SimulatedBoard::Event>& events,
                SimulatedBoard::Event::Kind kind) {
    for (size_t i = events.size(); i-- > 0;) {
        if (events[i].kind == kind) {
            return int(i);
        }
    }
    return -1;
}

}  // namespace

QT_BEGIN_NAMESPACE
namespace QTest {
template <>
char* toString(const Buttons& b) {
    return qstrdup(QStringLiteral("Open File %1, Play %2, Stop %3")
                       .arg(b.openFile ? "on" : "off", b.play ? "on" : "off", b.stop ? "on" : "off")
                       .toLatin1()
                       .constData());
}
}  // namespace QTest
QT_END_NAMESPACE

class StreamWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void buttonsFollowAWholeStream();
    void stopEndsTheStreamAndRestoresTheWindow();
    void theRatesAndCoefficientsAreOffWhileAStreamRuns();
    void keyboardFocusFollowsTheStream_data();
    void keyboardFocusFollowsTheStream();
    void closingMidStreamStopsTheBoardPromptly_data();
    void closingMidStreamStopsTheBoardPromptly();
    void closingGivesUpOnAWorkerStuckAtTheBoard();
    void closingWhileAReadHangsDoesNotWaitForIt();
    void destroyingTheWindowLeavesItsWorkerWhatItStillUses();
    void closingShowsNoMessageOfTheStreamItCuts();
    void aFileTooSmallToStreamEndsTheProgramSayingSo();
    void fileDroppedDuringAStreamIsRefused();
    void aFlacFileOpensPlaysAndSaysItPlayedBitExact();
    void aFlacFileThatDoesNotSayItsLengthPlaysToItsEnd();
};

void StreamWindowTest::buttonsFollowAWholeStream() {
    WindowRig rig;
    QCOMPARE(buttonsOf(rig), kNoFile);

    // 20 whole blocks and 100 bytes at 48k: 21 transfers, progress 0 to 19.
    rig.openFileWith(writePlayableWave(rig.dir, "short.wav", 48000, 20, 100));
    QVERIFY(rig.messages.empty());
    QCOMPARE(buttonsOf(rig), kLoaded);
    const QString playTime = rig.time()->text();
    QCOMPARE(playTime, QStringLiteral("00:00:01"));

    rig.play()->click();
    // Play has returned, and the worker has not got past its first window
    // call: the board has its start request and no audio yet.
    QCOMPARE(buttonsOf(rig), kStreaming);
    QVERIFY(!rig.window->state().workerThread.exited());
    QCOMPARE(rig.board.transfersQueued(), size_t(0));
    QCOMPARE(rig.requests(VR_START).size(), size_t(1));

    // The window goes on serving the worker from its event loop.
    QVERIFY(QTest::qWaitFor([&] { return rig.progress()->maximum() == 19; }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return rig.window->state().workerThread.exited(); }, 10000));

    QCOMPARE(buttonsOf(rig), kLoaded);
    QCOMPARE(rig.time()->text(), playTime);
    QCOMPARE(rig.progress()->value(), 0);
    QCOMPARE(rig.board.bulkTransfers().size(), size_t(21));
    const auto events = rig.board.events();
    const int start = indexOf(events, SimulatedBoard::Event::Control, VR_START);
    const int firstBulk = indexOf(events, SimulatedBoard::Event::Bulk);
    const int stopRequest = indexOf(events, SimulatedBoard::Event::Control, VR_STOP);
    QVERIFY(start >= 0 && start < firstBulk);
    QVERIFY(stopRequest > lastIndexOf(events, SimulatedBoard::Event::Bulk));
    QVERIFY(indexOf(events, SimulatedBoard::Event::Close, -1, size_t(stopRequest)) > stopRequest);
    QVERIFY(!rig.board.isOpen());
    QVERIFY(rig.messages.empty());
}

void StreamWindowTest::stopEndsTheStreamAndRestoresTheWindow() {
    WindowRig rig;
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, kBytesPerSecond48k);
    // About 8.5 s of audio; the board plays it in real time.
    rig.openFileWith(writePlayableWave(rig.dir, "long.wav", 48000, 100));
    const QString playTime = rig.time()->text();
    rig.play()->click();
    QCOMPARE(buttonsOf(rig), kStreaming);

    // A few blocks in, the remaining time counts down.
    QVERIFY(QTest::qWaitFor([&] { return rig.progress()->value() >= 18; }, 5000));
    QVERIFY(rig.time()->text() != playTime);

    rig.stop()->click();
    QCOMPARE(buttonsOf(rig), kStopping);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(QTest::qWaitFor([&] { return rig.window->state().workerThread.exited(); }, 5000));
    QVERIFY2(clock.elapsed() < 3000, "the worker acts on Stop after its next transfer");

    QCOMPARE(buttonsOf(rig), kLoaded);
    QCOMPARE(rig.time()->text(), playTime);
    QCOMPARE(rig.progress()->value(), 0);
    QVERIFY(rig.board.bulkTransfers().size() < 60);
    const auto events = rig.board.events();
    const int abort = indexOf(events, SimulatedBoard::Event::Abort);
    QVERIFY(abort >= 0);
    QVERIFY(indexOf(events, SimulatedBoard::Event::Reset, -1, size_t(abort)) > abort);
    QCOMPARE(rig.requests(VR_STOP).size(), size_t(1));
    QVERIFY(!rig.board.isOpen());
}

// The stream sends the board its own rate and coefficients: while it runs,
// changing them would do nothing, so they cannot be changed.
void StreamWindowTest::theRatesAndCoefficientsAreOffWhileAStreamRuns() {
    WindowRig rig;
    const auto settable = [&](bool on) {
        for (int i = 0; i < 6; ++i) {
            if (rig.rate(i)->isEnabled() != on) {
                return false;
            }
        }
        for (int i = 0; i < 5; ++i) {
            if (rig.coef(i)->isEnabled() != on) {
                return false;
            }
        }
        return true;
    };
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, kBytesPerSecond48k);
    rig.openFileWith(writePlayableWave(rig.dir, "long.wav", 48000, 100));
    QVERIFY(settable(true));
    rig.play()->click();
    QVERIFY(settable(false));
    QVERIFY(QTest::qWaitFor([&] { return rig.progress()->value() >= 18; }, 5000));
    QVERIFY(settable(false));
    rig.stop()->click();
    QVERIFY(settable(false));
    QVERIFY(QTest::qWaitFor([&] { return rig.window->state().workerThread.exited(); }, 5000));
    QVERIFY(settable(true));
    // A stream that ends by itself gives them back too.
    rig.board.setCompletion(SimulatedBoard::Completion::Instant);
    rig.openFileWith(writePlayableWave(rig.dir, "short.wav", 48000, 20));
    rig.play()->click();
    QVERIFY(settable(false));
    QVERIFY(QTest::qWaitFor([&] { return rig.window->state().workerThread.exited(); }, 5000));
    QVERIFY(settable(true));
}

void StreamWindowTest::keyboardFocusFollowsTheStream_data() {
    QTest::addColumn<bool>("enterAgain");
    QTest::newRow("played to its end") << false;
    QTest::newRow("Enter again stops it") << true;
}

void StreamWindowTest::keyboardFocusFollowsTheStream() {
    QFETCH(bool, enterAgain);
    WindowRig rig;
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, 4 * kBytesPerSecond48k);
    rig.openFileWith(writePlayableWave(rig.dir, "song.wav", 48000, 40));
    QVERIFY(rig.showActive());
    rig.play()->setFocus(Qt::TabFocusReason);

    QTest::keyClick(rig.play(), Qt::Key_Return);
    QCOMPARE(buttonsOf(rig), kStreaming);
    QCOMPARE(QApplication::focusWidget(), rig.stop());
    if (enterAgain) {
        // Meant for Stop, and Stop it is: the window stays.
        QVERIFY(QTest::qWaitFor([&] { return rig.board.transfersQueued() >= 20; }, 5000));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(buttonsOf(rig), kStopping);
    }
    QVERIFY(QTest::qWaitFor([&] { return rig.window->state().workerThread.exited(); }, 10000));
    QVERIFY(rig.window->isVisible());
    QCOMPARE(buttonsOf(rig), kLoaded);
    QCOMPARE(QApplication::focusWidget(), rig.play());
    QCOMPARE(rig.board.bulkTransfers().size() < 41, enterAgain);
    QCOMPARE(rig.requests(VR_STOP).size(), size_t(1));
}

// How the user closes the window.
enum class CloseBy { CloseBox, Escape, EnterInPath };
Q_DECLARE_METATYPE(CloseBy)

void StreamWindowTest::closingMidStreamStopsTheBoardPromptly_data() {
    QTest::addColumn<CloseBy>("how");
    QTest::newRow("close box") << CloseBy::CloseBox;
    QTest::newRow("Escape") << CloseBy::Escape;
    QTest::newRow("Enter in the path field") << CloseBy::EnterInPath;
}

void StreamWindowTest::closingMidStreamStopsTheBoardPromptly() {
    QFETCH(CloseBy, how);
    WindowRig rig;
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, kBytesPerSecond48k);
    rig.openFileWith(writePlayableWave(rig.dir, "long.wav", 48000, 100));
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    rig.play()->click();
    QVERIFY(QTest::qWaitFor([&] { return rig.board.transfersQueued() >= 20; }, 5000));

    QElapsedTimer clock;
    clock.start();
    switch (how) {
        case CloseBy::CloseBox:
            QVERIFY(rig.window->close());
            break;
        case CloseBy::Escape:
            QTest::keyClick(rig.window.get(), Qt::Key_Escape);
            break;
        case CloseBy::EnterInPath:
            rig.path()->setFocus();
            QTest::keyClick(rig.path(), Qt::Key_Return);
            break;
    }
    // Closing returns once the worker is done with the board.
    QVERIFY(!rig.window->isVisible());
    QVERIFY2(clock.elapsed() < int(kWindowCloseWaitMs), "closed promptly");
    QVERIFY(rig.window->state().workerThread.exited());
    QCOMPARE(rig.requests(VR_STOP).size(), size_t(1));
    QVERIFY(!rig.board.isOpen());
    QVERIFY(rig.board.bulkTransfers().size() < 60);
    QCOMPARE(rig.board.inFlight(), size_t(0));
}

void StreamWindowTest::closingWhileAReadHangsDoesNotWaitForIt() {
    // The reader hangs a minute in a read: the worker stops and releases the
    // board and ends without it, within the window's close wait.
    WindowRig rig;
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, kBytesPerSecond48k);
    rig.file.setStalls({{40ull * kSmallBlock, std::chrono::milliseconds(60000)}});
    rig.openFileWith(writePlayableWave(rig.dir, "long.wav", 48000, 200));
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    rig.play()->click();
    QVERIFY(QTest::qWaitFor([&] { return rig.file.stalled(); }, 5000));

    QVERIFY(rig.window->close());
    QVERIFY(rig.window->state().workerThread.exited());
    QCOMPARE(rig.requests(VR_STOP).size(), size_t(1));
    QVERIFY(!rig.board.isOpen());
    QVERIFY2(rig.file.stalled(), "the read still hangs, and nothing waited for it");
    rig.file.releaseStalls();
}

void StreamWindowTest::closingGivesUpOnAWorkerStuckAtTheBoard() {
    WindowRig rig;
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, kBytesPerSecond48k);
    // The board takes 5 s to answer the stop request.
    std::atomic<bool> release{false};
    rig.board.onControl([&](const SetupPacket& setup) {
        if (setup.bRequest == VR_STOP) {
            for (int i = 0; i < 500 && !release.load(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    });
    rig.openFileWith(writePlayableWave(rig.dir, "long.wav", 48000, 100));
    rig.window->show();
    rig.play()->click();
    QVERIFY(QTest::qWaitFor([&] { return rig.board.transfersQueued() >= 20; }, 5000));

    QElapsedTimer clock;
    clock.start();
    rig.window->close();
    const qint64 took = clock.elapsed();
    QVERIFY(!rig.window->isVisible());
    QVERIFY2(took >= int(kWindowCloseWaitMs) - 50 && took < int(kWindowCloseWaitMs) + 1500,
             qPrintable(QStringLiteral("waited its bound, then gave up (%1 ms)").arg(took)));
    QVERIFY(!rig.window->state().workerThread.exited());
    const QString shown = rig.time()->text();

    // The worker's remaining window calls return without touching the controls.
    release = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!rig.window->state().workerThread.exited() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QVERIFY(rig.window->state().workerThread.exited());
    QCOMPARE(rig.time()->text(), shown);
    QCOMPARE(rig.requests(VR_STOP).size(), size_t(1));
    QVERIFY(!rig.board.isOpen());
}

void StreamWindowTest::destroyingTheWindowLeavesItsWorkerWhatItStillUses() {
    // The board holds the stop request past the window's close wait, until
    // the test lets it go.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    WindowRig rig;
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, kBytesPerSecond48k);
    rig.board.onControl([&](const SetupPacket& setup) {
        if (setup.bRequest != VR_STOP) {
            return;
        }
        held = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!release.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    rig.openFileWith(writePlayableWave(rig.dir, "long.wav", 48000, 100));
    rig.window->show();
    rig.play()->click();
    QVERIFY(QTest::qWaitFor([&] { return rig.board.transfersQueued() >= 20; }, 5000));
    const auto workerEnded = rig.window->state().workerThread.exitFlag();

    // What the application does once its window has closed: the close waits
    // for the stream, gives up, and the window goes with the worker still
    // in the stop request.
    rig.window.reset();
    QVERIFY(held.load());
    QVERIFY(!workerEnded->load());

    // The worker finishes with what the window left it: under AddressSanitizer
    // a touch of anything freed ends the test here.
    release = true;
    QTRY_VERIFY_WITH_TIMEOUT(workerEnded->load(), 10000);
    QCOMPARE(rig.requests(VR_STOP).size(), size_t(1));
    QVERIFY(!rig.board.isOpen());
    QCOMPARE(rig.board.inFlight(), size_t(0));
    QVERIFY(rig.messages.empty());
}

void StreamWindowTest::closingShowsNoMessageOfTheStreamItCuts() {
    WindowRig rig;
    rig.window->view().setMessageSink({});  // the real message box
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, kBytesPerSecond48k);
    rig.openFileWith(writePlayableWave(rig.dir, "long.wav", 48000, 100));
    rig.window->show();
    rig.play()->click();
    QVERIFY(QTest::qWaitFor([&] { return rig.board.transfersQueued() >= 20; }, 5000));

    // The board goes away as the user closes the window: the worker ends with
    // a disconnection it would otherwise report.
    bool boxShown = false;
    whenModalShows([&](QDialog&) { boxShown = true; });
    rig.board.unplug();
    QElapsedTimer clock;
    clock.start();
    rig.window->close();
    QVERIFY(!rig.window->isVisible());
    QVERIFY(rig.window->state().workerThread.exited());
    QVERIFY2(clock.elapsed() < int(kWindowCloseWaitMs), "closed promptly");
    QTest::qWait(50);
    QVERIFY(!boxShown);
}

void StreamWindowTest::aFileTooSmallToStreamEndsTheProgramSayingSo() {
    WindowRig rig;
    rig.openFileWith(writePlayableWave(rig.dir, "small.wav", 48000, 15));
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));

    CapturedStream out(stdout, rig.dir.file("stdout.txt"));
    rig.play()->click();
    // The window closes, and with it the program (CMorvaneApp::run returns 0).
    const bool closed = QTest::qWaitFor([&] { return !rig.window->isVisible(); }, 5000);
    const std::string said = out.restore();
    QVERIFY(closed);
    QCOMPARE(said, std::string("File is too small.\n"));
    QVERIFY(rig.messages.empty());
    // The board, started by Play, got no audio; it was stopped and released.
    QCOMPARE(rig.requests(VR_START).size(), size_t(1));
    QCOMPARE(rig.requests(VR_STOP).size(), size_t(1));
    QVERIFY(rig.board.bulkTransfers().empty());
    QVERIFY(!rig.board.isOpen());
}

void StreamWindowTest::fileDroppedDuringAStreamIsRefused() {
    WindowRig rig;
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, 4 * kBytesPerSecond48k);
    const std::string playing = writePlayableWave(rig.dir, "long.wav", 48000, 100);
    const std::string other = writePlayableWave(rig.dir, "other.wav", 44100, 24);
    rig.openFileWith(playing);
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(other))});

    rig.play()->click();
    QVERIFY(QTest::qWaitFor([&] { return rig.board.transfersQueued() >= 20; }, 5000));
    // Streaming, then stopping: neither takes a file, wherever it is dropped.
    for (bool stopping : {false, true}) {
        if (stopping) {
            rig.stop()->click();
        }
        for (QWidget* over :
             {static_cast<QWidget*>(rig.play()), static_cast<QWidget*>(rig.path())}) {
            const WindowRig::Drag drag = rig.dragAndDrop(over, data);
            QVERIFY(!drag.taken);
        }
    }
    QVERIFY(QTest::qWaitFor([&] { return rig.window->state().workerThread.exited(); }, 5000));
    QCOMPARE(rig.path()->text(), QString::fromStdString(playing));
    QVERIFY(rig.rate(4)->isChecked());
    QCOMPARE(rig.requests(VR_CONFIG).size(), size_t(2));  // the rate and the coefficients

    // Once the stream has ended, the same drop opens the file.
    QVERIFY(rig.dragAndDrop(rig.play(), data).dropped);
    QTRY_COMPARE(rig.path()->text(), QDir::toNativeSeparators(QString::fromStdString(other)));
    QVERIFY(rig.rate(5)->isChecked());
}

int main(int argc, char** argv) {
    useOffscreenPlatformUnlessSet();
    QApplication app(argc, argv);
    StreamWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

namespace {

// Waits for the stream of one file to end, and checks that it played out
// as it should: the window back in the file-loaded state with nothing to
// say, the board started and stopped once, and given `frames` in whole
// blocks, the last one padded with zeros.
void playedOut(WindowRig& rig, std::vector<uint8_t> frames) {
    QVERIFY(QTest::qWaitFor([&] { return rig.window->state().workerThread.exited(); }, 10000));
    QCOMPARE(buttonsOf(rig), kLoaded);
    QVERIFY(rig.messages.empty());
    QCOMPARE(rig.requests(VR_START).size(), size_t(1));
    QCOMPARE(rig.requests(VR_STOP).size(), size_t(1));
    frames.resize((frames.size() / kSmallBlock + 1) * kSmallBlock, 0);
    std::vector<uint8_t> got;
    for (const std::vector<uint8_t>& t : rig.board.bulkTransfers()) {
        got.insert(got.end(), t.begin(), t.end());
    }
    QCOMPARE(got.size(), frames.size());
    QVERIFY(got == frames);
}

}  // namespace

// A 16-bit FLAC file: Open File selects its rate and shows its play time,
// Play sends its samples shifted to 24 bits, and the status line says at the
// end that it played bit-exact.
void StreamWindowTest::aFlacFileOpensPlaysAndSaysItPlayedBitExact() {
    WindowRig rig;
    FlacLayout layout;
    layout.sampleRate = 88200;
    layout.bitsPerSample = 16;
    layout.frames = 2ull * 88200 + 321;  // 2 s: 28 blocks and a part
    const FlacFile flac = encodeFlac(layout);
    QVERIFY(!flac.bytes.empty());
    const std::string path = rig.dir.write("album track.flac", flac.bytes);

    rig.openFileWith(path);
    QVERIFY(rig.messages.empty());
    QCOMPARE(buttonsOf(rig), kLoaded);
    QVERIFY(rig.rate(3)->isChecked());  // 88.2k
    QCOMPARE(rig.time()->text(), QStringLiteral("00:00:02"));

    rig.play()->click();
    // While it plays, the status line says what the board gets.
    QCOMPARE(rig.control<QLabel>("boardStatus")->text(),
             QStringLiteral("FLAC, 16-bit, 88.2 kHz: sent as 24-bit with zero low bits"));
    playedOut(rig, boardBytes(flac.samples, 16));
    QCOMPARE(rig.control<QLabel>("boardStatus")->text(),
             QString::fromStdString(formatMessage(kMsgReachedBoardFlac, path, 0)));
}

// An encoder writing to a pipe leaves STREAMINFO's total zero: the file's
// length cannot be told before it has played, so it is not judged too small,
// and plays to its last frame.
void StreamWindowTest::aFlacFileThatDoesNotSayItsLengthPlaysToItsEnd() {
    WindowRig rig;
    FlacLayout layout;
    layout.sampleRate = 88200;
    layout.bitsPerSample = 24;
    layout.frames = 2ull * 88200 + 321;
    layout.seekable = false;
    const FlacFile flac = encodeFlac(layout);
    QVERIFY(!flac.bytes.empty());
    rig.openFileWith(rig.dir.write("piped.flac", flac.bytes));
    QVERIFY(rig.messages.empty());
    QCOMPARE(buttonsOf(rig), kLoaded);

    rig.play()->click();
    playedOut(rig, boardBytes(flac.samples, 24));
}

#include "StreamWindowTest.moc"
