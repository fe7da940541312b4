// The window's transport controls with a stream running: the Pause button,
// Space, a click on the progress bar and the arrow keys.

#include <QLabel>
#include <QTest>

#include "device/VendorRequests.h"
#include "player/Transport.h"
#include "tests/app/WindowRig.h"
#include "texts/Texts.h"

using namespace morvane;
using namespace morvane::test;

namespace {

constexpr uint32_t kBytesPerSecond48k = 48000 * 6;

// About 85 s of 48k audio: 1000 blocks.
std::string longWave(WindowRig& rig) {
    return writePlayableWave(rig.dir, "long.wav", 48000, 1000);
}

const Playback& shown(WindowRig& rig) {
    return playback(rig.window->state());
}

QPushButton* pauseButton(WindowRig& rig) {
    return rig.control<QPushButton>("pause");
}

QString statusLine(WindowRig& rig) {
    return rig.control<QLabel>("boardStatus")->text();
}

// Plays the open file and waits until a few blocks have gone.
bool playUnderWay(WindowRig& rig) {
    rig.play()->click();
    return QTest::qWaitFor([&] { return rig.progress()->value() >= 4; }, 5000);
}

// The place shown once the worker has made the move asked.
bool settles(WindowRig& rig) {
    return QTest::qWaitFor([&] { return !shown(rig).moving; }, 5000);
}

}  // namespace

class TransportWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void pauseButtonFollowsTheStream();
    void spacePausesOutsideTextFields();
    void aClickOnTheProgressBarSeeksThere();
    void theArrowsSeekTenSeconds();
};

void TransportWindowTest::pauseButtonFollowsTheStream() {
    WindowRig rig;
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, 8 * kBytesPerSecond48k);
    QPushButton* pause = pauseButton(rig);
    QVERIFY(pause != nullptr);
    QVERIFY(!pause->isEnabled());
    QCOMPARE(pause->text(), QString::fromUtf8(kPauseText));

    rig.openFileWith(longWave(rig));
    QVERIFY(!pause->isEnabled());
    QVERIFY(playUnderWay(rig));
    QVERIFY(pause->isEnabled());

    pause->click();
    QCOMPARE(pause->text(), QString::fromUtf8(kResumeText));
    QCOMPARE(statusLine(rig), QString::fromUtf8(kPausedText));
    QCOMPARE(shown(rig).state, TransportMode::Paused);
    // The board goes on getting blocks, and the time shown stands.
    const QString time = rig.time()->text();
    const size_t queued = rig.board.transfersQueued();
    QVERIFY(QTest::qWaitFor([&] { return rig.board.transfersQueued() > queued + 40; }, 5000));
    QCOMPARE(rig.time()->text(), time);
    QVERIFY(rig.stop()->isEnabled());

    pause->click();
    QCOMPARE(pause->text(), QString::fromUtf8(kPauseText));
    QVERIFY(statusLine(rig) != QString::fromUtf8(kPausedText));
    QCOMPARE(shown(rig).state, TransportMode::Playing);
    QVERIFY(QTest::qWaitFor([&] { return rig.time()->text() != time; }, 5000));

    // Stopped while paused: Pause goes with Stop, and reads "Pause" again.
    pause->click();
    rig.stop()->click();
    QVERIFY(!pause->isEnabled());
    QCOMPARE(pause->text(), QString::fromUtf8(kPauseText));
    QVERIFY(statusLine(rig) != QString::fromUtf8(kPausedText));
    QVERIFY(QTest::qWaitFor([&] { return rig.window->state().workerThread.exited(); }, 5000));
    QVERIFY(!pause->isEnabled());
    QCOMPARE(shown(rig).state, TransportMode::Stopped);
    QCOMPARE(rig.requests(VR_START).size(), size_t(1));
    QCOMPARE(rig.requests(VR_STOP).size(), size_t(1));
}

