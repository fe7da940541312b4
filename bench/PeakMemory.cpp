/*
 * Measures the peak resident memory of programs streaming at 192k, each in a child process so that
 * the bench's own memory stays out of the number. memoryFigure() gathers the peaks into one row
 * and holds each to the same limit. For the instant board the number travels as text:
 * peakOfChild() prints it, and instantBoardPeak() runs this executable with --peak-of and parses
 * it back. A step that fails leaves a note in the row and ends the figure before a verdict is set.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/BenchFiles.h"
#include "bench/BenchRig.h"
#include "bench/Figures.h"
#include "bench/Platform.h"
#ifdef MORVANE_BENCH_USBFS
#include "bench/UsbfsStreams.h"
#endif
#include "stream/StreamTiming.h"

namespace morvane::bench {

int streamToInstantBoard(const std::string& path) {
    BenchRig rig;
    rig.board.recordBulkBytes(false);
    if (!rig.opensForPlay(path)) {
        std::fprintf(stderr, "Open File did not accept %s\n", path.c_str());
        return 1;
    }
    rig.play();
    // The limit is in milliseconds, ten minutes here; running into it gives exit status 1, so
    // instantBoardPeak() reports no peak.
    return rig.waitForStreamEnd(600000) ? 0 : 1;
}

int peakOfChild(const std::vector<std::string>& argv) {
    const test::ChildResult run = runProgram(argv);
    // The peak goes last, after all the child wrote, so a search from the end finds this number
    // even if the child's own text contains "peak ".
    std::printf("%s%speak %lld\n", run.out.c_str(), run.err.c_str(),
                static_cast<long long>(run.peakRssBytes));
    return run.exitStatus == 0 ? 0 : 1;
}

namespace {

// Decimal megabytes, and the test against it is >=, so a peak of exactly 40,000,000 bytes already
// misses.
constexpr int64_t kMemoryGoalBytes = 40'000'000;

// One child's peak resident set: whose, over what, and its short name.
struct Peak {
    std::string how;
    std::string who;
    int64_t bytes = 0;
};

// A front end streaming to an instant board.
bool instantBoardPeak(const Options& options, Peak& peak, Row& row) {
    // 1 GiB is over 26 times the 40 MB goal, so a program that kept the stream in memory could not
    // pass.
    const uint64_t bytes = options.smoke ? (8ull << 20) : (1ull << 30);
    const char* size = options.smoke ? "8 MiB" : "1 GiB";
    const std::string path = options.scratch + "/memory.wav";
    std::fprintf(stderr, "memory: writing a %s file\n", size);
    if (writeWaveFile(path, 192000, bytes, false).empty()) {
        row.notes.push_back("memory: could not write " + path);
        return false;
    }
    std::vector<std::string> argv;
    if (!options.playProgram.empty()) {
        argv = {options.playProgram, path};
        const std::string name = std::filesystem::path(options.playProgram).filename().string();
        peak.who = name;
        peak.how = name + " streaming " + size + " at 192k to an instant board" +
                   (name == "morvane-play-simboard"
                        ? " (morvane-play's own sources with the in-process board for libusb)"
                        : "");
    } else {
        argv = {test::selfExecutable(), "--stream-child", path};
        peak.who = "the core path";
        peak.how = std::string("a child process streaming ") + size +
                   " at 192k through the same core (BenchRig: commands, worker, view on a "
                   "user-interface thread) to an instant board";
    }
    std::fprintf(stderr, "memory: running %s\n", argv[0].c_str());
    // Puts the measuring process in front: {player, path} becomes {self, "--peak-of", player,
    // path}. The program being measured is then argv[2], which the failure note names.
    argv.insert(argv.begin(), {test::selfExecutable(), "--peak-of"});
    const test::ChildResult run = runProgram(argv);
    std::remove(path.c_str());
    // "peak 31457280" parses from at + 5, just past the five characters of "peak ", and atoll
    // stops at the line's end.
    const size_t at = run.out.rfind("peak ");
    if (run.exitStatus != 0 || at == std::string::npos) {
        row.notes.push_back("memory: " + argv[2] + " failed: " + run.out + run.err);
        return false;
    }
    peak.bytes = std::atoll(run.out.c_str() + at + 5);
    return true;
}

#ifdef MORVANE_BENCH_USBFS
// The peak resident set of the shipped morvane-play streaming to the usbfs
// board paced at 192k, long enough that the read-ahead fills.
bool libusbPeak(const Options& options, Peak& peak, Row& row) {
    const double seconds = options.smoke ? 1 : kReadAheadSeconds + 5;
    const std::string file = writeUsbfsFile(options, "memory-usbfs.wav", seconds);
    if (file.empty()) {
        row.notes.push_back("memory: could not write the usbfs stream's file");
        return false;
    }
    std::fprintf(stderr, "memory: morvane-play, %.0f s to the usbfs board\n", seconds);
    // One job gives one answer, copied out because the vector it comes from is gone after this
    // statement.
    const HostAnswer a = runSideBySide({programJob(file)})[0];
    std::remove(file.c_str());
    if (!a.ok) {
        row.notes.push_back("memory: morvane-play on the usbfs board: " + a.output);
        return false;
    }
    peak.who = "morvane-play";
    peak.how = "morvane-play (the shipped libusb build) streaming " + fixed(seconds, 0) +
               " s at 192k to the usbfs board paced at 192k";
    peak.bytes = int64_t(a["peakRssBytes"]);
    return true;
}
#endif

}  // namespace

Row memoryFigure(const Options& options) {
    Row row;
    row.figure = "memory";
    row.anchor = "the read-ahead at 192k: " + megabytes(double(readAhead192k()));
    row.goal = "under 40 MB each";
    std::vector<Peak> peaks(1);
#ifdef MORVANE_BENCH_USBFS
    if (!libusbPeak(options, peaks.back(), row)) {
        return row;
    }
    // Each measurement fills peaks.back(), so the instant board needs a fresh entry or it would
    // overwrite the libusb peak.
    peaks.emplace_back();
#endif
    if (!instantBoardPeak(options, peaks.back(), row)) {
        return row;
    }
    row.verdict = Row::Met;
    for (const Peak& p : peaks) {
        // Read before row.how grows below: its emptiness marks the first peak and decides the
        // separators of both strings.
        const bool first = row.how.empty();
        row.how +=
            (first ? "peak RSS (the kernel's account of that one child, wait4) of " : "; of ") +
            p.how;
        row.measured += (first ? "" : "; ") + p.who + ": " + megabytes(double(p.bytes));
        if (p.bytes >= kMemoryGoalBytes) {
            row.verdict = Row::Missed;
        }
    }
    row.ratio = "-";
    return row;
}

}  // namespace morvane::bench
