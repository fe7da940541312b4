// The window playing a list of files over the shipped libusb layer, against
// the FX2LP board umockdev emulates at the usbfs level: the requests and the
// bytes the board gets, the status line, the list's marks, and closing the
// window while the list plays.

#include <QDropEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/MorvaneDlg.h"
#include "app/PlayListModel.h"
#include "app/WindowMediaControls.h"
#include "device/LibusbUsbLayer.h"
#include "device/VendorRequests.h"
#include "doubles/FaultyAudioFile.h"
#include "doubles/UsbfsBoard.h"
#include "fixtures/FlacFixture.h"
#include "player/Commands.h"
#include "player/ListPlayer.h"
#include "player/PlayQueue.h"
#include "tests/app/WindowRig.h"
#include "tests/fixtures/DeliveryLines.h"
#include "tests/fixtures/StreamExpect.h"

using namespace morvane;
using namespace morvane::test;

namespace {

// The shipped libusb layer behind a window whose file dialog and message box
// the test answers. The board comes first, so the libusb context sees it.
struct UsbfsWindow {
    UsbfsWindow() {
        window = std::make_unique<CMorvaneDlg>(usb, file);
        window->view().setMessageSink(
            [this](const std::string& text) { messages.push_back(text); });
        window->view().setFilesChooser(
            [this](const FileDialogOptions&) { return std::exchange(chosen, {}); });
    }

    const MainControls& controls() const { return window->controls(); }
    QListView& list() const { return *controls().playList; }
    // The list's rows as the view shows them.
    int rows() const { return list().model()->rowCount(); }
    QModelIndex row(int r) const { return list().model()->index(r, 0); }
    QString rowText(int r) const { return row(r).data().toString(); }
    QString rowTip(int r) const { return row(r).data(Qt::ToolTipRole).toString(); }
    void select(int r) { list().selectionModel()->select(row(r), QItemSelectionModel::Select); }
    QString statusLine() const { return controls().boardStatus->text(); }
    // Open File with `paths` chosen together in the dialog.
    void chooseInOpenFile(std::vector<std::string> paths) {
        chosen = std::move(paths);
        controls().openFile->click();
    }
    bool waitForListEnd(int ms = 20000) {
        // The list's next stream starts once a worker has ended: the list has
        // ended when none runs and the last one's end has been served.
        return QTest::qWaitFor(
            [&] {
                return window->state().workerThread.exited() && !window->playList().listStreaming();
            },
            ms);
    }
    // Marks of the list's items, in order.
    std::vector<ListMark> marks() const {
        std::vector<ListMark> out;
        for (int r = 0; r < rows(); ++r) {
            out.push_back(listMarkOf(row(r)));
        }
        return out;
    }
    std::vector<uint8_t> sent() const { return joined(board.bulkData()); }

