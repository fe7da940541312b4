// The window as an MPRIS player, driven by playerctl (a client written by
// others) on a private session bus, over the shipped libusb layer streaming to
// the board umockdev emulates. Runs under dbus-run-session and
// umockdev-wrapper.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

#include "app/MorvaneDlg.h"
#include "app/MprisService.h"
#include "app/WindowMediaControls.h"
#include "device/LibusbUsbLayer.h"
#include "device/VendorRequests.h"
#include "doubles/UsbfsBoard.h"
#include "fixtures/FlacFixture.h"
#include "tests/app/WindowRig.h"
#include "tests/fixtures/HeardStream.h"
#include "wave/LocalAudioFile.h"

using namespace morvane;
using namespace morvane::test;

namespace {

// Drives the window's media controls from outside: separate playerctl and gdbus processes send
// commands over the session bus, and the tests compare the answers with the window's controls and
// with the requests and bytes that reached the emulated board. The in-process tests build a rig
// whose window answers on the test's own thread, so they must wait with the event loop running.
// Commands take effect some time after they are sent, hence the retrying checks. A test that
// starts a stream waits for its worker to exit before the rig goes. The last two tests run the
// shipped program as a process of its own.
constexpr uint32_t kRate = 48000;
// Six bytes a frame, so a second is 288,000 bytes and a 40 s file holds 11,520,000. The tests turn
// seconds into byte offsets with this.
constexpr uint64_t kBytesPerSecond = uint64_t(kRate) * 6;
// A 40 s file is through in about 5 s and a 60 s file in 7.5 s. A test that needs the stream still
// running must get its commands in before that.
constexpr uint32_t kPace = 8;  // the board plays this many times the audio rate

// playerctl's answer, its output without the line's end; empty when it failed.
QString playerctl(const QStringList& args) {
    QProcess p;
    // Started without blocking: a blocking wait here would keep the window from answering the very
    // question playerctl asks.
    p.start(QStringLiteral("playerctl"),
            QStringList{QStringLiteral("-p"), QStringLiteral("morvane")} + args);
    // The window answers on this thread: the loop runs while playerctl waits.
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 10000)) {
        // After ten seconds the client is ended and reaped, so that no running process is left
        // when `p` is destroyed.
        p.kill();
        p.waitForFinished();
        return QString();
    }
    // Commands such as play print nothing when they succeed, which reads the same as a failure to
    // the caller. That is why the tests follow each command with a check of its effect.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // The client's own error text goes to the test log, since the caller sees only an empty
        // string.
        qWarning() << "playerctl" << args << "failed:" << p.readAllStandardError();
        return QString();
    }
    // Titles may hold characters beyond ASCII, so the output is read as UTF-8 before the line's
    // end is cut off.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The data chunk of every test file, as the board should hear it.
std::vector<uint8_t> sampleBytes(uint64_t n) {
    // Each byte follows from its offset in the data chunk alone, so bytes taken by the board can
    // be matched to a place in the file.
    std::vector<uint8_t> out(n);
    for (uint64_t i = 0; i < n; ++i) {
        out[i] = sampleByte(i);
    }
    return out;
}

// Compares only the last lines, since a following client may print the state it found before the
// changes a test makes. "Stopped, Playing, Paused" ends with "Playing, Paused"; a text with fewer
// lines than asked for is false, which also keeps the start given to mid() from going negative.
bool linesEndWith(const QString& text, const QStringList& last) {
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.size() >= last.size() && lines.mid(lines.size() - last.size()) == last;
}

// The window over the shipped parts, under the desktop's media controls.
struct MprisWindow {
    // The order matters: the controls hold on to the window and the service to the controls, so
    // each is made after what it uses. The pace is set before any stream can start.
    MprisWindow() {
        board.setCompletion(UsbfsBoard::Completion::Paced, kPace * kRate);
        window = std::make_unique<CMorvaneDlg>(usb, file);
        // Messages are collected instead of shown, so that no box waits for a click and a test can
        // check that none was raised.
        window->view().setMessageSink(
            [this](const std::string& text) { messages.push_back(text); });
        controls = std::make_unique<WindowMediaControls>(*window);
        service = std::make_unique<MprisService>(*controls);
        window->show();
    }
    ~MprisWindow() {
        // Taken down in the reverse order of making, so that neither the service nor the controls
        // outlive what they refer to. The board, the libusb layer and the message list are still
        // there while the window goes.
        service.reset();
        controls.reset();
        window.reset();
    }

