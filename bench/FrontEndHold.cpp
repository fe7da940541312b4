// The longest hold of the front end's thread (the window's or the
// terminal's) that the board does not hear, at 192k.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/Figures.h"
#include "bench/UsbfsStreams.h"
#include "stream/StreamTiming.h"

namespace morvane::bench {

// Plays one paced 192k stream per hold length, all at once, and finds the longest hold that passes
// without a gap. The files and jobs are built first, in the same order as the holds, so an
// answer's index also picks its hold. The verdict stays NotMeasured if a file cannot be written or
// a stream fails; otherwise it is Met only when no hold left a gap.
Row frontEndHoldFigure(const Options& options) {
    Row row;
    row.figure = "longest hold of the front end's thread with no gap, 192k";
    row.goal = "unbounded while data remains: no gap at 1, 5 and 30 s";
    const double ringSeconds = kRingDepth * usbfsBlockTime().count();
    row.anchor = "the ring at 192k: " + fixed(ringSeconds, 2) + " s";
    // Holds side by side, each on a file of its own (a stream holds its
    // file) that runs on 4 s past the hold.
    const std::vector<double> holds =
        options.smoke ? std::vector<double>{0.2, 1} : std::vector<double>{1, 5, 30};
    row.how =
        "board paced at 192k, real libusb layer; once the stream is under way the "
        "user-interface thread serves nothing for H s, then serves to the end; H = ";
    std::vector<std::string> files;
    std::vector<HostJob> jobs;
    for (const double held : holds) {
        row.how += fixed(held, 1) + (held == holds.back() ? " s, side by side" : ", ");
        files.push_back(
            writeUsbfsFile(options, "hold-" + std::to_string(files.size()) + ".wav", held + 4));
        jobs.push_back(holdJob(files.back(), std::chrono::milliseconds(long(held * 1000))));
    }
    auto removeFiles = [&] {
        for (const std::string& f : files) {
            std::remove(f.c_str());
        }
    };
    // An empty name marks a file that could not be written. The check waits until the loop has
    // ended, so the jobs built on such names are dropped before any stream starts.
    for (const std::string& f : files) {
        if (f.empty()) {
            removeFiles();
            row.notes.push_back(row.figure + ": could not write the files");
            return row;
        }
    }
    std::fprintf(stderr, "front-end hold: %zu streams side by side\n", holds.size());
    const std::vector<HostAnswer> answers = runSideBySide(jobs);
    // Removed before the answers are read, so the early return below leaves no files behind.
    removeFiles();
    bool clean = true;
    double longest = 0;
    for (size_t i = 0; i < answers.size(); ++i) {
        const HostAnswer& a = answers[i];
        if (!a.ok) {
            row.notes.push_back(row.figure + ": a stream failed: " + a.output);
            return row;
        }
        row.measured += (i > 0 ? "; " : "") + fixed(holds[i], 1) + " s: " + gapsHeard(a);
        // A hold counts only if the board heard no gap and none was reported.
        if (a["underruns"] == 0 && a["reported"] == 0) {
            longest = std::max(longest, holds[i]);
        } else {
            clean = false;
        }
    }
    // With 1 s and 5 s clean but a gap at 30 s, this is 5 s over the ring's length, and the row is
    // Missed.
    row.ratio = fixed(longest / ringSeconds, 1);
    row.verdict = clean ? Row::Met : Row::Missed;
    return row;
}

}  // namespace morvane::bench