    UsbfsBoard board;
    LibusbUsbLayer usb;
    FaultyAudioFile file;
    TempDir dir;
    std::vector<std::string> chosen;
    std::vector<std::string> messages;
    std::unique_ptr<CMorvaneDlg> window;
};

// What the board gets for a list whose runs hold files of `runs` data bytes.
// The seconds of a time text "HH:MM:SS".
uint64_t timeTextSeconds(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    return parts.size() == 3 ? uint64_t(parts[0].toInt()) * 3600 + uint64_t(parts[1].toInt()) * 60 +
                                   uint64_t(parts[2].toInt())
                             : 0;
}

std::vector<uint8_t> runsBytes(const std::vector<std::vector<uint64_t>>& runs) {
    std::vector<uint8_t> out;
    for (const std::vector<uint64_t>& run : runs) {
        const std::vector<uint8_t> bytes = expectedRunBytes(run, kSmallBlock);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// What the status line said and which item was marked playing, each time
// either changed, until the list has played.
struct Seen {
    QString line;
    int playingRow;
    bool operator==(const Seen& o) const { return line == o.line && playingRow == o.playingRow; }
};

std::vector<Seen> watchUntilListEnds(UsbfsWindow& rig) {
    std::vector<Seen> seen;
    for (int i = 0; i < 4000 && !(rig.window->state().workerThread.exited() &&
                                  !rig.window->playList().listStreaming());
         ++i) {
        int playing = -1;
        const std::vector<ListMark> marks = rig.marks();
        for (size_t r = 0; r < marks.size(); ++r) {
            if (marks[r] == ListMark::Playing) {
                playing = int(r);
            }
        }
        const Seen now{rig.statusLine(), playing};
        if (seen.empty() || !(seen.back() == now)) {
            seen.push_back(now);
        }
        QTest::qWait(5);
    }
    seen.push_back({rig.statusLine(), -1});
    return seen;
}

}  // namespace

QT_BEGIN_NAMESPACE
namespace QTest {
template <>
char* toString(const std::vector<ListMark>& marks) {
    QString text;
    for (const ListMark m : marks) {
        text += QString::number(int(m)) + QLatin1Char(' ');
    }
    return qstrdup(text.toUtf8().constData());
}
template <>
char* toString(const std::vector<Seen>& seen) {
    QString text;
    for (const Seen& s : seen) {
        text += QStringLiteral("[%1 | row %2] ").arg(s.line).arg(s.playingRow);
    }
    return qstrdup(text.toUtf8().constData());
}
}  // namespace QTest
QT_END_NAMESPACE

class QueueWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void threeFilesChosenTogetherPlayAsMorvanePlayPlaysThem();
    void aFailingFileIsNamedOnceAndTheRestPlays();
    void aDoubleClickPlaysFromThatFile();
    void aRunTooSmallToStreamIsMarkedAndTheListGoesOn();
    void closingDuringTheSecondFileStopsAndReleasesTheBoard();
    void aDroppedFolderJoinsInNaturalOrderAndAPlaylistWithShiftAtTheEnd();
    void nextAndPreviousOutOfARunGoOnInTheList();
    void aHeldWindowIsNotHeard_data();
    void aHeldWindowIsNotHeard();
    void aFileMessageOfTheWorkerOpensNoBox();
    void tenThousandShortFilesPlayWithoutAGap();
    void theSameFileTwiceIsMarkedByItsPlaceAndPausedSaysWhichFile();
    void aDamagedFileInAnEarlierRunKeepsItsMarkAndTheListSumsUp();
    void stopAfterTheRunPlayedOutAndBeforeItsEndWasServedEndsTheList();
    void aLaterRunsFirstFileGoneSinceItJoinedIsMarkedAndTheRestPlays();
    void aFileNameThatIsNotUtf8KeepsItsBytes();
    void aLongPlaylistIsCheckedWhileTheWindowAnswersAndItsBoxIsBounded();
    void thePathAndTimeShowTheFilePlayingAndTheOnePlayWillPlay();
    void openFilesDialogTakesWhatADropTakesInNaturalOrder();
};

void QueueWindowTest::aHeldWindowIsNotHeard_data() {
    QTest::addColumn<uint32_t>("hz");
    QTest::addColumn<int>("heldMs");
    // Each longer than the ring lasts: 1.37 s at 48k, 0.68 s at 192k.
    QTest::newRow("48k, 3 s") << uint32_t(48000) << 3000;
    QTest::newRow("192k, 1 s") << uint32_t(192000) << 1000;
}

// The window's thread held, as a slow repaint, a stalled X connection or a
// network folder being read can hold it: the board hears no gap, and once
// free the window shows where the stream is.
void QueueWindowTest::aHeldWindowIsNotHeard() {
    QFETCH(uint32_t, hz);
    QFETCH(int, heldMs);
    UsbfsWindow rig;
    const uint64_t bytesPerSecond = uint64_t(hz) * 6;
    const uint64_t dataBytes = uint64_t(heldMs / 1000 + 4) * bytesPerSecond + 600;
    WaveLayout layout;
    layout.sampleRate = hz;
    layout.dataBytes = dataBytes;
    rig.chooseInOpenFile({rig.dir.writeWave("held.wav", layout)});
    rig.board.setCompletion(UsbfsBoard::Completion::Paced, hz);
    rig.controls().play->click();
    QVERIFY(QTest::qWaitFor([&] { return rig.board.bulkSubmitted() >= 20; }, 10000));

    std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
    QTest::qWait(100);
    const uint64_t played = rig.board.bytesTaken().size() * 1000000 / bytesPerSecond;
    const uint64_t block = uint64_t(blockSizeAtRate(hz)) * 1000000 / bytesPerSecond;
    const Playback shown = rig.window->state().playing;
    QVERIFY2(
        shown.positionMicros <= played + block && shown.positionMicros + 3 * block >= played,
        qPrintable(
            QStringLiteral("shown %1 us, played %2 us").arg(shown.positionMicros).arg(played)));
    const uint64_t total = dataBytes / bytesPerSecond;
    const uint64_t left = total - std::min(total, (shown.positionMicros + 500000) / 1000000);
    QVERIFY(std::abs(int64_t(timeTextSeconds(rig.controls().time->text())) - int64_t(left)) <= 1);

    QVERIFY(rig.waitForListEnd());
    QCOMPARE(rig.board.underruns(), size_t(0));
    QVERIFY(rig.sent() == expectedStreamBytes(dataBytes, blockSizeAtRate(hz)));
    QVERIFY(rig.messages.empty());
}

// A message about no file of the run, from a call the worker makes: a box
// would hold the window up over the stream, and none opens.
void QueueWindowTest::aFileMessageOfTheWorkerOpensNoBox() {
    UsbfsWindow rig;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        rig.window->state().showFileMessage(7, "Said once.");
        returned = true;
    });
    // The worker goes on at once, served or not.
    QVERIFY(QTest::qWaitFor([&] { return returned.load(); }, 5000));
    worker.join();
    QTest::qWait(200);  // the window serves it
    QVERIFY(rig.messages.empty());
}

// Ten thousand files of 20 ms each at one rate, one stream: every change of
// file costs the window's thread time with so many listed, and none of it
// is heard.
void QueueWindowTest::tenThousandShortFilesPlayWithoutAGap() {
    UsbfsWindow rig;
    WaveLayout layout;
    layout.sampleRate = 48000;
    layout.dataBytes = uint64_t{960} * 6;  // 20 ms
    QStringList paths;
    for (int i = 0; i < 10000; ++i) {
        paths << QString::fromStdString(
            rig.dir.writeWave(std::to_string(100000 + i) + ".wav", layout));
    }
    rig.window->show();  // the list drawn as the user sees it
    QVERIFY(rig.window->openFromOutside(paths));
    QCOMPARE(rig.rows(), 10000);
    rig.board.setCompletion(UsbfsBoard::Completion::Paced, 48000);
    rig.controls().play->click();
    // Ten seconds of it: five hundred changes of file.
    QVERIFY(QTest::qWaitFor(
        [&] { return rig.board.bulkSubmitted() >= 10 * 48000 * 6 / kSmallBlock; }, 30000));
    rig.controls().stop->click();
    QVERIFY(QTest::qWaitFor([&] { return rig.window->state().workerThread.exited(); }, 20000));
    QCOMPARE(rig.board.underruns(), size_t(0));
}