    // The request codes in the order the board got them, without their values or data. VR_CONFIG
    // is used for the rate and for the coefficients alike, so the two show here as the same code.
    std::vector<uint8_t> requests() const {
        std::vector<uint8_t> out;
        for (const UsbfsBoard::Event& e : board.controlRequests()) {
            out.push_back(e.setup.bRequest);
        }
        return out;
    }
    // Reads the worker's end and not the transport's state: it stays true through a pause, and
    // after Stop until the thread's function has returned.
    bool streaming() const { return !window->state().workerThread.exited(); }
    // Starts a client that watches the service's signals on the bus, as a
    // desktop's media controls do, and gives it time to be listening.
    bool watchBus(QProcess& monitor) const {
        // Addressed by the service's actual bus name, which is not the plain one when another
        // player already holds that.
        monitor.start(QStringLiteral("gdbus"),
                      {QStringLiteral("monitor"), QStringLiteral("--session"),
                       QStringLiteral("--dest"), service->busName(),
                       QStringLiteral("--object-path"), QStringLiteral("/org/mpris/MediaPlayer2")});
        if (!monitor.waitForStarted()) {
            return false;
        }
        // A started process is not yet a listening one, and a signal sent before it has subscribed
        // is lost to it. The wait keeps this thread's event loop running.
        QTest::qWait(300);
        return true;
    }

    // The board comes first so that the libusb layer made after it sees the emulated bus. The
    // window comes after all it is given, so it would also be destroyed before them.
    UsbfsBoard board;
    LibusbUsbLayer usb;
    LocalAudioFile file;
    TempDir dir;
    // What the window would have told the user in message boxes, oldest first.
    std::vector<std::string> messages;
    std::unique_ptr<CMorvaneDlg> window;
    std::unique_ptr<WindowMediaControls> controls;
    std::unique_ptr<MprisService> service;
};

// Writes a wave file that lasts exactly `seconds` and returns its path. The length a client should
// see is therefore known: 40 gives 40,000,000 microseconds.
std::string wave(const TempDir& dir, const std::string& name, uint64_t seconds) {
    WaveLayout layout;
    layout.sampleRate = kRate;
    layout.dataBytes = seconds * kBytesPerSecond;
    return dir.writeWave(name, layout);
}

}  // namespace

// Qt Test runs the slots in the order declared. Each must leave the plain bus name free at its
// end, because the playerctl helper asks for that name and the last two tests expect the program
// to get it.
class MprisWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void showsTheLoadedFileAndItsStreamAsTheyChange();
    void positionSeeksTheStreamPlaying();
    void nextEndsAStreamOfOneFileForTheQueueToGoOn();
    void anEntryKeepsItsTrackIdAcrossNextAndPrevious();
    void nextInTheLastSecondsOfAFileShowsTheNextsPositionAndLength();
    void openUriPlaysTheFileInPlaceOfTheStream();
    void openUriOfAFileThatIsNotThereLeavesTheStreamPlaying();
    void aFlacFileIsShownByItsTitleTag();
    void aSheetsTracksAreTheListsRowsWithTheirTitlesAndNextGoesToTheNext();
    void aRefusedSheetSendsNothingToTheBoard();
    void aSmallSeekWhilePausedIsSignalled();
    void theSecondFlacOfARunShowsItsTitleAsItStarts();
    void anotherMorvaneOnTheBusGivesAnInstanceName();
    void quitClosesTheWindow();
    void theProgramIsOnTheBusUntilQuitEndsIt();
    void aMessageBoxHoldsUpNeitherTheBusNorQuit();
};

