// The keyboard's media keys on the window's stream: each key's codes, and
// each key acting on a real stream of the window to the simulated board. On
// Windows the keys are also pressed as a keyboard would, with the focus
// elsewhere.

#include <QTest>

#include "app/DesktopMedia.h"
#include "app/MediaKeys.h"
#include "app/WindowMediaControls.h"
#include "tests/app/WindowRig.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace morvane;
using namespace morvane::test;

namespace {

constexpr uint32_t kBytesPerSecond48k = 48000 * 6;

bool streaming(const WindowRig& rig) {
    return !rig.window->state().workerThread.exited();
}

TransportMode stateOf(const WindowRig& rig) {
    return playback(rig.window->state()).state;
}

// A file of a minute loaded, the board playing at the audio rate.
void loadLongFile(WindowRig& rig) {
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, kBytesPerSecond48k);
    rig.openFileWith(
        writePlayableWave(rig.dir, "long.wav", 48000, 60 * kBytesPerSecond48k / kSmallBlock));
}

}  // namespace

class MediaKeysTest : public QObject {
    Q_OBJECT

  private slots:
    void eachKeyByItsCodes();
    void theKeysActOnTheStream();
#ifdef _WIN32
    void pressedWithTheFocusElsewhere();
#endif
};

void MediaKeysTest::eachKeyByItsCodes() {
    struct Case {
        unsigned virtualKey;
        int appCommand;
        MediaKey key;
    };
    const Case cases[] = {
        {0xB3, 14, MediaKey::PlayPause},
        {0xB2, 13, MediaKey::Stop},
        {0xB0, 11, MediaKey::Next},
        {0xB1, 12, MediaKey::Previous},
    };
    for (const Case& c : cases) {
        QCOMPARE(mediaKeyOfVirtualKey(c.virtualKey), std::optional<MediaKey>(c.key));
        QCOMPARE(mediaKeyOfAppCommand(c.appCommand), std::optional<MediaKey>(c.key));
    }
    // The volume keys and the others are the system's.
    QCOMPARE(mediaKeyOfVirtualKey(0xAF), std::nullopt);  // volume up
    QCOMPARE(mediaKeyOfVirtualKey(' '), std::nullopt);
    QCOMPARE(mediaKeyOfAppCommand(10), std::nullopt);  // volume up
    QCOMPARE(mediaKeyOfAppCommand(46), std::nullopt);  // play, a key of its own
}

void MediaKeysTest::theKeysActOnTheStream() {
    WindowRig rig;
    WindowMediaControls controls(*rig.window);
    std::vector<long long> queueStarts;
    controls.setQueueStart([&](long long index) { queueStarts.push_back(index); });
    loadLongFile(rig);

    pressMediaKey(MediaKey::PlayPause, controls);  // Play, as its button
    QTRY_VERIFY(streaming(rig));
    QCOMPARE(stateOf(rig), TransportMode::Playing);
    pressMediaKey(MediaKey::PlayPause, controls);
    QCOMPARE(stateOf(rig), TransportMode::Paused);
    pressMediaKey(MediaKey::PlayPause, controls);
    QCOMPARE(stateOf(rig), TransportMode::Playing);
    pressMediaKey(MediaKey::Stop, controls);
    QTRY_VERIFY_WITH_TIMEOUT(!streaming(rig), 10000);
    QCOMPARE(rig.requests(VR_START).size(), size_t(1));
    QCOMPARE(rig.requests(VR_STOP).size(), size_t(1));

    // Next past the stream's one file ends it, for the queue to go on.
    pressMediaKey(MediaKey::PlayPause, controls);
    QTRY_VERIFY(streaming(rig));
    pressMediaKey(MediaKey::Next, controls);
    QTRY_VERIFY_WITH_TIMEOUT(!streaming(rig), 10000);
    QTRY_COMPARE(queueStarts, std::vector<long long>{1});
    QVERIFY(rig.messages.empty());
}

#ifdef _WIN32
// As a keyboard sends it: the key goes down and up through the system's input.
void pressKey(WORD virtualKey) {
    INPUT input[2] = {};
    for (INPUT& i : input) {
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = virtualKey;
    }
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
}

void MediaKeysTest::pressedWithTheFocusElsewhere() {
    WindowRig rig;
    attachDesktopMedia(*rig.window);
    rig.window->show();
    loadLongFile(rig);
    // Another window of the program has the keyboard.
    QWidget other;
    other.show();
    other.activateWindow();
    QTest::qWait(200);

    pressKey(VK_MEDIA_PLAY_PAUSE);
    QTRY_VERIFY(streaming(rig));
    pressKey(VK_MEDIA_PLAY_PAUSE);
    QTRY_COMPARE(stateOf(rig), TransportMode::Paused);
    pressKey(VK_MEDIA_STOP);
    QTRY_VERIFY_WITH_TIMEOUT(!streaming(rig), 10000);
}
#endif

int main(int argc, char** argv) {
    useOffscreenPlatformUnlessSet();
    QApplication app(argc, argv);
    MediaKeysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MediaKeysTest.moc"