void QueueWindowTest::threeFilesChosenTogetherPlayAsMorvanePlayPlaysThem() {
    UsbfsWindow rig;
    // Each 48k file ends inside a frame, so the next starts on the frame after.
    const uint64_t a = 20ull * kSmallBlock + 100;
    const uint64_t b = 18ull * kSmallBlock + 7;
    const uint64_t c = 20ull * kSmallBlock + 12;
    const std::string pa = writePlayableWave(rig.dir, "a.wav", 48000, 20, 100);
    const std::string pb = writePlayableWave(rig.dir, "b.wav", 48000, 18, 7);
    const std::string pc = writePlayableWave(rig.dir, "c.wav", 96000, 20, 12);
    rig.chooseInOpenFile({pa, pb, pc});

    QVERIFY(rig.messages.empty());
    QVERIFY(rig.list().isVisible() || !rig.list().isHidden());
    QCOMPARE(rig.rows(), 3);
    QCOMPARE(rig.rowText(1), QStringLiteral("b.wav"));
    // Open File loaded the first: its rate, its path, its time.
    QCOMPARE(rig.controls().path->text(), QString::fromStdString(pa));
    QVERIFY(rig.controls().rate[4]->isChecked());
    QVERIFY(rig.controls().play->isEnabled());

    // Four times as fast as the board plays: each file lasts long enough to
    // be seen, the three well under two seconds.
    rig.board.setCompletion(UsbfsBoard::Completion::Paced, 4 * 96000);
    rig.controls().play->click();
    const std::vector<Seen> seen = watchUntilListEnds(rig);
    QVERIFY(rig.waitForListEnd());

    const std::vector<Seen> want = {{QStringLiteral("Playing 1 of 3: a.wav"), 0},
                                    {QStringLiteral("Playing 2 of 3: b.wav"), 1},
                                    {QStringLiteral("Playing 3 of 3: c.wav"), 2},
                                    {QStringLiteral("3 files: 3 reached the board bit-exact"), -1}};
    // Each file named while it plays, and at the end what reached the board
    // (between the two streams, and before the first, it has nothing to say).
    std::vector<Seen> named;
    for (const Seen& s : seen) {
        if (s.playingRow >= 0) {
            named.push_back(s);
        }
    }
    named.push_back(seen.back());
    QCOMPARE(named, want);

    // One stream for the two 48k files, one for the 96k file: the rate
    // request of each, its coefficients, start, blocks and stop.
    QCOMPARE(requestOrder(rig.board.events()),
             (std::vector<std::string>{"rate", "coef", "start", "bulk", "stop", "rate", "coef",
                                       "start", "bulk", "stop"}));
    std::vector<std::vector<uint8_t>> rates;
    for (const auto& e : rig.board.controlRequests()) {
        if (e.setup.bRequest == VR_CONFIG && e.setup.wValue != kConfigCoefficients) {
            rates.push_back(e.data);
        }
    }
    QCOMPARE(rates, (std::vector<std::vector<uint8_t>>{{0x01}, {0x03}}));
    const std::string difference = firstDifference(rig.sent(), runsBytes({{a, b}, {c}}));
    QVERIFY2(difference.empty(), difference.c_str());

    // As after a stream: the buttons back, the last file loaded, and each
    // file marked as having reached the board exact.
    QVERIFY(rig.controls().openFile->isEnabled());
    QVERIFY(rig.controls().play->isEnabled());
    QVERIFY(!rig.controls().stop->isEnabled());
    QVERIFY(rig.controls().rate[2]->isChecked());
    QCOMPARE(rig.marks(), (std::vector<ListMark>(3, ListMark::BitExact)));
    QVERIFY(!rig.board.interfaceClaimed());
    QVERIFY(rig.messages.empty());
}