// Checks the same changes in two ways: by asking after each command, and through a second client
// that was only listening. The second shows that the changes were announced and not merely there
// to be read.
void MprisWindowTest::showsTheLoadedFileAndItsStreamAsTheyChange() {
    MprisWindow rig;
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
    const std::string path = wave(rig.dir, "Long piece.wav", 40);
    QVERIFY(rig.window->openFromOutside(QString::fromStdString(path)));

    // PropertiesChanged, as a client that follows the player sees it.
    QProcess follow;
    follow.start(QStringLiteral("playerctl"),
                 {QStringLiteral("-p"), QStringLiteral("morvane"), QStringLiteral("--follow"),
                  QStringLiteral("status")});
    QVERIFY(follow.waitForStarted());
    // Gives the follower time to connect; a change made earlier might not be in its output.
    QTest::qWait(300);

    // With no title tag to show, the file's name stands as the title. Once it has arrived, the
    // other fields of the same file are read without waiting.
    QTRY_COMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}),
                 QStringLiteral("Long piece.wav"));
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:url")}),
             QUrl::fromLocalFile(QString::fromStdString(path)).toString());
    // MPRIS gives lengths in microseconds: 40 s are 40,000,000.
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}),
             QStringLiteral("40000000"));
    const QString trackId =
        playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:trackid")});
    QVERIFY2(trackId.contains(QStringLiteral("/io/github/morvane/track/")), qPrintable(trackId));

    QCOMPARE(playerctl({QStringLiteral("play-pause")}), QString());
    // play-pause acts on the state it finds, so each new state is waited for before the next
    // toggle is sent.
    QTRY_VERIFY(rig.streaming());
    QTRY_COMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
    QCOMPARE(playerctl({QStringLiteral("play-pause")}), QString());
    QTRY_COMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));
    QCOMPARE(playerctl({QStringLiteral("play-pause")}), QString());
    QTRY_COMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
    QCOMPARE(playerctl({QStringLiteral("stop")}), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.streaming(), 10000);
    QTRY_COMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));

    // The board was started once and stopped once: pause is no stop.
    QCOMPARE(rig.requests(), (std::vector<uint8_t>{VR_CONFIG, VR_CONFIG, VR_START, VR_STOP}));
    // One line for each change, in order. What the follower printed before the first of them is
    // left out of the comparison.
    const QStringList changes = {QStringLiteral("Playing"), QStringLiteral("Paused"),
                                 QStringLiteral("Playing"), QStringLiteral("Stopped")};
    QString followed;
    // Reading empties the process's buffer and may bring only some of the lines, so every retry
    // appends the new output before it compares.
    QTRY_VERIFY((followed += QString::fromUtf8(follow.readAllStandardOutput()),
                 linesEndWith(followed, changes)));
    follow.kill();
    follow.waitForFinished();
    QVERIFY(rig.messages.empty());
}

// Set while paused, so that each lands exactly where it was asked: the
// position to 30 s (SetPosition), then 10 s back from there (Seek).
void MprisWindowTest::positionSeeksTheStreamPlaying() {
    MprisWindow rig;
    const uint64_t dataBytes = 60 * kBytesPerSecond;
    QVERIFY(rig.window->openFromOutside(QString::fromStdString(wave(rig.dir, "file.wav", 60))));
    rig.window->controls().play->click();
    // Some blocks must be out first, so that the board has heard the file's start before the
    // position moves.
    QTRY_VERIFY(rig.board.bulkSubmitted() > 4);
    QCOMPARE(playerctl({QStringLiteral("pause")}), QString());
    QTRY_COMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));
    // The Seeked signals, as a client watching the bus gets them.
    QProcess monitor;
    // The monitor starts only after the pause, so what it records comes from the two position
    // commands below.
    QVERIFY(rig.watchBus(monitor));
    QCOMPARE(playerctl({QStringLiteral("position"), QStringLiteral("30")}), QString());
    QTRY_COMPARE(playerctl({QStringLiteral("position")}), QStringLiteral("30.000000"));
    // A trailing minus makes the value relative: 30 s less 10 s is 20 s. The exact comparison
    // holds because the time stands still while paused.
    QCOMPARE(playerctl({QStringLiteral("position"), QStringLiteral("10-")}), QString());
    QTRY_COMPARE(playerctl({QStringLiteral("position")}), QStringLiteral("20.000000"));
    QString seen;
    // The signal of the second seek is waited for. Signals from one sender arrive in order, so the
    // first one's must be in the text by then and needs no wait of its own.
    QTRY_VERIFY((seen += QString::fromUtf8(monitor.readAllStandardOutput()),
                 seen.contains(QStringLiteral("Player.Seeked (int64 20000000,)"))));
    QVERIFY(seen.contains(QStringLiteral("Player.Seeked (int64 30000000,)")));
    monitor.kill();
    monitor.waitForFinished();
    QCOMPARE(playerctl({QStringLiteral("play")}), QString());
    // Counted after play was accepted. Twenty more blocks of 24,576 bytes are about 1.7 s of
    // audio, enough to recognise where the stream went on.
    const size_t submitted = rig.board.bulkSubmitted();
    QTRY_VERIFY(rig.board.bulkSubmitted() > submitted + 20);
    rig.window->controls().stop->click();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.streaming(), 10000);

    // The file from its start, silence, then from 20 s on, frame for frame.
    const Heard heard = hearFrames(rig.board.bytesTaken(), sampleBytes(dataBytes),
                                   {30 * kBytesPerSecond, 20 * kBytesPerSecond}, true);
    QVERIFY2(heard.fault.empty(), heard.fault.c_str());
    // Byte offsets 0 and 5,760,000. The 30 s position was offered to the search as well but must
    // not turn up: it was replaced before playing resumed.
    QCOMPARE(heard.starts(), (std::vector<uint64_t>{0, 20 * kBytesPerSecond}));
    QVERIFY(rig.messages.empty());
}

