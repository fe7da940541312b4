#include <cstdio>
#include <filesystem>

#include "bench/BenchFiles.h"
#include "bench/BenchRig.h"
#include "bench/Figures.h"
#include "bench/Platform.h"

namespace morvane::bench {

int streamToInstantBoard(const std::string& path) {
    BenchRig rig;
    rig.board.recordBulkBytes(false);
    rig.openFile(path);
    bool playable = false;
    rig.onUi([&] { playable = rig.screen.enabled[Button::Play] && rig.screen.messages.empty(); });
    if (!playable) {
        std::fprintf(stderr, "Open File did not accept %s\n", path.c_str());
        return 1;
    }
    rig.play();
    return rig.waitForStreamEnd(600000) ? 0 : 1;
}

Row memoryFigure(const Options& options) {
    Row row;
    row.figure = "memory";
    row.anchor = "-";
    row.goal = "at most 30 MB";
    const uint64_t bytes = options.smoke ? (8ull << 20) : (1ull << 30);
    const char* size = options.smoke ? "8 MiB" : "1 GiB";

    const std::string path = options.scratch + "/memory.wav";
    std::fprintf(stderr, "memory: writing a %s file\n", size);
    if (writeWaveFile(path, 192000, bytes, false).empty()) {
        row.notes.push_back("memory: could not write " + path);
        return row;
    }

    std::vector<std::string> argv;
    const bool frontEnd = !options.playProgram.empty();
    if (frontEnd) {
        argv = {options.playProgram, path};
        const std::string name = std::filesystem::path(options.playProgram).filename().string();
        row.how = "peak RSS of " + name + " streaming " + size + " to an instant board" +
                  (name == "morvane-play-simboard"
                       ? " (morvane-play's own sources with the in-process board for libusb)"
                       : "");
    } else {
        argv = {ownExecutable(), "--stream-child", path};
        row.how = std::string("peak RSS of a child process streaming ") + size +
                  " through the same core (BenchRig: commands, worker, view on a "
                  "user-interface thread) to an instant board";
    }
    std::fprintf(stderr, "memory: running %s\n", argv[0].c_str());
    const ChildRun run = runChild(argv);
    std::remove(path.c_str());
    if (!run.started || run.exitStatus != 0) {
        row.notes.push_back("memory: " + argv[0] + " failed (status " +
                            std::to_string(run.exitStatus) + "): " + run.output);
        return row;
    }
    row.measured = megabytes(double(run.peakRssBytes)) + " in " + fixed(run.wallSeconds, 1) + " s";
    row.ratio = "-";
    row.verdict = run.peakRssBytes <= 30'000'000 ? Row::Met : Row::Missed;
    return row;
}

}  // namespace morvane::bench