void QueueWindowTest::aFailingFileIsNamedOnceAndTheRestPlays() {
    UsbfsWindow rig;
    const std::string pa = writePlayableWave(rig.dir, "a.wav", 48000, 10, 5);
    WaveLayout mono;
    mono.channels = 1;
    mono.dataBytes = 1000;
    const std::string bad = rig.dir.writeWave("mono.wav", mono);
    // Named so that the dialog's natural order is the order chosen.
    const std::string gone = writePlayableWave(rig.dir, "n-gone.wav", 48000, 10);
    const std::string pb = writePlayableWave(rig.dir, "p.wav", 48000, 10, 1);
    rig.chooseInOpenFile({pa, bad, gone, pb});

    QCOMPARE(rig.messages, std::vector<std::string>{"These files cannot be played:\n\nmono.wav\n" +
                                                    std::string(kMsgNotStereo)});
    QCOMPARE(rig.marks(), (std::vector<ListMark>{ListMark::None, ListMark::LeftOut, ListMark::None,
                                                 ListMark::None}));
    QCOMPARE(rig.rowTip(1), QString::fromUtf8(kMsgNotStereo));
    rig.messages.clear();

    // Gone before its turn: marked with Open File's message, and the run
    // goes on without it.
    QVERIFY(std::remove(gone.c_str()) == 0);
    rig.controls().play->click();
    QVERIFY(rig.waitForListEnd());

    QVERIFY(rig.messages.empty());
    // The files that played reached the board exact.
    QCOMPARE(rig.marks(), (std::vector<ListMark>{ListMark::BitExact, ListMark::LeftOut,
                                                 ListMark::LeftOut, ListMark::BitExact}));
    QCOMPARE(rig.rowTip(2),
             QStringLiteral("Can't open file %1, error = 2").arg(QString::fromStdString(gone)));
    QCOMPARE(requestOrder(rig.board.events()),
             (std::vector<std::string>{"rate", "coef", "start", "bulk", "stop"}));
    const std::string difference = firstDifference(
        rig.sent(), runsBytes({{10ull * kSmallBlock + 5, 10ull * kSmallBlock + 1}}));
    QVERIFY2(difference.empty(), difference.c_str());
}

void QueueWindowTest::aDoubleClickPlaysFromThatFile() {
    UsbfsWindow rig;
    const std::string pa = writePlayableWave(rig.dir, "a.wav", 48000, 20);
    const std::string pb = writePlayableWave(rig.dir, "b.wav", 48000, 20);
    const std::string pc = writePlayableWave(rig.dir, "c.wav", 44100, 20, 3);
    rig.chooseInOpenFile({pa, pb, pc});
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));

    QListView& list = rig.list();
    const QRect third = list.visualRect(rig.row(2));
    // As the platform delivers a double-click: press, release, the double
    // click in place of the second press, release.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    QVERIFY(rig.waitForListEnd());

    // Open File on the third, then its own stream, and nothing of the others.
    QCOMPARE(requestOrder(rig.board.events()),
             (std::vector<std::string>{"rate", "rate", "coef", "start", "bulk", "stop"}));
    QCOMPARE(rig.board.controlRequests()[1].data, std::vector<uint8_t>{0x00});  // 44.1k
    const std::string difference =
        firstDifference(rig.sent(), runsBytes({{20ull * kSmallBlock + 3}}));
    QVERIFY2(difference.empty(), difference.c_str());
    QCOMPARE(rig.controls().path->text(), QString::fromStdString(pc));
    QVERIFY(rig.messages.empty());
}

void QueueWindowTest::aRunTooSmallToStreamIsMarkedAndTheListGoesOn() {
    UsbfsWindow rig;
    // Five blocks cannot fill the ring the stream starts with.
    const std::string small = writePlayableWave(rig.dir, "1 small.wav", 48000, 5);
    const std::string big = writePlayableWave(rig.dir, "2 big.wav", 44100, 20, 9);
    rig.chooseInOpenFile({small, big});
    rig.controls().play->click();
    QVERIFY(rig.waitForListEnd());

    QCOMPARE(rig.messages, std::vector<std::string>{"File is too small."});
    QCOMPARE(rig.marks(), (std::vector<ListMark>{ListMark::LeftOut, ListMark::BitExact}));
    QCOMPARE(rig.rowTip(0), QStringLiteral("File is too small."));
    // The first stream sent nothing and stopped the board; the second played.
    QCOMPARE(requestOrder(rig.board.events()),
             (std::vector<std::string>{"rate", "coef", "start", "stop", "rate", "coef", "start",
                                       "bulk", "stop"}));
    const std::string difference =
        firstDifference(rig.sent(), runsBytes({{20ull * kSmallBlock + 9}}));
    QVERIFY2(difference.empty(), difference.c_str());
    QVERIFY(rig.controls().play->isEnabled());
}

void QueueWindowTest::closingDuringTheSecondFileStopsAndReleasesTheBoard() {
    UsbfsWindow rig;
    std::vector<std::string> paths;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        paths.push_back(writePlayableWave(rig.dir, name, 48000, 40));
    }
    rig.chooseInOpenFile(paths);
    rig.board.setCompletion(UsbfsBoard::Completion::Paced, 4 * 48000);
    rig.controls().play->click();
    QTRY_COMPARE_WITH_TIMEOUT(rig.statusLine(), QStringLiteral("Playing 2 of 3: b.wav"), 20000);
    QCOMPARE(rig.marks(),
             (std::vector<ListMark>{ListMark::None, ListMark::Playing, ListMark::None}));

    rig.window->reject();  // Escape, or the close box
    QVERIFY(rig.window->state().workerThread.exited());
    QTest::qWait(50);  // a next stream would have started from the event loop

    const std::vector<UsbfsBoard::Event> events = rig.board.events();
    QCOMPARE(requestOrder(events),
             (std::vector<std::string>{"rate", "coef", "start", "bulk", "stop"}));
    QCOMPARE(events.back().kind, UsbfsBoard::Event::Release);
    QVERIFY(!rig.board.interfaceClaimed());
    // The board got the first file whole and a beginning of the second.
    const std::vector<uint8_t> sent = rig.sent();
    const uint64_t file = 40ull * kSmallBlock;
    QVERIFY(sent.size() > file);
    QVERIFY(sent.size() < 2 * file);
    const std::vector<uint8_t> whole = expectedRunBytes({file, file, file}, kSmallBlock);
    const std::vector<uint8_t> prefix(whole.begin(), whole.begin() + std::ptrdiff_t(file));
    QVERIFY(std::equal(prefix.begin(), prefix.end(), sent.begin()));
}

