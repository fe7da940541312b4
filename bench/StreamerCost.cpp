// The player's CPU per block against the bare streamer's, on the usbfs board.

#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/Figures.h"
#include "bench/UsbfsStreams.h"
#include "stream/StreamTiming.h"

namespace morvane::bench {

namespace {

// Works out the player's CPU time per block as a multiple of the bare streamer's, and fills one
// report row with it. Four files are written first, a long and a short one for each streamer, and
// every pair streams them in two runs, long then short. The host processes' answers are turned
// into per-block costs by subtracting the short run from the long one. The ratios of the pairs
// then give a median that is held against the goal. A further pair under strace adds system call
// counts to the text but takes no part in the ratio.
constexpr int kPairs = 5;
constexpr double kGoal = 1.15;

// One streamer's stream of each length, and what a block of the longer costs
// beyond the shorter: start-up, libusb's and the program's, cancels.
struct Cost {
    bool ok = false;
    double cpuNsPerBlock = 0;
    double futexPerBlock = 0;
    double fstatPerBlock = 0;
    double ioctlsPerBlock = 0;  // at the board, each one of umockdev's conversations
    size_t underruns = 0;
};

// Both runs must have succeeded and the longer must have sent more blocks; otherwise the result
// keeps ok false and its zeros, and nothing is divided by zero or by a negative count.
Cost costOf(const HostAnswer& longer, const HostAnswer& shorter) {
    Cost c;
    const double blocks = longer["blocks"] - shorter["blocks"];
    c.ok = longer.ok && shorter.ok && blocks > 0;
    if (!c.ok) {
        return c;
    }
    // With 200 and 25 blocks, 30 ms and 12.5 ms of CPU time leave 17.5 ms over 175 blocks, or
    // 100000 ns a block.
    c.cpuNsPerBlock = (longer["cpuNs"] - shorter["cpuNs"]) / blocks;
    c.futexPerBlock = (longer["futex"] - shorter["futex"]) / blocks;
    c.fstatPerBlock = (longer["fstat"] - shorter["fstat"]) / blocks;
    c.ioctlsPerBlock = (longer["ioctls"] - shorter["ioctls"]) / blocks;
    // Added, not subtracted: a gap in either run counts, whichever length it fell in.
    c.underruns = size_t(longer["underruns"] + shorter["underruns"]);
    return c;
}

struct Files {
    std::string playerLong, playerShort, bareLong, bareShort;
    bool ok() const {
        return !playerLong.empty() && !playerShort.empty() && !bareLong.empty() &&
               !bareShort.empty();
    }
};

// A pair of streams side by side, the player's and the bare streamer's, of
// each length: the player's cost, then the bare streamer's. `playerFirst`
// alternates which host starts first.
std::pair<Cost, Cost> pairOf(const Files& f, bool playerFirst, const std::string& traceDir) {
    // Each of the four streams gets a name of its own, since two run at once and would otherwise
    // write their summaries to one file. An empty traceDir gives empty names, as the timed pairs
    // use.
    const auto trace = [&](const char* name) {
        return traceDir.empty() ? std::string() : traceDir + "/" + name;
    };
    std::vector<HostJob> longer = {costJob("player", f.playerLong, trace("player-long")),
                                   costJob("bare", f.bareLong, trace("bare-long"))};
    std::vector<HostJob> shorter = {costJob("player", f.playerShort, trace("player-short")),
                                    costJob("bare", f.bareShort, trace("bare-short"))};
    if (!playerFirst) {
        std::swap(longer[0], longer[1]);
        std::swap(shorter[0], shorter[1]);
    }
    std::vector<HostAnswer> l = runSideBySide(longer);
    std::vector<HostAnswer> s = runSideBySide(shorter);
    // Undoes the swap made before the runs, so that index 0 is the player's again whichever
    // started first. This relies on the answers coming back in the order of the jobs.
    if (!playerFirst) {
        std::swap(l[0], l[1]);
        std::swap(s[0], s[1]);
    }
    return {costOf(l[0], s[0]), costOf(l[1], s[1])};
}

}  // namespace

Row streamerCostFigure(const Options& options) {
    const double blockSeconds = usbfsBlockTime().count();
    const int longBlocks = options.smoke ? 24 : 200;
    const int shortBlocks = options.smoke ? 17 : 25;
    Row row;
    row.figure = "CPU per block against a bare streamer, 192k";
    row.how =
        "the shipped morvane-play, and a bare streamer (one thread, libusb alone, 16 "
        "transfers, a read of the file per block once libusb hands back its completion), each in a "
        "child "
        "process streaming " +
        std::to_string(longBlocks) + " and " + std::to_string(shortBlocks) +
        " blocks to the usbfs board paced at 192k; the child's CPU time (user and "
        "system); per block from the difference of the two lengths, so start-up "
        "cancels; " +
        std::to_string(kPairs) +
        " pairs, each pair's streams side by side, which starts first alternating; "
        "median of the pairs' ratios";
    row.goal = "at most " + fixed(kGoal, 2) + " x the bare streamer";

    // The half block taken off leaves the last block partly filled, so a small rounding of the
    // file's length cannot add or drop a block: 25 blocks are asked for as 24.5 blocks of time.
    const auto seconds = [&](int blocks) { return (blocks - 0.5) * blockSeconds; };
    Files f;
    f.playerLong = writeUsbfsFile(options, "cost-player-long.wav", seconds(longBlocks));
    f.playerShort = writeUsbfsFile(options, "cost-player-short.wav", seconds(shortBlocks));
    f.bareLong = writeUsbfsFile(options, "cost-bare-long.wav", seconds(longBlocks));
    f.bareShort = writeUsbfsFile(options, "cost-bare-short.wav", seconds(shortBlocks));
    if (!f.ok()) {
        row.notes.push_back(row.figure + ": could not write the files");
        return row;
    }
    std::fprintf(stderr, "CPU against a bare streamer: %d pairs of %d and %d blocks\n", kPairs,
                 longBlocks, shortBlocks);
    std::vector<double> ratios, player, bare, playerIoctls, bareIoctls;
    size_t underruns = 0;
    for (int i = 0; i < kPairs; ++i) {
        const auto [p, b] = pairOf(f, i % 2 == 0, "");
        // A failed pair adds to none of the vectors, so they stay in step: one index is the same
        // pair in all of them.
        if (!p.ok || !b.ok) {
            row.notes.push_back(row.figure + ": pair " + std::to_string(i + 1) +
                                " did not stream as it should");
            continue;
        }
        // (A smoke run's few blocks can leave the difference in the noise.)
        ratios.push_back(b.cpuNsPerBlock > 0 ? p.cpuNsPerBlock / b.cpuNsPerBlock : 0);
        player.push_back(p.cpuNsPerBlock);
        bare.push_back(b.cpuNsPerBlock);
        playerIoctls.push_back(p.ioctlsPerBlock);
        bareIoctls.push_back(b.ioctlsPerBlock);
        underruns += p.underruns + b.underruns;
    }

    // System calls per block, once, under strace (which slows both alike).
    std::string calls;
    if (!options.smoke && access("/usr/bin/strace", X_OK) == 0) {
        const auto [p, b] = pairOf(f, true, options.scratch);
        if (p.ok && b.ok) {
            calls = "; per block under strace: futex " + fixed(p.futexPerBlock, 2) + " vs " +
                    fixed(b.futexPerBlock, 2) + ", fstat " + fixed(p.fstatPerBlock, 2) + " vs " +
                    fixed(b.fstatPerBlock, 2);
        }
    }
    // Removed only after the traced pair, which streams the same files again, and before the early
    // return below, so a failed pair does not leave them behind.
    for (const std::string& path : {f.playerLong, f.playerShort, f.bareLong, f.bareShort}) {
        std::remove(path.c_str());
    }
    // One failed pair is enough to leave the row without a measurement or verdict, only its notes.
    if (ratios.size() < size_t(kPairs)) {
        return row;
    }
    std::string each;
    for (const double r : ratios) {
        each += (each.empty() ? "" : ", ") + fixed(r, 2);
    }
    const double ratio = median(ratios);
    row.anchor = "the bare streamer: " + fixed(median(bare) / 1e3, 1) + " us per block";
    std::vector<double> extra;
    for (size_t i = 0; i < player.size(); ++i) {
        // Subtracted within a pair, whose two streams shared the machine's load at that moment;
        // the median of these can differ from the difference of the two medians printed beside it.
        extra.push_back(player[i] - bare[i]);
    }
    row.measured = "morvane-play: " + fixed(median(player) / 1e3, 1) + " us per block, " +
                   fixed(median(extra) / 1e3, 1) +
                   " us more than the bare streamer (pairs: " + each + "); ioctls at the board " +
                   fixed(median(playerIoctls), 2) + " vs " + fixed(median(bareIoctls), 2) + calls;
    row.ratio = fixed(ratio, 2);
    // The unrounded ratio is compared, so 1.153 misses the goal although the row shows 1.15.
    row.verdict = ratio <= kGoal ? Row::Met : Row::Missed;
    // Gaps add a note but leave the verdict as it is; the count covers both streamers and both
    // lengths of the timed pairs, not the traced one.
    if (underruns > 0) {
        row.notes.push_back(row.figure + ": the boards ran dry " + std::to_string(underruns) +
                            " times");
    }
    return row;
}

}  // namespace morvane::bench
