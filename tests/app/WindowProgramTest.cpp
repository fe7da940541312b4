// The shipped window program in a child process, on a private session bus,
// against the board umockdev emulates: the child inherits the emulation of
// this process, so its ioctls reach the board made here. Play is pressed
// through the desktop's media controls, as a user's media key would.

#include <signal.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "device/VendorRequests.h"
#include "doubles/UsbfsBoard.h"
#include "tests/app/WindowRig.h"

using namespace morvane;
using namespace morvane::test;

Q_DECLARE_METATYPE(std::string)

namespace {

constexpr uint32_t kRate = 48000;

// A call of the window's MPRIS interface; true when it was answered.
bool callPlayer(const QString& method) {
    QProcess p;
    p.start(QStringLiteral("gdbus"),
            {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--timeout"),
             QStringLiteral("5"), QStringLiteral("--dest"),
             QStringLiteral("org.mpris.MediaPlayer2.morvane"), QStringLiteral("--object-path"),
             QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("--method"),
             QStringLiteral("org.mpris.MediaPlayer2.Player.") + method});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The window program started on `args`, with settings of its own and no display.
struct WindowProgram {
    explicit WindowProgram(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(MORVANE_WINDOW_PROGRAM), args);
    }
    ~WindowProgram() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Play, pressed once the window is on the bus.
    bool play() {
        return QTest::qWaitFor([] { return callPlayer(QStringLiteral("Play")); }, 10000);
    }

    QTemporaryDir config;
    QProcess process;
};

}  // namespace

class WindowProgramTest : public QObject {
    Q_OBJECT

  private slots:
    void aSignalToEndClosesTheWindowWithTheBoardStopped_data();
    void aSignalToEndClosesTheWindowWithTheBoardStopped();
};

void WindowProgramTest::aSignalToEndClosesTheWindowWithTheBoardStopped_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM, as at a logout or from kill") << int(SIGTERM);
    QTest::newRow("SIGHUP, the terminal gone") << int(SIGHUP);
    QTest::newRow("SIGINT, Ctrl-C in the terminal") << int(SIGINT);
}

void WindowProgramTest::aSignalToEndClosesTheWindowWithTheBoardStopped() {
    QFETCH(int, signal);
    UsbfsBoard board;
    board.setCompletion(UsbfsBoard::Completion::Paced, 4 * kRate);
    TempDir dir;
    const std::string path = writePlayableWave(dir, "long.wav", kRate, 200);
    WindowProgram program({QString::fromStdString(path)});
    QVERIFY(program.process.waitForStarted());
    QVERIFY(program.play());
    QVERIFY(board.waitForBulkSubmitted(20, 10000));

    QCOMPARE(::kill(pid_t(program.process.processId()), signal), 0);
    QVERIFY(program.process.waitForFinished(10000));
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);

    // The board was started, then stopped after its last transfer, and its
    // interface given back.
    std::vector<uint8_t> requests;
    for (const UsbfsBoard::Event& e : board.controlRequests()) {
        requests.push_back(e.setup.bRequest);
    }
    QCOMPARE(requests, (std::vector<uint8_t>{VR_CONFIG, VR_CONFIG, VR_START, VR_STOP}));
    QCOMPARE(board.bulkPending(), size_t(0));
    QVERIFY(!board.interfaceClaimed());
    QVERIFY(board.bulkSubmitted() < 200);  // it ended early
}

int main(int argc, char** argv) {
    useOffscreenPlatformUnlessSet();
    QApplication app(argc, argv);
    WindowProgramTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowProgramTest.moc"
