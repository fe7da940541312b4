/*
 * Times Open File on two sparse WAVE files of very different size and compares the medians, to
 * show that the cost does not grow with the data. All the calls run in one function posted to the
 * rig's user-interface thread and are timed there, so the posting is not part of the figure. The
 * board is absent, so a good open ends with exactly one message, that there is no device; this and
 * the data size read are checked after the clock has stopped.
 */
#include <cstdio>

#include "bench/BenchFiles.h"
#include "bench/BenchRig.h"
#include "bench/Figures.h"
#include "bench/Platform.h"
#include "player/Commands.h"

namespace morvane::bench {

Row openFileFigure(const Options& options) {
    Row row;
    row.figure = "Open File";
    const unsigned reps = options.smoke ? 20 : 500;
    // The data chunk's size field has 32 bits: the largest whole number of
    // frames it can declare, against 1 MiB.
    const uint64_t bigBytes = 0xFFFFFFFFull / 6 * 6;
    const uint64_t smallBytes = 1ull << 20;
    row.how =
        "Open File, board absent, on sparse WAVE files with data chunks of 4 GiB - 4 "
        "bytes and of 1 MiB; median of " +
        std::to_string(reps) + " each, interleaved";
    row.anchor = "-";
    row.goal = "O(1) in the file's size";

    const std::string big = options.scratch + "/open-4g.wav";
    const std::string small = options.scratch + "/open-1m.wav";
    // The second file is not tried when the first fails.
    if (writeWaveFile(big, 192000, bigBytes, true).empty() ||
        writeWaveFile(small, 192000, smallBytes, true).empty()) {
        row.notes.push_back("Open File: could not write the sparse files");
        std::remove(big.c_str());
        return row;
    }

    std::fprintf(stderr, "Open File: %u times on each file\n", reps);
    std::vector<double> bigNs;
    std::vector<double> smallNs;
    std::string error;
    {
        // The inner scope ends the rig, and with it the player's hold on the last file, before the
        // files are removed.
        BenchRig rig;
        rig.board.setPresent(false);
        // Capturing by reference works because onUi() returns only when the function has run.
        rig.onUi([&] {
            PlayerState& state = rig.state();
            auto once = [&](const std::string& path, uint64_t expected) {
                // The lists are emptied before the clock starts, so the check below sees the
                // messages of this call alone and the lists don't grow over the run.
                rig.screen.messages.clear();
                rig.screen.timeTexts.clear();
                rig.screen.dialogs.clear();
                // The dialog's answer has to be in place before openFile() asks for it.
                rig.screen.fileAnswers.push_back(path);
                const int64_t t0 = wallNs();
                openFile(state);
                const int64_t t1 = wallNs();
                if (state.wave.dataSize != expected || rig.screen.messages.size() != 1 ||
                    rig.screen.messages[0] != kMsgNoDevice) {
                    // A failure doesn't stop the loop. The last one is kept, and the row is given
                    // up after the run.
                    error = "Open File did not read " + path + " as expected";
                }
                return double(t1 - t0);
            };
            // 500 repetitions get 51 warm-up rounds and 20 get 3. Their times are dropped, but
            // their checks count.
            for (unsigned i = 0; i < reps / 10 + 1; ++i) {  // warm-up
                once(big, bigBytes);
                once(small, smallBytes);
            }
            for (unsigned i = 0; i < reps; ++i) {
                // The order swaps each round, so neither file gains from regularly going second.
                if (i % 2 == 0) {
                    bigNs.push_back(once(big, bigBytes));
                    smallNs.push_back(once(small, smallBytes));
                } else {
                    smallNs.push_back(once(small, smallBytes));
                    bigNs.push_back(once(big, bigBytes));
                }
            }
        });
    }
    std::remove(big.c_str());
    std::remove(small.c_str());
    if (!error.empty()) {
        row.notes.push_back("Open File: " + error);
        return row;
    }
    const double bigUs = median(bigNs) / 1e3;
    const double smallUs = median(smallNs) / 1e3;
    const double ratio = bigUs / smallUs;
    row.measured = "4 GiB: " + fixed(bigUs, 1) + " us, 1 MiB: " + fixed(smallUs, 1) + " us";
    // The sizes are 4,294,967,292 and 1,048,576 bytes, so this prints 4096 x the size.
    row.ratio =
        fixed(ratio, 2) + " for " + fixed(double(bigBytes) / double(smallBytes), 0) + " x the size";
    // Any cost that grew with the size would show several thousand times over.
    row.verdict = ratio < 1.5 ? Row::Met : Row::Missed;
    return row;
}

}  // namespace morvane::bench