namespace {

// A drop of `paths` on the window, as the platform delivers it, with `mods`
// held; true when the window took it.
bool drop(CMorvaneDlg& window, const std::vector<std::string>& paths,
          Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths) {
        // As a file manager sends it: the name's bytes escaped, UTF-8 or not.
        urls << QUrl::fromEncoded("file://" +
                                  QByteArray::fromStdString(path).toPercentEncoding("/"));
    }
    data.setUrls(urls);
    const QPoint at = window.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(window.windowHandle(), &enter);
    QDropEvent event(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(window.windowHandle(), &event);
    QTest::qWait(20);  // the open runs once the drop has returned
    return event.isAccepted();
}

QStringList itemTexts(const QListView& list) {
    QStringList texts;
    for (int r = 0; r < list.model()->rowCount(); ++r) {
        texts << list.model()->index(r, 0).data().toString();
    }
    return texts;
}

}  // namespace

void QueueWindowTest::aDroppedFolderJoinsInNaturalOrderAndAPlaylistWithShiftAtTheEnd() {
    UsbfsWindow rig;
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    std::filesystem::create_directories(rig.dir.file("album"));
    std::filesystem::create_directories(rig.dir.file("lists"));
    for (const char* name : {"album/10 - y.wav", "album/2 - x.wav", "album/1 - w.wav"}) {
        writePlayableWave(rig.dir, name, 44100, 20);
    }
    rig.dir.write("album/notes.txt", {1});
    QVERIFY(drop(*rig.window, {rig.dir.file("album")}));
    QCOMPARE(itemTexts(rig.list()), (QStringList{"1 - w.wav", "2 - x.wav", "10 - y.wav"}));
    QVERIFY(rig.messages.empty());
    QVERIFY(rig.controls().play->isEnabled());

    // A playlist beside the album, in UTF-8, with a comment and an entry
    // that is not there.
    const std::string cafe = writePlayableWave(rig.dir, "lists/Caf\xC3\xA9.wav", 44100, 20);
    const std::string text = "#EXTM3U\n# side B\nCaf\xC3\xA9.wav\n../album/2 - x.wav\ngone.wav\n";
    const std::string playlist =
        rig.dir.write("lists/side b.m3u8", std::vector<uint8_t>(text.begin(), text.end()));
    QVERIFY(drop(*rig.window, {playlist}, Qt::ShiftModifier));
    QCOMPARE(itemTexts(rig.list()),
             (QStringList{"1 - w.wav", "2 - x.wav", "10 - y.wav", QStringLiteral("Caf\u00e9.wav"),
                          "2 - x.wav", "gone.wav"}));
    const std::string gone = rig.dir.file("lists") + "/gone.wav";
    QCOMPARE(rig.messages, std::vector<std::string>{"These files cannot be played:\n\ngone.wav\n"
                                                    "Can't open file " +
                                                    gone + ", error = 2"});
    QCOMPARE(rig.marks().back(), ListMark::LeftOut);
    QCOMPARE(rig.rowTip(5),
             QStringLiteral("Can't open file %1, error = 2").arg(QString::fromStdString(gone)));
    // Added at the end, the list keeps the file loaded.
    QCOMPARE(rig.window->playList().list().loaded(), std::optional<size_t>(0));

    // Delete takes the selected files out.
    rig.select(3);
    rig.select(4);
    QTest::keyClick(&rig.list(), Qt::Key_Delete);
    QCOMPARE(itemTexts(rig.list()),
             (QStringList{"1 - w.wav", "2 - x.wav", "10 - y.wav", "gone.wav"}));
    QCOMPARE(rig.marks().back(), ListMark::LeftOut);

    // A drop without Shift replaces the list.
    QVERIFY(drop(*rig.window, {cafe}));
    QCOMPARE(itemTexts(rig.list()), QStringList{QStringLiteral("Caf\u00e9.wav")});
    QVERIFY(rig.list().isHidden());
}

