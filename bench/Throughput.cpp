/*
 * Compares the rate at which the whole player moves a large file with the slower of two limits: a
 * plain read of the same file and what USB 2.0 bulk can carry. Each pass times the plain read
 * first and then a stream through a new rig, and the medians of the passes make the row. An error
 * message set on the way stops the passes, and the row then returns with a note and no verdict.
 */
#include <algorithm>
#include <cstdio>

#include "bench/BenchFiles.h"
#include "bench/BenchRig.h"
#include "bench/Figures.h"
#include "bench/Platform.h"
#include "stream/StreamTiming.h"

namespace morvane::bench {

namespace {

// USB 2.0 high speed: at most 13 bulk packets of 512 bytes per 125 us
// microframe, the most a bulk endpoint can carry on an otherwise idle bus.
constexpr double kUsbBulkCeilingMBps = 13.0 * 512 * 8000 / 1e6;  // 53.248

// Open File and Play through the whole player into an instant board; the
// stream's rate in MB/s from Play to the worker's last window call, or -1.
double streamOnce(const std::string& path, uint64_t dataBytes, std::string& error) {
    BenchRig rig;
    rig.board.recordBulkBytes(false);
    // The rate is worked out from dataBytes, so the player must have found a data chunk of exactly
    // that size.
    if (!rig.opensForPlay(path) || rig.state().wave.dataSize != dataBytes) {
        error = "Open File did not accept the benchmark's file";
        return -1;
    }
    const int64_t t0 = rig.play();
    if (!rig.waitForStreamEnd(600000)) {
        error = "the stream did not end";
        return -1;
    }
    // The interval ends at the worker's last call, not when the wait above returns, so the delay
    // in noticing the end is not counted. 1 GiB in 2 s gives 536.9 MB/s.
    const int64_t t1 = rig.probe().lastWorkerCallNs();
    return double(dataBytes) / (double(t1 - t0) / 1e9) / 1e6;
}

}  // namespace

Row throughputFigure(const Options& options) {
    Row row;
    row.figure = "throughput";
    const uint64_t bytes = options.smoke ? (8ull << 20) : (1ull << 30);
    const char* size = options.smoke ? "an 8 MiB" : "a 1 GiB";
    const int reps = options.smoke ? 1 : 3;
    row.how = std::string(size) +
              " data chunk at 192k, Open File and Play into an instantly completing "
              "in-process board; median of " +
              std::to_string(reps) + ", each after a raw read";
    row.goal = "at least 0.9 x the smaller anchor";

    const std::string path = options.scratch + "/throughput.wav";
    std::fprintf(stderr, "throughput: writing %s file\n", size);
    if (writeWaveFile(path, 192000, bytes, false).empty()) {
        row.notes.push_back("throughput: could not write " + path);
        return row;
    }
    const uint32_t block = blockSizeFor(0);
    uint64_t got = 0;
    rawSequentialRead(path, block, got);  // both measurements read a hot page cache

    std::vector<double> raw;
    std::vector<double> streamed;
    std::string error;
    for (int i = 0; i < reps && error.empty(); ++i) {
        std::fprintf(stderr, "throughput: pass %d of %d\n", i + 1, reps);
        const double s = rawSequentialRead(path, block, got);
        if (s <= 0) {
            error = "the raw read failed";
            break;
        }
        raw.push_back(double(got) / s / 1e6);
        // A failure returns -1 and sets error, which keeps the value out of the median and ends
        // the loop.
        const double mbps = streamOnce(path, bytes, error);
        if (mbps > 0) {
            streamed.push_back(mbps);
        }
    }
    // Removed before the error is looked at, so that a failed pass leaves no file of up to 1 GiB
    // behind.
    std::remove(path.c_str());
    if (!error.empty()) {
        row.notes.push_back("throughput: " + error);
        return row;
    }

    const double rawMBps = median(raw);
    const double streamMBps = median(streamed);
    // With a raw read of 2000 MB/s the USB ceiling is the smaller, and a stream at 500 MB/s scores
    // 9.4. With a raw read of 40 MB/s the stream would need 36 MB/s to pass.
    const double floor = std::min(rawMBps, kUsbBulkCeilingMBps);
    const double ratio = streamMBps / floor;
    row.anchor = "raw read of the file in " + std::to_string(block) +
                 "-byte blocks: " + fixed(rawMBps, 0) +
                 " MB/s; USB 2.0 bulk ceiling: " + fixed(kUsbBulkCeilingMBps, 3) + " MB/s";
    row.measured =
        fixed(streamMBps, 0) + " MB/s (" + fixed(streamMBps / rawMBps, 2) + " x the raw read)";
    row.ratio = fixed(ratio, 1) + " x " + (rawMBps < kUsbBulkCeilingMBps ? "raw read" : "USB");
    row.verdict = ratio >= 0.9 ? Row::Met : Row::Missed;
    return row;
}

}  // namespace morvane::bench