void MprisWindowTest::nextEndsAStreamOfOneFileForTheQueueToGoOn() {
    MprisWindow rig;
    std::vector<long long> queueStarts;
    // Records the index the controls ask the queue to start, and starts nothing, so the test sees
    // the request alone.
    rig.controls->setQueueStart([&](long long index) { queueStarts.push_back(index); });
    QVERIFY(rig.window->openFromOutside(QString::fromStdString(wave(rig.dir, "file.wav", 40))));
    rig.window->controls().play->click();
    QTRY_VERIFY(rig.board.bulkSubmitted() > 4);
    QCOMPARE(playerctl({QStringLiteral("next")}), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!rig.streaming(), 10000);
    // The file played is entry 0, so going on means entry 1. The request comes through the event
    // loop around the stream's end, hence the retry.
    QTRY_COMPARE(queueStarts, std::vector<long long>{1});
    // The board was told to stop, and nothing was sent to it after that.
    QCOMPARE(rig.requests().back(), uint8_t(VR_STOP));
}

void MprisWindowTest::anEntryKeepsItsTrackIdAcrossNextAndPrevious() {
    MprisWindow rig;
    const QString a = QString::fromStdString(wave(rig.dir, "a.wav", 40));
    const QString b = QString::fromStdString(wave(rig.dir, "b.wav", 40));
    QVERIFY(rig.window->openFromOutside(QStringList{a, b}));
    const auto trackId = [] {
        return playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:trackid")});
    };
    const auto title = [] {
        return playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")});
    };
    rig.window->controls().play->click();
    QTRY_VERIFY(rig.board.bulkSubmitted() > 4);
    // The title tells which entry is current, so it is waited for before the id is read. Otherwise
    // the id could still belong to the entry before.
    QTRY_COMPARE(title(), QStringLiteral("a.wav"));
    const QString first = trackId();
    QCOMPARE(playerctl({QStringLiteral("next")}), QString());
    QTRY_COMPARE(title(), QStringLiteral("b.wav"));
    QVERIFY(trackId() != first);
    // Back on the first entry: its id again, as a client tells it is the same.
    QCOMPARE(playerctl({QStringLiteral("previous")}), QString());
    QTRY_COMPARE(title(), QStringLiteral("a.wav"));
    QCOMPARE(trackId(), first);
    rig.window->controls().stop->click();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.streaming(), 10000);
}

// Next 34 s into the first of three 40 s files, when the read-ahead already
// reads the second: the second's position and length follow as it plays.
void MprisWindowTest::nextInTheLastSecondsOfAFileShowsTheNextsPositionAndLength() {
    MprisWindow rig;
    const QStringList paths = {QString::fromStdString(wave(rig.dir, "a.wav", 40)),
                               QString::fromStdString(wave(rig.dir, "b.wav", 40)),
                               QString::fromStdString(wave(rig.dir, "c.wav", 40))};
    QVERIFY(rig.window->openFromOutside(paths));
    rig.window->controls().play->click();
    // 34 s are 9,792,000 bytes, or 398 whole blocks of 24,576. At eight times the rate that takes
    // over 4 s, so the wait is given more than the usual time.
    QTRY_VERIFY_WITH_TIMEOUT(rig.board.bulkSubmitted() > 34 * kBytesPerSecond / 24576, 20000);
    QCOMPARE(playerctl({QStringLiteral("next")}), QString());
    QTRY_VERIFY_WITH_TIMEOUT(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:url")})
                                 .endsWith(QStringLiteral("b.wav")),
                             10000);
    // An answer that failed is an empty string, which converts to 0 and simply leads to another
    // try.
    QTRY_VERIFY_WITH_TIMEOUT(playerctl({QStringLiteral("position")}).toDouble() >= 1.0, 10000);
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}),
             QStringLiteral("40000000"));
    rig.window->controls().stop->click();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.streaming(), 10000);
    QVERIFY(rig.messages.empty());
}

