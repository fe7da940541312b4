#include "app/ListCheck.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

#include "player/ListOpen.h"
#include "texts/Texts.h"

namespace morvane {

namespace {

// How often the progress box follows the checks.
constexpr int kProgressLookMs = 50;
// A check that ends sooner shows no box at all.
constexpr int kProgressShownAfterMs = 400;

}  // namespace

std::vector<QueuedFile> checkJoiningFiles(QWidget& window, AudioFile& files,
                                          const std::vector<ListPath>& paths,
                                          int32_t selectedRate) {
    if (paths.size() <= kFilesCheckedOnThisThread) {
        return checkListPaths(files, paths, selectedRate);
    }
    const std::unique_ptr<AudioFile> file = files.another();
    std::atomic<size_t> done{0};
    std::atomic<bool> finished{false};
    std::vector<QueuedFile> checked;
    std::thread checker([&] {
        checked = checkListPaths(*file, paths, selectedRate, &done);
        finished.store(true);
    });

    // Window-modal: the window answers its repaints, the board watch and the
    // desktop, but takes no command until the list is there.
    QProgressDialog progress(QString::fromUtf8(kCheckingFilesText), QString(), 0, int(paths.size()),
                             &window);
    progress.setCancelButton(nullptr);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(kProgressShownAfterMs);
    QEventLoop loop;
    QTimer look;
    look.setInterval(kProgressLookMs);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        progress.setValue(int(done.load()));
        if (finished.load()) {
            loop.quit();
        }
    });
    look.start();
    loop.exec();
    checker.join();
    return checked;
}

}  // namespace morvane
