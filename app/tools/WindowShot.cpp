// Takes the picture of the main window for the documentation: the window over
// a simulated board, which the status line names, with a generated WAVE file
// loaded and a third of it played. The file is written to a temporary folder
// and shown under the path a user would have.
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
#include "device/BoardWatch.h"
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

// The local file system, where the path shown stands for the file written.
class ShownPathFile final : public morvane::AudioFile {
  public:
    ShownPathFile(std::string shown, std::string actual)
        : shown_(std::move(shown)), actual_(std::move(actual)) {}

    bool open(const std::string& path, uint32_t& cause) override {
        return file_.open(path == shown_ ? actual_ : path, cause);
    }
    bool isOpen() const override { return file_.isOpen(); }
    int64_t read(void* buffer, size_t n) override { return file_.read(buffer, n); }
    bool seek(uint64_t offset) override { return file_.seek(offset); }
    int64_t size() override { return file_.size(); }
    int64_t currentLength() const override { return file_.currentLength(); }
    uint32_t lastError() const override { return file_.lastError(); }
    void close() override { file_.close(); }

  private:
    std::string shown_;
    std::string actual_;
    morvane::LocalAudioFile file_;
};

// One board on the bus, where a user would plug it.
class OneBoardWatch final : public morvane::BoardWatch {
  public:
    void setListener(Listener listener) override {
        if (listener) {
            listener(morvane::boardStatusText({{{0x04b4, 0x1004}, 1, 7, {1, 4}}}));
        }
    }
    void pause() override {}
    void resume() override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setWindowIcon(morvane::appIcon());

    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("Nocturne in E-flat.wav"));
    if (!dir.isValid() || !writeWave(written, 9)) {
        std::fprintf(stderr, "cannot write the sample file\n");
        return 1;
    }
    const std::string shown = "/home/user/Music/Chopin/Nocturne in E-flat.wav";

    morvane::SimulatedBoard board;
    board.setCompletion(morvane::SimulatedBoard::Completion::Paced, 96000 * 6);
    ShownPathFile file(shown, written.toStdString());
    OneBoardWatch boards;
    morvane::CMorvaneDlg window(board, file);
    window.watchBoards(boards);
    window.view().setFileChooser(
        [&](const morvane::FileDialogOptions&) { return std::optional(shown); });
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
