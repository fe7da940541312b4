// Where the main window opens: centred on its screen's work area, frame and
// all, with the title bar on the screen whatever the window's size.
//
// The offscreen platform of the other window tests centres every new window
// by itself, which would hide a wrong placement; Qt's minimal platform places
// windows where they are asked to go, as the desktop platforms do. Its screen
// is 240 x 320 pixels; a scale of 1/4 makes that 960 x 1280 of the window's
// pixels, room for the window at its designed size and larger. On Windows the
// test runs on the system's own platform, whose frame the system draws.

#include <QScreen>
#include <QTest>

#include "tests/app/WindowRig.h"

using namespace morvane;
using namespace morvane::test;

class WindowPlacementTest : public QObject {
    Q_OBJECT

  private slots:
    void opensCentredOnItsScreensWorkArea_data();
    void opensCentredOnItsScreensWorkArea();
};

void WindowPlacementTest::opensCentredOnItsScreensWorkArea_data() {
    // The window's size as parts of the work area's; 0 x 0: as designed.
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::newRow("as designed") << 0.0 << 0.0;
    // A frame less than 80 pixels shorter than the work area: placed by Qt's
    // guess at a title bar, it would touch the top.
    QTest::newRow("nearly as tall as the work area") << 0.9 << 0.96;
#ifndef _WIN32
    // Windows keeps a window within the screen by itself.
    QTest::newRow("taller than the work area") << 0.9 << 1.5;
    QTest::newRow("wider than the work area") << 1.5 << 0.5;
#endif
}

void WindowPlacementTest::opensCentredOnItsScreensWorkArea() {
    QFETCH(double, width);
    QFETCH(double, height);
    WindowRig rig;
    const QRect work = rig.window->screen()->availableGeometry();
    if (width > 0) {
        rig.window->resize(int(work.width() * width), int(work.height() * height));
    }
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));

    const QRect frame = rig.window->frameGeometry();
    // The title bar and the left edge are on the screen; the frame is centred
    // where it fits, pixels lost to the scale aside.
    const auto placed = [](int start, int length, int workStart, int workLength) {
        const int expected = workStart + std::max(0, (workLength - length) / 2);
        return std::abs(start - expected) <= 4;
    };
    QVERIFY2(placed(frame.top(), frame.height(), work.top(), work.height()),
             qPrintable(QStringLiteral("top %1, %2 high, in %3 from %4")
                            .arg(frame.top())
                            .arg(frame.height())
                            .arg(work.height())
                            .arg(work.top())));
    QVERIFY2(placed(frame.left(), frame.width(), work.left(), work.width()),
             qPrintable(QStringLiteral("left %1, %2 wide, in %3 from %4")
                            .arg(frame.left())
                            .arg(frame.width())
                            .arg(work.width())
                            .arg(work.left())));
    QVERIFY(frame.top() >= work.top());
    QVERIFY(frame.left() >= work.left());
}

int main(int argc, char** argv) {
#ifndef _WIN32
    qputenv("QT_QPA_PLATFORM", "minimal:enable_fonts");
    qputenv("QT_SCALE_FACTOR", "0.25");
#endif
    QApplication app(argc, argv);
    WindowPlacementTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowPlacementTest.moc"