// As MPRIS 2 asks, OpenUri plays the file: at once when nothing plays, and
// in place of a stream that runs, which ends with the board stopped.
void MprisWindowTest::openUriPlaysTheFileInPlaceOfTheStream() {
    MprisWindow rig;
    const std::string first = wave(rig.dir, "first.wav", 40);
    const std::string second = wave(rig.dir, "second.wav", 40);
    // MPRIS takes a URI and not a path; this also escapes characters a URI may not hold.
    const auto uriOf = [](const std::string& path) {
        return QUrl::fromLocalFile(QString::fromStdString(path)).toString();
    };
    // Nothing was loaded and Play was not pressed: opening alone has to start the stream.
    QCOMPARE(playerctl({QStringLiteral("open"), uriOf(first)}), QString());
    QTRY_VERIFY(rig.streaming());
    QTRY_VERIFY(rig.board.bulkSubmitted() > 4);
    QCOMPARE(rig.window->controls().path->text(), QString::fromStdString(first));

    QCOMPARE(playerctl({QStringLiteral("open"), uriOf(second)}), QString());
    // The path changes only when the second file takes over, and the running stream has to end
    // first, so this may take longer than a plain load.
    QTRY_COMPARE_WITH_TIMEOUT(rig.window->controls().path->text(), QString::fromStdString(second),
                              10000);
    QTRY_VERIFY(rig.streaming());
    QTRY_COMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}),
                 QStringLiteral("second.wav"));
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
    // The stop stands before the second pair of VR_CONFIG, so the first stream had ended before
    // the board was set up for the next. There is no stop at the end because the second stream
    // still runs.
    QCOMPARE(rig.requests(), (std::vector<uint8_t>{VR_CONFIG, VR_CONFIG, VR_START, VR_STOP,
                                                   VR_CONFIG, VR_CONFIG, VR_START}));
    rig.window->controls().stop->click();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.streaming(), 10000);
    QVERIFY(rig.messages.empty());
}

// A cue sheet opened: a row a track, "N. Title — Performer" and its length;
// the desktop sees each track's title, artist, album, number and length, and
// Next goes on to track 2 in the same stream.
void MprisWindowTest::aSheetsTracksAreTheListsRowsWithTheirTitlesAndNextGoesToTheNext() {
    MprisWindow rig;
    // The sheet names this file by itself, so the path returned is not needed. Its 60 s set the
    // length of the last track, which has no following index to end it.
    wave(rig.dir, "image.wav", 60);
    // Index times are minutes, seconds and frames. Tracks start at 0, 20 and 45 s, giving lengths
    // of 20, 25 and 15 s. Only track 2 names a performer; the others take the album's.
    const std::string text =
        "TITLE \"Album\"\nPERFORMER \"Band\"\nFILE \"image.wav\" WAVE\n"
        "TRACK 01 AUDIO\nTITLE \"One\"\nINDEX 01 00:00:00\n"
        "TRACK 02 AUDIO\nTITLE \"Two\"\nPERFORMER \"Guest\"\nINDEX 01 00:20:00\n"
        "TRACK 03 AUDIO\nTITLE \"Three\"\nINDEX 01 00:45:00\n";
    // Only the picture's address is checked below, so the file needs no real image in it.
    const std::string cover = rig.dir.write("folder.jpg", std::vector<uint8_t>{0xFF, 0xD8, 0xFF});
    rig.dir.write("album.cue", std::vector<uint8_t>(text.begin(), text.end()));
    // Named in a playlist, the sheet joins as its tracks.
    const std::string m3u = "#EXTM3U\nalbum.cue\n";
    // Written to the same directory as the sheet, because the playlist names the sheet without a
    // path.
    const std::string list =
        rig.dir.write("list.m3u8", std::vector<uint8_t>(m3u.begin(), m3u.end()));
    QVERIFY(rig.window->openFromOutside(QString::fromStdString(list)));
    QAbstractItemModel& rows = *rig.window->controls().playList->model();
    // One playlist line has become three rows, one for each track of the sheet.
    QCOMPARE(rows.rowCount(), 3);
    QCOMPARE(rows.index(0, 0).data().toString(), QStringLiteral("1. One \u2014 Band  0:20"));
    QCOMPARE(rows.index(1, 0).data().toString(), QStringLiteral("2. Two \u2014 Guest  0:25"));
    QCOMPARE(rows.index(2, 0).data().toString(), QStringLiteral("3. Three \u2014 Band  0:15"));
    QTRY_COMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}),
                 QStringLiteral("One"));
    // The track's 20 s and not the 60 s of the file that holds it.
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}),
             QStringLiteral("20000000"));
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:artUrl")}),
             QUrl::fromLocalFile(QString::fromStdString(cover)).toString());

    rig.window->controls().play->click();
    QTRY_VERIFY(rig.board.bulkSubmitted() > 8);
    QTRY_COMPARE(rig.window->controls().boardStatus->text(), QStringLiteral("Playing 1 of 3: One"));
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:album")}),
             QStringLiteral("Album"));
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:artist")}),
             QStringLiteral("Band"));
    QCOMPARE(playerctl({QStringLiteral("next")}), QString());
    // Next has to be heard before the title changes, so the wait is longer than for a plain
    // question.
    QTRY_COMPARE_WITH_TIMEOUT(
        playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}),
        QStringLiteral("Two"), 10000);
    QTRY_COMPARE(rig.window->controls().boardStatus->text(), QStringLiteral("Playing 2 of 3: Two"));
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:artist")}),
             QStringLiteral("Guest"));
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:trackNumber")}),
             QStringLiteral("2"));
    // Track 2 runs from 20 s to 45 s of the file, which makes 25 s.
    QTRY_COMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}),
                 QStringLiteral("25000000"));
    // Shows that the position counts from the track's start: measured from the file's, it would be
    // 20 s or more anywhere in track 2.
    QVERIFY(playerctl({QStringLiteral("position")}).toDouble() < 20.0);
    rig.window->controls().stop->click();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.streaming(), 10000);
    // One stream: Next moved inside it.
    QCOMPARE(rig.requests(), (std::vector<uint8_t>{VR_CONFIG, VR_CONFIG, VR_START, VR_STOP}));
    QVERIFY(rig.messages.empty());
}

