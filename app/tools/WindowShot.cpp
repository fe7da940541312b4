// Takes the picture of the main window for the documentation: the window over
// a simulated board, with an album of three generated WAVE files in its list,
// the first a third played, which the status line names. The files are
// written to a temporary folder and shown under the paths a user would have.
//
//   xvfb-run -a build/app/morvane_window_shot docs/window.png

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "app/AppIcon.h"
#include "app/MorvaneDlg.h"
#include "base/BoardFrame.h"
#include "device/BoardWatch.h"
#include "doubles/SimulatedBoard.h"
#include "fixtures/WaveFixture.h"
#include "wave/LocalAudioFile.h"

namespace {

// The local file system, where each path shown stands for a file written.
class ShownPathFile final : public morvane::AudioFile {
  public:
    using Paths = std::map<std::string, std::string>;  // shown to written
    explicit ShownPathFile(Paths paths) : paths_(std::move(paths)) {}

    bool open(const std::string& path, uint32_t& cause) override {
        const auto written = paths_.find(path);
        return file_.open(written != paths_.end() ? written->second : path, cause);
    }
    bool isOpen() const override { return file_.isOpen(); }
    int64_t read(void* buffer, size_t n) override { return file_.read(buffer, n); }
    bool seek(uint64_t offset) override { return file_.seek(offset); }
    int64_t size() override { return file_.size(); }
    uint32_t lastError() const override { return file_.lastError(); }
    void close() override { file_.close(); }
    std::unique_ptr<morvane::AudioFile> another() const override {
        return std::make_unique<ShownPathFile>(paths_);
    }

  private:
    Paths paths_;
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

    // An album of nine-second tracks of 24-bit stereo PCM at 96 kHz.
    const morvane::test::TempDir dir;
    morvane::test::WaveLayout layout;
    layout.sampleRate = 96000;
    layout.dataBytes = uint64_t(96000) * morvane::kBytesPerFrame * 9;
    const std::vector<uint8_t> wave = morvane::test::waveBytes(layout);
    const std::string folder = "/home/user/Music/Chopin - Nocturnes/";
    ShownPathFile::Paths paths;
    std::vector<std::string> shown;
    for (const char* name : {"01 - Nocturne in B-flat minor.wav", "02 - Nocturne in E-flat.wav",
                             "03 - Nocturne in B major.wav"}) {
        const std::string written = dir.write(name, wave);
        std::error_code ec;
        if (std::filesystem::file_size(std::filesystem::u8path(written), ec) != wave.size()) {
            std::fprintf(stderr, "cannot write the sample files\n");
            return 1;
        }
        shown.push_back(folder + name);
        paths[shown.back()] = written;
    }

    morvane::SimulatedBoard board;
    board.setCompletion(morvane::SimulatedBoard::Completion::Paced,
                        96000 * morvane::kBytesPerFrame);
    ShownPathFile file(paths);
    OneBoardWatch boards;
    morvane::CMorvaneDlg window(board, file);
    window.watchBoards(boards);
    window.view().setFilesChooser([&](const morvane::FileDialogOptions&) { return shown; });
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