// The media controls' Next and Previous to a file at another rate end the
// stream, and the list goes on from that file with a stream of its own.
void QueueWindowTest::nextAndPreviousOutOfARunGoOnInTheList() {
    UsbfsWindow rig;
    WindowMediaControls media(*rig.window);
    const std::string pa = writePlayableWave(rig.dir, "a.wav", 48000, 60);
    const std::string pc = writePlayableWave(rig.dir, "c.wav", 96000, 60);
    rig.chooseInOpenFile({pa, pc});
    QVERIFY(rig.messages.empty());
    rig.board.setCompletion(UsbfsBoard::Completion::Paced, 2 * 48000);
    const auto statusIs = [&](const char* text) {
        return QTest::qWaitFor([&] { return rig.statusLine() == QString::fromUtf8(text); }, 20000);
    };

    rig.controls().play->click();
    QVERIFY(statusIs("Playing 1 of 2: a.wav"));
    QVERIFY(media.canGoNext());
    media.next();
    QVERIFY(statusIs("Playing 2 of 2: c.wav"));
    QVERIFY(!media.canGoNext());
    media.previous();  // within its first seconds: the file before
    QVERIFY(statusIs("Playing 1 of 2: a.wav"));
    rig.controls().stop->click();
    QVERIFY(rig.waitForListEnd());

    QCOMPARE(
        requestOrder(rig.board.events()),
        (std::vector<std::string>{"rate", "coef", "start", "bulk", "stop", "rate", "coef", "start",
                                  "bulk", "stop", "rate", "coef", "start", "bulk", "stop"}));
    std::vector<std::vector<uint8_t>> rates;
    for (const auto& e : rig.board.controlRequests()) {
        if (e.setup.bRequest == VR_CONFIG && e.setup.wValue != kConfigCoefficients) {
            rates.push_back(e.data);
        }
    }
    QCOMPARE(rates, (std::vector<std::vector<uint8_t>>{{0x01}, {0x03}, {0x01}}));
    QVERIFY(!rig.board.interfaceClaimed());
    QVERIFY(rig.messages.empty());

    // Previous on the list's first file goes back to its start: the board
    // plays on.
    const auto count = [&](const std::string& request) {
        const std::vector<std::string> order = requestOrder(rig.board.events());
        return std::count(order.begin(), order.end(), request);
    };
    QVERIFY(rig.window->playList().playFrom(0));
    QVERIFY(statusIs("Playing 1 of 2: a.wav"));
    media.previous();
    QTest::qWait(300);
    QCOMPARE(rig.statusLine(), QStringLiteral("Playing 1 of 2: a.wav"));
    QCOMPARE(count("start"), 4);
    QCOMPARE(count("stop"), 3);
    rig.controls().stop->click();
    QVERIFY(rig.waitForListEnd());
    QCOMPARE(count("stop"), 4);
}

void QueueWindowTest::theSameFileTwiceIsMarkedByItsPlaceAndPausedSaysWhichFile() {
    UsbfsWindow rig;
    WindowMediaControls media(*rig.window);
    // Longer than the read-ahead, so that Next finds the reader still in a.
    const std::string pa = writePlayableWave(rig.dir, "a.wav", 48000, 300);
    const std::string pb = writePlayableWave(rig.dir, "b.wav", 48000, 100);
    // a, b, a at one rate: one stream of three files, one of them twice.
    QVERIFY(rig.window->openFromOutside(
        {QString::fromStdString(pa), QString::fromStdString(pb), QString::fromStdString(pa)}));
    QVERIFY(rig.messages.empty());
    rig.board.setCompletion(UsbfsBoard::Completion::Paced, 48000);
    const auto statusIs = [&](const char* text) {
        return QTest::qWaitFor([&] { return rig.statusLine() == QString::fromUtf8(text); }, 20000);
    };
    const auto playingRow = [&] {
        const std::vector<ListMark> marks = rig.marks();
        return int(std::find(marks.begin(), marks.end(), ListMark::Playing) - marks.begin());
    };

    // While the list plays, the view hears of each row that changed, and of
    // no other.
    const QAbstractItemModel& model = *rig.list().model();
    std::vector<std::pair<int, int>> changed;
    int resets = 0;
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex& top, const QModelIndex& bottom) {
                changed.emplace_back(top.row(), bottom.row());
            });
    connect(&model, &QAbstractItemModel::modelReset, this, [&] { ++resets; });
    rig.controls().play->click();
    QVERIFY(statusIs("Playing 1 of 3: a.wav"));
    // Paused, the line still says which file.
    rig.controls().pause->click();
    QVERIFY(statusIs("Paused: 1 of 3: a.wav"));
    rig.controls().pause->click();
    QVERIFY(statusIs("Playing 1 of 3: a.wav"));

    media.next();
    QVERIFY(statusIs("Playing 2 of 3: b.wav"));
    QCOMPARE(playingRow(), 1);
    media.previous();  // within its first seconds: the file before, the first entry
    QVERIFY(statusIs("Playing 1 of 3: a.wav"));
    QCOMPARE(playingRow(), 0);
    QCOMPARE(rig.window->playList().list().playing(), std::optional<size_t>(0));
    rig.controls().stop->click();
    QVERIFY(rig.waitForListEnd());
    QVERIFY(rig.messages.empty());
    QCOMPARE(resets, 0);
    // a plays, then b (a's row and b's), then a again (b's and a's), then none.
    const std::vector<std::pair<int, int>> want = {{0, 0}, {0, 0}, {1, 1}, {1, 1}, {0, 0}, {0, 0}};
    QCOMPARE(changed, want);
}