// A sheet refused as a whole: its message, and no start request.
void MprisWindowTest::aRefusedSheetSendsNothingToTheBoard() {
    MprisWindow rig;
    // The wave file this sheet names is not written, which is the ground for the refusal.
    const std::string text = "FILE \"gone.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    const std::string cue =
        rig.dir.write("gone.cue", std::vector<uint8_t>(text.begin(), text.end()));
    rig.window->openFromOutside(QString::fromStdString(cue));
    QVERIFY(!rig.window->controls().play->isEnabled());
    // One message for the whole sheet, and it must name the file that is not there.
    QCOMPARE(rig.messages.size(), size_t(1));
    QVERIFY2(rig.messages.front().find("gone.wav") != std::string::npos,
             rig.messages.front().c_str());
    // Qt ignores a click on a disabled button. The click and the short wait give a wrongly started
    // stream the chance to show itself.
    rig.window->controls().play->click();
    QTest::qWait(200);
    // Looks for the start request alone; other requests would not fail this check.
    for (uint8_t r : rig.requests()) {
        QVERIFY(r != VR_START);
    }
}

// A stale or mistyped URI from a client: nothing to play in its place, so
// the music goes on, as MPRIS asks of a player for what it cannot open.
void MprisWindowTest::openUriOfAFileThatIsNotThereLeavesTheStreamPlaying() {
    MprisWindow rig;
    const std::string playing = wave(rig.dir, "playing.wav", 40);
    QVERIFY(rig.window->openFromOutside(QString::fromStdString(playing)));
    QCOMPARE(playerctl({QStringLiteral("play")}), QString());
    QTRY_VERIFY(rig.streaming());
    QTRY_VERIFY(rig.board.bulkSubmitted() > 4);

    // Only the path is made; no file is written there.
    const QString gone =
        QUrl::fromLocalFile(QString::fromStdString(rig.dir.file("gone.wav"))).toString();
    QCOMPARE(playerctl({QStringLiteral("open"), gone}), QString());
    // Counted after the open was answered, so the eight further blocks show audio still flowing
    // once the refusal is done.
    const size_t before = rig.board.bulkSubmitted();
    QTRY_VERIFY(rig.board.bulkSubmitted() > before + 8);
    QVERIFY(rig.streaming());
    QCOMPARE(rig.window->controls().path->text(), QString::fromStdString(playing));
    // A single start and no stop: the stream was never interrupted, not even to be started again.
    QCOMPARE(rig.requests(), (std::vector<uint8_t>{VR_CONFIG, VR_CONFIG, VR_START}));
    rig.window->controls().stop->click();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.streaming(), 10000);
    QVERIFY(rig.messages.empty());
}

void MprisWindowTest::aFlacFileIsShownByItsTitleTag() {
    MprisWindow rig;
    FlacLayout layout;
    layout.sampleRate = kRate;
    // 480,000 frames at 48 kHz are 10 s, seen by the client as 10,000,000 microseconds.
    layout.frames = 10ull * kRate;
    const FlacFile flac =
        encodeFlac(layout, flacTestSamples(layout), {"ARTIST=Someone", "TITLE=Étude Nº 3"});
    // The file's name shares nothing with the tag, so the expected title can have come only from
    // the tag. Its accented letters also test the way through UTF-8.
    const std::string path = rig.dir.write("01 track.flac", flac.bytes);
    QVERIFY(rig.window->openFromOutside(QString::fromStdString(path)));
    QTRY_COMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}),
                 QStringLiteral("Étude Nº 3"));
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}),
             QStringLiteral("10000000"));
    // Still while it plays, its file held by the stream.
    rig.window->controls().play->click();
    QTRY_COMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"));
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}),
             QStringLiteral("Étude Nº 3"));
    rig.window->controls().stop->click();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.streaming(), 10000);
}

