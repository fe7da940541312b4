#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "bench/BenchFiles.h"
#include "bench/BenchRig.h"
#include "bench/Figures.h"
#include "stream/StreamTiming.h"

namespace morvane::bench {

namespace {

constexpr uint32_t kRate = 192000;

// One stream at 192k whose window, on one call in `everyN`, keeps the worker
// waiting for `stallMs`. Returns how often the board ran dry, or -1 when the
// stream did not end.
long stalledStream(const std::string& path, unsigned stallMs, unsigned everyN, unsigned audioMs) {
    unsigned calls = 0;
    BenchRig rig;
    rig.board.recordBulkBytes(false);
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, uint32_t(bytesPerSecond(kRate)));
    rig.openFile(path);
    rig.onUi([&] {
        rig.screen.onCall = [&calls, stallMs, everyN](const char*) {
            if (++calls % everyN == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
            }
        };
    });
    rig.play();
    if (!rig.waitForStreamEnd(audioMs + 20 * stallMs + 30000)) {
        return -1;
    }
    return long(rig.board.underruns());
}

}  // namespace

Row stallMarginFigure(const Options& options) {
    Row row;
    row.figure = "stall margin";
    // The view receives two calls per block (the progress bar and the
    // controls, in the worker's one window call). One stall in every N calls
    // leaves the ring time to fill up again between stalls, and the stream
    // meets a few of them.
    const unsigned everyN = options.smoke ? 30 : 40;
    // Stalls come while refills remain: the last kRingDepth blocks are already
    // queued when the data runs out.
    const unsigned audioMs = options.smoke ? 1500 : 2500;
    const unsigned resolutionMs = options.smoke ? 256 : 2;
    row.how = "board paced at 192k; the view blocks one call in " + std::to_string(everyN) +
              " for S ms in a " + fixed(audioMs / 1000.0, 1) +
              " s stream; bisected the largest S with no underrun, to " +
              std::to_string(resolutionMs) + " ms";
    const double blockMs = 1000.0 * blockSizeFor(0) / double(bytesPerSecond(kRate));
    const double ringMs = kRingDepth * blockMs;
    row.anchor = "the ring at 192k: " + std::to_string(kRingDepth) + " x " + fixed(blockMs, 2) +
                 " ms = " + fixed(ringMs, 1) + " ms";
    row.goal = "at least 0.9";

    const std::string path = options.scratch + "/stall.wav";
    const uint64_t dataBytes = bytesPerSecond(kRate) * audioMs / 1000;
    if (writeWaveFile(path, kRate, dataBytes, false).empty()) {
        row.notes.push_back("stall margin: could not write " + path);
        return row;
    }

    unsigned good = 0;                                 // no underrun (S = 0 is the plain stream)
    unsigned bad = unsigned(std::ceil(ringMs * 1.5));  // beyond the ring: must run dry
    bool failed = false;
    auto dry = [&](unsigned stallMs) {
        const long underruns = stalledStream(path, stallMs, everyN, audioMs);
        std::fprintf(stderr, "stall margin: S = %u ms: %s\n", stallMs,
                     underruns < 0    ? "did not end"
                     : underruns == 0 ? "no underrun"
                                      : "underrun");
        failed = failed || underruns < 0;
        return underruns != 0;
    };
    if (!dry(bad)) {
        row.notes.push_back("stall margin: even " + std::to_string(bad) +
                            " ms left the board fed; the figure is at least that");
        good = bad;
    } else {
        while (!failed && bad - good > resolutionMs) {
            const unsigned mid = good + (bad - good) / 2;
            (dry(mid) ? bad : good) = mid;
        }
    }
    std::remove(path.c_str());
    if (failed) {
        row.notes.push_back("stall margin: a stream did not end");
        return row;
    }
    const double ratio = good / ringMs;
    row.measured = "S = " + std::to_string(good) + " ms";
    row.ratio = fixed(ratio, 3);
    row.verdict = ratio >= 0.9 ? Row::Met : Row::Missed;
    return row;
}

}  // namespace morvane::bench