void QueueWindowTest::aDamagedFileInAnEarlierRunKeepsItsMarkAndTheListSumsUp() {
    UsbfsWindow rig;
    // 48 frames of 4096 samples, a block each at 48k; one frame damaged in
    // the first run's file, the second run at 96k.
    FlacLayout layout;
    layout.sampleRate = 48000;
    layout.bitsPerSample = 16;
    layout.frames = 48ull * 4096;
    const FlacFile flac = encodeFlac(layout);
    std::vector<uint8_t> bytes = flac.bytes;
    bytes[flac.frameStarts[40] + 40] ^= 0x10;
    const std::string damaged = rig.dir.write("1 x.flac", bytes);
    layout.sampleRate = 96000;
    const std::string good = rig.dir.write("2 y.flac", encodeFlac(layout).bytes);
    rig.chooseInOpenFile({damaged, good});
    QVERIFY(rig.messages.empty());
    rig.controls().play->click();
    QVERIFY(rig.waitForListEnd());

    QCOMPARE(rig.marks(), (std::vector<ListMark>{ListMark::Damaged, ListMark::BitExact}));
    QCOMPARE(rig.rowTip(0), QString::fromStdString(flacDamageText(damaged, 1, 85)));
    QCOMPARE(rig.rowTip(1), QString::fromStdString(formatMessage(kMsgReachedBoardFlac, good, 0)));
    QCOMPARE(rig.statusLine(),
             QStringLiteral("2 files: 1 reached the board bit-exact, 1 damaged (1 x.flac)"));
    QVERIFY(rig.messages.empty());
}

void QueueWindowTest::stopAfterTheRunPlayedOutAndBeforeItsEndWasServedEndsTheList() {
    UsbfsWindow rig;
    const std::string pa = writePlayableWave(rig.dir, "a.wav", 48000, 20);
    const std::string pc = writePlayableWave(rig.dir, "c.wav", 96000, 20);
    rig.chooseInOpenFile({pa, pc});
    rig.controls().play->click();
    // The worker's calls served, but not the window's events: the run has
    // played out and its end waits to be handled.
    QVERIFY(rig.window->calls().serveUntil(
        [&] { return rig.window->state().workerThread.exited(); }, 20000));
    QCOMPARE(rig.window->state().requests.lastEnd(), StreamEnd::PlayedOut);
    stop(rig.window->state());  // as Stop pressed while the last blocks drained
    QVERIFY(rig.waitForListEnd());
    QTest::qWait(200);
    QCOMPARE(requestOrder(rig.board.events()),
             (std::vector<std::string>{"rate", "coef", "start", "bulk", "stop"}));
    QVERIFY(rig.window->state().workerThread.exited());
}

void QueueWindowTest::aLaterRunsFirstFileGoneSinceItJoinedIsMarkedAndTheRestPlays() {
    UsbfsWindow rig;
    const std::string pa = writePlayableWave(rig.dir, "a.wav", 48000, 20, 3);
    const std::string pb = writePlayableWave(rig.dir, "b.wav", 96000, 20);
    const std::string pc = writePlayableWave(rig.dir, "c.wav", 96000, 20, 9);
    rig.chooseInOpenFile({pa, pb, pc});
    QVERIFY(std::remove(pb.c_str()) == 0);
    rig.controls().play->click();
    QVERIFY(rig.waitForListEnd());

    // Open File on b at its turn said why; its row keeps it, and c plays.
    QCOMPARE(rig.messages, std::vector<std::string>{"Can't open file " + pb + ", error = 2"});
    QCOMPARE(rig.marks(),
             (std::vector<ListMark>{ListMark::BitExact, ListMark::LeftOut, ListMark::BitExact}));
    QCOMPARE(rig.rowTip(1),
             QStringLiteral("Can't open file %1, error = 2").arg(QString::fromStdString(pb)));
    const std::string difference = firstDifference(
        rig.sent(), runsBytes({{20ull * kSmallBlock + 3}, {20ull * kSmallBlock + 9}}));
    QVERIFY2(difference.empty(), difference.c_str());
}

void QueueWindowTest::aFileNameThatIsNotUtf8KeepsItsBytes() {
#ifdef _WIN32
    QSKIP("Windows names files in UTF-16");
#else
    UsbfsWindow rig;
    std::filesystem::create_directories(rig.dir.file("latin1"));
    // "café" in Latin-1: the byte E9 alone is no UTF-8.
    const std::string cafe = writePlayableWave(rig.dir, "latin1/caf\xE9.wav", 48000, 20, 3);
    const uint64_t bytes = 20ull * kSmallBlock + 3;
    // Named on the command line, then Play; and its folder dropped, then Play.
    QVERIFY(rig.window->openFromOutside(std::vector<std::string>{cafe}));
    QVERIFY(rig.messages.empty());
    rig.controls().play->click();
    QVERIFY(rig.waitForListEnd());
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    QVERIFY(drop(*rig.window, {rig.dir.file("latin1")}));
    QVERIFY(rig.messages.empty());
    rig.controls().play->click();
    QVERIFY(rig.waitForListEnd());
    QVERIFY(rig.messages.empty());
    const std::string difference = firstDifference(rig.sent(), runsBytes({{bytes}, {bytes}}));
    QVERIFY2(difference.empty(), difference.c_str());
#endif
}