void MprisWindowTest::aSmallSeekWhilePausedIsSignalled() {
    MprisWindow rig;
    QVERIFY(rig.window->openFromOutside(QString::fromStdString(wave(rig.dir, "file.wav", 60))));
    rig.window->controls().play->click();
    QTRY_VERIFY(rig.board.bulkSubmitted() > 4);
    QCOMPARE(playerctl({QStringLiteral("pause")}), QString());
    QTRY_COMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));
    QCOMPARE(playerctl({QStringLiteral("position"), QStringLiteral("10")}), QString());
    // The first seek is settled before the monitor starts, so that its signal is not among those
    // recorded.
    QTRY_COMPARE(playerctl({QStringLiteral("position")}), QStringLiteral("10.000000"));
    QProcess monitor;
    QVERIFY(rig.watchBus(monitor));
    // Half a second on, with the time standing still: a client learns of it
    // only from Seeked.
    QCOMPARE(playerctl({QStringLiteral("position"), QStringLiteral("0.5+")}), QString());
    QString seen;
    // 10 s and a half are 10,500,000 microseconds.
    QTRY_VERIFY((seen += QString::fromUtf8(monitor.readAllStandardOutput()),
                 seen.contains(QStringLiteral("Player.Seeked (int64 10500000,)"))));
    monitor.kill();
    monitor.waitForFinished();
    rig.window->controls().stop->click();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.streaming(), 10000);
}

void MprisWindowTest::theSecondFlacOfARunShowsItsTitleAsItStarts() {
    MprisWindow rig;
    FlacLayout first;
    first.sampleRate = kRate;
    first.frames = 3ull * kRate;
    // A copy, so that the two files differ only in length and share the rate and sample format.
    FlacLayout second = first;
    second.frames = 30ull * kRate;
    const std::string a =
        rig.dir.write("1.flac", encodeFlac(first, flacTestSamples(first), {"TITLE=First"}).bytes);
    const std::string b = rig.dir.write(
        "2.flac", encodeFlac(second, flacTestSamples(second), {"TITLE=Second"}).bytes);
    QVERIFY(rig.window->openFromOutside({QString::fromStdString(a), QString::fromStdString(b)}));
    rig.window->controls().play->click();
    QTRY_COMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}),
                 QStringLiteral("First"));
    // The second file's first byte at the board, while the reader holds it.
    const size_t firstBytes = size_t(first.frames) * 6;
    // The first file is 144,000 frames, or 864,000 bytes at the board; one byte more belongs to
    // the second.
    QTRY_VERIFY_WITH_TIMEOUT(rig.board.bytesTaken().size() > firstBytes, 10000);
    // The short limit is the point of the test: the title must follow soon after the file starts,
    // not near its end, almost 4 s later at this pace.
    QTRY_COMPARE_WITH_TIMEOUT(
        playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}),
        QStringLiteral("Second"), 1000);
    rig.window->controls().stop->click();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.streaming(), 10000);
}

void MprisWindowTest::anotherMorvaneOnTheBusGivesAnInstanceName() {
    // A connection of its own, because the service in this process would otherwise share the one
    // that holds the name and would not find it taken.
    QDBusConnection other =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
    // The name is taken before the window exists, so that the service meets the conflict when it
    // registers. The inner block then ends the window before the name is given back.
    QVERIFY(other.registerService(QStringLiteral("org.mpris.MediaPlayer2.morvane")));
    {
        MprisWindow rig;
        // The process id keeps the names of several running players apart.
        const QString instance = QStringLiteral("morvane.instance") +
                                 QString::number(QCoreApplication::applicationPid());
        QCOMPARE(rig.service->busName(), QStringLiteral("org.mpris.MediaPlayer2.") + instance);
        QProcess list;
        // Run directly because the helper always asks for the player named morvane. The list
        // leaves out the common MPRIS prefix, so it is compared with the short name.
        list.start(QStringLiteral("playerctl"), {QStringLiteral("-l")});
        QVERIFY(QTest::qWaitFor([&] { return list.state() == QProcess::NotRunning; }, 10000));
        QVERIFY(QString::fromUtf8(list.readAllStandardOutput())
                    .split(QLatin1Char('\n'))
                    .contains(instance));
    }
    // Given back for the tests that follow, which need the plain name.
    other.unregisterService(QStringLiteral("org.mpris.MediaPlayer2.morvane"));
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
}

