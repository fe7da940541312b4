// The gaps the player tells against those the board heard, with the file read
// slower than, about as fast as, and just faster than the board plays it.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/Figures.h"
#include "bench/UsbfsStreams.h"

namespace morvane::bench {

namespace {

struct ThrottledCase {
    uint32_t hz;
    uint64_t bytesPerSecond;
    const char* reads;  // as the row names it
};

// 192k takes 1.152 MB/s, 44.1k 264.6 kB/s.
constexpr ThrottledCase kCases[] = {
    {44100, 240000, "240 kB/s"},
    {192000, 1100000, "1.1 MB/s"},
    {192000, 800000, "0.8 MB/s"},
    {192000, 1150000, "1.15 MB/s"},
    {192000, 1160000, "1.16 MB/s, faster than the rate"},
};

// 192000 / 1000 is exact, but 44100 / 1000 would drop its fraction and read 44k.
std::string rateName(uint32_t hz) {
    return hz == 44100 ? "44.1k" : std::to_string(hz / 1000) + "k";
}

// Three gaps of 0.5 s in total, at two decimals, read "3, 0.50 s"; with no gaps the seconds are
// left out.
std::string times(double count, double seconds, int decimals) {
    if (count == 0) {
        return "none";
    }
    return fixed(count, 0) + ", " + fixed(seconds, decimals) + " s";
}

}  // namespace

std::vector<Row> throttledGapFigures(const Options& options) {
    const double seconds = options.smoke ? 1.5 : 20;
    std::vector<HostJob> jobs;
    std::vector<std::string> files;
    for (const ThrottledCase& c : kCases) {
        // The count is read before the push, so the names run from throttled0.wav to
        // throttled4.wav. At 192k, 20 s are 23.04 MB: 28.8 s of reading at 0.8 MB/s, but 19.9 s at
        // 1.16 MB/s, which keeps up.
        const std::string file = writeUsbfsFile(
            options, "throttled" + std::to_string(files.size()) + ".wav", seconds, c.hz);
        files.push_back(file);
        jobs.push_back(throttledJob(file, c.hz, c.bytesPerSecond));
    }
    std::fprintf(stderr, "gaps: %zu streams of %.0f s, their reads throttled\n", jobs.size(),
                 seconds);
    // The streams run together, and their files are removed once the answers are in.
    const std::vector<HostAnswer> answers = runSideBySide(jobs);
    for (const std::string& file : files) {
        std::remove(file.c_str());
    }

    std::vector<Row> rows;
    // The jobs were made in the order of kCases, so an answer's index finds its case; reordering
    // one without the other would mislabel the rows.
    for (size_t i = 0; i < answers.size(); ++i) {
        const ThrottledCase& c = kCases[i];
        const HostAnswer& a = answers[i];
        Row row;
        row.figure = "gaps told, " + rateName(c.hz) + " read at " + c.reads;
        row.how = "a " + fixed(seconds, 0) + " s stream to the usbfs board paced at " +
                  rateName(c.hz) +
                  ", which takes each transfer a block before it plays it; "
                  "the file layer reads at most " +
                  c.reads;
        row.goal =
            "told within 10 % of the board's total (0.05 s for the tenths); none where "
            "the board had none";
        // A failed stream keeps its row, with its output as a note and no verdict, and the other
        // cases still report.
        if (!a.ok) {
            row.notes.push_back(row.figure + ": the stream failed: " + a.output);
            rows.push_back(row);
            continue;
        }
        const double heard = a["silence"];
        const double told = a["reportedSeconds"];
        row.anchor = "the board's gaps and total: " + times(a["underruns"], heard, 2) +
                     (a["underruns"] > 0 ? " (longest " + fixed(a["longest"], 3) + " s)" : "");
        row.measured = "told " + times(a["reported"], told, 1);
        row.ratio = heard > 0 ? fixed(told / heard, 2) : "-";
        // With 8 s of silence heard, the total told may be off by 0.85 s. With 0.03 s the
        // allowance is 0.053 s, which would pass a player that told nothing, hence the separate
        // test that a gap was reported.
        const bool met = a["underruns"] == 0
                             ? a["reported"] == 0
                             : a["reported"] > 0 && std::fabs(told - heard) <= heard * 0.1 + 0.05;
        row.verdict = met ? Row::Met : Row::Missed;
        rows.push_back(row);
    }
    return rows;
}

}  // namespace morvane::bench