void TransportWindowTest::spacePausesOutsideTextFields() {
    WindowRig rig;
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, 8 * kBytesPerSecond48k);
    QVERIFY(rig.showActive());
    // Without a stream, Space is the focused button's: it opens the file.
    rig.fileAnswers.push_back(longWave(rig));
    rig.openFile()->setFocus();
    QTest::keyClick(rig.openFile(), Qt::Key_Space);
    QVERIFY(rig.play()->isEnabled());
    QVERIFY(playUnderWay(rig));

    QVERIFY(rig.stop()->hasFocus());
    QTest::keyClick(rig.stop(), Qt::Key_Space);
    QCOMPARE(shown(rig).state, TransportMode::Paused);
    QVERIFY2(rig.stop()->isEnabled(), "Space did not press Stop");

    // In a text field Space is typed: the path field's (the coefficient
    // fields are off while a stream runs).
    QVERIFY(!rig.coef(0)->isEnabled());
    rig.path()->setFocus();
    rig.path()->clear();
    QTest::keyClick(rig.path(), Qt::Key_Space);
    QCOMPARE(shown(rig).state, TransportMode::Paused);
    QCOMPARE(rig.path()->text(), QStringLiteral(" "));

    rig.stop()->setFocus();
    QTest::keyClick(rig.stop(), Qt::Key_Space);
    QCOMPARE(shown(rig).state, TransportMode::Playing);
}

void TransportWindowTest::aClickOnTheProgressBarSeeksThere() {
    WindowRig rig;
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, 8 * kBytesPerSecond48k);
    rig.openFileWith(longWave(rig));
    QVERIFY(playUnderWay(rig));
    const uint64_t length = shown(rig).lengthMicros;
    QVERIFY(length > 80000000);

    QProgressBar* bar = rig.progress();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() * 3 / 4, 2));
    const uint64_t asked = shown(rig).positionMicros;
    QVERIFY(asked > length * 7 / 10 && asked < length * 8 / 10);
    QVERIFY(settles(rig));
    // The bar and the time follow the board from there.
    QVERIFY(QTest::qWaitFor([&] { return shown(rig).positionMicros > asked; }, 5000));
    QVERIFY(rig.progress()->value() >= rig.progress()->maximum() * 7 / 10);
    QVERIFY(shown(rig).positionMicros < asked + 10000000);

    // A drag to the left edge goes back to the start.
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, 2));
    QMouseEvent drag(QEvent::MouseMove, QPointF(0, 2), bar->mapToGlobal(QPointF(0, 2)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &drag);
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(0, 2));
    QCOMPARE(shown(rig).positionMicros, uint64_t(0));
    QVERIFY(settles(rig));
    QVERIFY(QTest::qWaitFor([&] { return rig.progress()->value() < 10; }, 5000));
}

void TransportWindowTest::theArrowsSeekTenSeconds() {
    WindowRig rig;
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, kBytesPerSecond48k);
    QVERIFY(rig.showActive());
    rig.openFileWith(longWave(rig));
    QVERIFY(playUnderWay(rig));
    pauseButton(rig)->click();  // the place stands while the keys move it
    QVERIFY(settles(rig));
    const uint64_t at = shown(rig).positionMicros;

    QTest::keyClick(rig.stop(), Qt::Key_Right);
    QTest::keyClick(rig.stop(), Qt::Key_Right);
    QCOMPARE(shown(rig).positionMicros, at + 20000000);
    QVERIFY(settles(rig));
    const uint64_t there = shown(rig).positionMicros;  // the frame it went to, now shown
    QVERIFY(there <= at + 20000000 && there + 1000 >= at + 20000000);
    QTest::keyClick(rig.stop(), Qt::Key_Left);
    // From the place shown, which the worker may have set to its frame meanwhile.
    QVERIFY(shown(rig).positionMicros + 25 >= there - 10000000 &&
            shown(rig).positionMicros <= there - 10000000);
    QVERIFY(settles(rig));
    // The worker's place agrees, to the frame it went to.
    QVERIFY(
        QTest::qWaitFor([&] { return shown(rig).positionMicros + 1000 >= at + 10000000; }, 5000));
    QVERIFY(shown(rig).positionMicros <= at + 10000000);
    const QString time = rig.time()->text();
    QTest::keyClick(rig.stop(), Qt::Key_Left);
    QTest::keyClick(rig.stop(), Qt::Key_Left);
    QTest::keyClick(rig.stop(), Qt::Key_Left);
    QCOMPARE(shown(rig).positionMicros, uint64_t(0));
    QVERIFY(settles(rig));
    QVERIFY(QTest::qWaitFor([&] { return rig.time()->text() != time; }, 5000));
    QCOMPARE(shown(rig).state, TransportMode::Paused);
}

int main(int argc, char** argv) {
    useOffscreenPlatformUnlessSet();
    QApplication app(argc, argv);
    TransportWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TransportWindowTest.moc"