void MprisWindowTest::quitClosesTheWindow() {
    MprisWindow rig;
    QVERIFY(rig.window->isVisible());
    QProcess call;
    // playerctl has no command for Quit, so the method is called on the bus directly.
    call.start(QStringLiteral("gdbus"),
               {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                rig.service->busName(), QStringLiteral("--object-path"),
                QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("--method"),
                QStringLiteral("org.mpris.MediaPlayer2.Quit")});
    // Waits with the event loop running, since the window that must answer lives on this thread.
    QVERIFY(QTest::qWaitFor([&] { return call.state() == QProcess::NotRunning; }, 10000));
    QCOMPARE(call.exitCode(), 0);
    // The reply and the closing are separate events, so the window may still be visible for a
    // moment after the call has returned.
    QTRY_VERIFY(!rig.window->isVisible());
}

// The shipped program puts its window on the bus as it starts.
void MprisWindowTest::theProgramIsOnTheBusUntilQuitEndsIt() {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the program start where there is no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QTemporaryDir settings;  // the program's own, not the user's
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(MORVANE_WINDOW_PROGRAM), QStringList());
    QVERIFY(program.waitForStarted());
    // Until the program has registered, the helper fails and returns an empty string, and the
    // check tries again. The time allowed covers the program's start.
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"),
                              10000);
    // Makes sure the plain name is held, as the Quit below is addressed to it.
    QVERIFY(QDBusConnection::sessionBus()
                .interface()
                ->isServiceRegistered(QStringLiteral("org.mpris.MediaPlayer2.morvane"))
                .value());
    QProcess call;
    call.start(QStringLiteral("gdbus"),
               {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                QStringLiteral("org.mpris.MediaPlayer2.morvane"), QStringLiteral("--object-path"),
                QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("--method"),
                QStringLiteral("org.mpris.MediaPlayer2.Quit")});
    // A blocking wait is fine here: the answer comes from another process and not from this
    // thread's event loop.
    QVERIFY(call.waitForFinished(10000));
    QCOMPARE(call.exitCode(), 0);
    // Quit has to end the process itself, and the checks below tell an orderly end from a crash.
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// A message box waits for its OK, not the bus: OpenUri answers at once, and
// Quit ends the program with boxes still up.
void MprisWindowTest::aMessageBoxHoldsUpNeitherTheBusNorQuit() {
    TempDir dir;
    // Both files hold plain text, so each attempt to open one is refused with a message box.
    const std::string notAudio = dir.write("notes.txt", {'h', 'i'});
    const std::string alsoNot = dir.write("more.txt", {'h', 'o'});
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QTemporaryDir settings;  // the program's own, not the user's
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    program.setProcessEnvironment(env);
    // Its refusal's box is up as soon as the window is.
    program.start(QStringLiteral(MORVANE_WINDOW_PROGRAM), {QString::fromStdString(notAudio)});
    QVERIFY(program.waitForStarted());
    // An answer at this point already shows that the first box does not hold up the bus.
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"),
                              10000);
    // True only if the method replied. gdbus gives up after 5 s, before the 10 s allowed for the
    // process, so a held-up reply shows as a failed call.
    const auto call = [](const QStringList& method) {
        QProcess p;
        p.start(
            QStringLiteral("gdbus"),
            QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                        QStringLiteral("--timeout"), QStringLiteral("5"), QStringLiteral("--dest"),
                        QStringLiteral("org.mpris.MediaPlayer2.morvane"),
                        QStringLiteral("--object-path"), QStringLiteral("/org/mpris/MediaPlayer2"),
                        QStringLiteral("--method")} +
                method);
        return p.waitForFinished(10000) && p.exitCode() == 0;
    };
    // Refused as well, while the first refusal's box still waits; the call has to return without
    // anyone pressing OK.
    QVERIFY(call({QStringLiteral("org.mpris.MediaPlayer2.Player.OpenUri"),
                  QUrl::fromLocalFile(QString::fromStdString(alsoNot)).toString()}));
    // Nobody has closed a box by now, so the program has to end with them open.
    QVERIFY(call({QStringLiteral("org.mpris.MediaPlayer2.Quit")}));
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

int main(int argc, char** argv) {
    // Has to come before the application object, which picks its platform plugin as it is made.
    useOffscreenPlatformUnlessSet();
    QApplication app(argc, argv);
    MprisWindowTest test;
    // The result is the number of failed tests, so the process ends with 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "MprisWindowTest.moc"