void QueueWindowTest::aLongPlaylistIsCheckedWhileTheWindowAnswersAndItsBoxIsBounded() {
    UsbfsWindow rig;
    const size_t missing = 5000;
    std::string text;
    for (size_t i = 0; i < missing; ++i) {
        text += "gone " + std::to_string(i) + ".wav\n";
    }
    const std::string good = writePlayableWave(rig.dir, "good.wav", 48000, 20);
    text += "good.wav\n";
    const std::string playlist =
        rig.dir.write("big.m3u8", std::vector<uint8_t>(text.begin(), text.end()));
    std::vector<uint8_t> binary(2048, 0);
    const std::string notText = rig.dir.write("binary.m3u", binary);
    // The window's own timers go on while the files are checked.
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(5);
    QVERIFY(rig.window->openFromOutside(
        QStringList{QString::fromStdString(notText), QString::fromStdString(playlist)}));
    tick.stop();
    QVERIFY(ticks > 0);

    // One box, a screenful: the first failures, then how many more.
    QCOMPARE(rig.messages.size(), size_t(1));
    const std::string& box = rig.messages.front();
    QVERIFY2(box.rfind("These files cannot be played:\n\nbinary.m3u\n" + notText +
                           " is not a playlist: it is not text.\n\ngone 0.wav\n",
                       0) == 0,
             box.c_str());
    const std::string more = "\n\nand " + std::to_string(missing + 1 - kFailuresNamed) + " more";
    QVERIFY2(
        box.size() > more.size() && box.compare(box.size() - more.size(), more.size(), more) == 0,
        box.c_str());
    QVERIFY(std::count(box.begin(), box.end(), '\n') < 40);
    // The marks keep every one; the good file is loaded.
    const std::vector<ListMark> marks = rig.marks();
    QCOMPARE(marks.size(), missing + 2);
    QCOMPARE(size_t(std::count(marks.begin(), marks.end(), ListMark::LeftOut)), missing + 1);
    QCOMPARE(marks.back(), ListMark::None);
    QCOMPARE(rig.controls().path->text(), QString::fromStdString(good));
    QVERIFY(rig.controls().play->isEnabled());
}

void QueueWindowTest::thePathAndTimeShowTheFilePlayingAndTheOnePlayWillPlay() {
    UsbfsWindow rig;
    // 40 and 60 blocks of 4096 frames at 48k: 3 s and 5 s.
    const std::string pa = writePlayableWave(rig.dir, "a.wav", 48000, 40);
    const std::string pb = writePlayableWave(rig.dir, "b.wav", 48000, 60);
    rig.chooseInOpenFile({pa, pb});
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    rig.board.setCompletion(UsbfsBoard::Completion::Paced, 48000);
    const auto statusIs = [&](const char* text) {
        return QTest::qWaitFor([&] { return rig.statusLine() == QString::fromUtf8(text); }, 20000);
    };
    const QString pathA = QString::fromStdString(pa), pathB = QString::fromStdString(pb);

    rig.controls().play->click();
    QVERIFY(statusIs("Playing 1 of 2: a.wav"));
    QCOMPARE(rig.controls().path->text(), pathA);
    // The second file of the run: the path field follows it.
    QVERIFY(statusIs("Playing 2 of 2: b.wav"));
    QTRY_COMPARE(rig.controls().path->text(), pathB);
    rig.controls().stop->click();
    QVERIFY(rig.waitForListEnd());
    // Stopped: the file Play plays, with its time.
    QCOMPARE(rig.controls().path->text(), pathA);
    QCOMPARE(rig.controls().time->text(), QStringLiteral("00:00:03"));
    rig.controls().play->click();
    QVERIFY(statusIs("Playing 1 of 2: a.wav"));
    rig.controls().stop->click();
    QVERIFY(rig.waitForListEnd());

    // A row the user makes current is what the path, the time and Play say.
    QTest::mouseClick(rig.list().viewport(), Qt::LeftButton, Qt::NoModifier,
                      rig.list().visualRect(rig.row(1)).center());
    QCOMPARE(rig.controls().path->text(), pathB);
    QCOMPARE(rig.controls().time->text(), QStringLiteral("00:00:05"));
    rig.controls().play->click();
    QVERIFY(statusIs("Playing 2 of 2: b.wav"));
    QCOMPARE(rig.controls().path->text(), pathB);
    rig.controls().stop->click();
    QVERIFY(rig.waitForListEnd());
    QVERIFY(rig.messages.empty());
}

void QueueWindowTest::openFilesDialogTakesWhatADropTakesInNaturalOrder() {
    UsbfsWindow rig;
    const std::string y = writePlayableWave(rig.dir, "10 - y.wav", 48000, 20);
    const std::string x = writePlayableWave(rig.dir, "2 - x.wav", 48000, 20);
    // The dialog's order is the user's clicks: the list's is the tracks'.
    rig.chooseInOpenFile({y, x});
    QCOMPARE(itemTexts(rig.list()), (QStringList{"2 - x.wav", "10 - y.wav"}));
    QCOMPARE(rig.controls().path->text(), QString::fromStdString(x));

    // A playlist typed into the dialog joins with its entries, as dropped.
    const std::string text = "10 - y.wav\n2 - x.wav\n";
    const std::string playlist =
        rig.dir.write("list.m3u8", std::vector<uint8_t>(text.begin(), text.end()));
    rig.chooseInOpenFile({playlist});
    QCOMPARE(itemTexts(rig.list()), (QStringList{"10 - y.wav", "2 - x.wav"}));
    QCOMPARE(rig.controls().path->text(), QString::fromStdString(y));
    QVERIFY(rig.controls().play->isEnabled());
    QVERIFY(rig.messages.empty());
}

int main(int argc, char** argv) {
    useOffscreenPlatformUnlessSet();
    QApplication app(argc, argv);
    QueueWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "QueueWindowTest.moc"
