// Takes the picture of the main window for the documentation: the window over
// a simulated board, a generated WAVE file loaded and a third of it played.
//
//   xvfb-run -a build/app/morvane_window_shot docs/window.png

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "app/AppIcon.h"
#include "app/MorvaneDlg.h"
#include "doubles/SimulatedBoard.h"
#include "wave/LocalAudioFile.h"

namespace {

void put(QByteArray& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.append(char((value >> (8 * i)) & 0xFF));
    }
}

// 24-bit stereo PCM at 96 kHz, `seconds` long, a quiet ramp.
bool writeWave(const QString& path, uint32_t seconds) {
    const uint32_t rate = 96000;
    const uint32_t dataBytes = rate * 6 * seconds;
    QByteArray out;
    out += "RIFF";
    put(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, 2, 2);
    put(out, rate, 4);
    put(out, rate * 6, 4);
    put(out, 6, 2);
    put(out, 24, 2);
    out += "data";
    put(out, dataBytes, 4);
    QByteArray data(int(dataBytes), '\0');
    for (uint32_t i = 0; i < dataBytes; ++i) {
        data[int(i)] = char(i / 6 % 64);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out + data) == out.size() + data.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setWindowIcon(morvane::appIcon());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Nocturne in E-flat.wav"));
    if (!dir.isValid() || !writeWave(path, 9)) {
        std::fprintf(stderr, "cannot write the sample file\n");
        return 1;
    }

    morvane::SimulatedBoard board;
    board.setCompletion(morvane::SimulatedBoard::Completion::Paced, 96000 * 6);
    morvane::LocalAudioFile file;
    morvane::CMorvaneDlg window(board, file);
    window.view().setFileChooser(
        [&](const morvane::FileDialogOptions&) { return std::optional(path.toStdString()); });
    window.show();

    window.findChild<QPushButton*>(QStringLiteral("1000"))->click();
    window.findChild<QPushButton*>(QStringLiteral("1001"))->click();
    auto* progress = window.findChild<QProgressBar*>(QStringLiteral("1011"));
    QElapsedTimer clock;
    clock.start();
    while (progress->value() < progress->maximum() / 3 && clock.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    QApplication::processEvents();

    const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]));
    window.close();
    if (!saved) {
        std::fprintf(stderr, "cannot save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
