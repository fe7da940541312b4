// How soon the board hears Play and Stop.

#include <cstdio>
#include <string>

#include "bench/Figures.h"
#include "bench/UsbfsStreams.h"

namespace morvane::bench {

// Both rows are filled from the answer of one child job, so a failure leaves both unmeasured. The
// early returns put their note on the Play row alone, and the Stop row goes out with its texts and
// the default verdict.
std::vector<Row> commandLatencyFigures(const Options& options) {
    const int rounds = options.smoke ? 2 : 10;
    const double blockMs = usbfsBlockTime().count() * 1000;
    Row play, stop;
    play.figure = "Play to first transfer, 192k";
    play.how = "Play on the window's thread to the board's receipt of the first bulk URB, " +
               std::to_string(rounds) +
               " times: the board's open and claim, the coefficients' request, the worker's "
               "start, the read-ahead's first read (a ring's worth, from the page cache) in "
               "between";
    play.anchor = "-";
    play.goal = "at most 50 ms";
    stop.figure = "Stop to VR_STOP, 192k";
    stop.how =
        "Stop on the window's thread, at a different point of a block each time, to the "
        "board's receipt of VR_STOP, " +
        std::to_string(rounds) +
        " times: the worker's wait for the transfer it watches, the abort of the rest, "
        "the endpoint's reset";
    stop.anchor = "one block at 192k: " + fixed(blockMs, 1) + " ms";
    stop.goal = "at most one block + 10 ms";

    const std::string file = writeUsbfsFile(options, "commands.wav", 2);
    if (file.empty()) {
        play.notes.push_back(play.figure + ": could not write the file");
        return {play, stop};
    }
    std::fprintf(stderr, "Play and Stop: %d rounds\n", rounds);
    // One job goes in, so its answer is at index 0. The file is removed before the answer is
    // checked, so the failing path leaves none behind either.
    const HostAnswer a = runSideBySide({commandsJob(file, rounds)})[0];
    std::remove(file.c_str());
    if (!a.ok) {
        play.notes.push_back(play.figure + ": " + a.output);
        return {play, stop};
    }
    // Builds the answer's keys from a prefix: "play" reads playMedianMs and playMaxMs. A prefix
    // passed here has to match the names the job reports.
    auto spread = [&](const std::string& name) {
        return "median " + fixed(a[name + "MedianMs"], 1) + " ms, at most " +
               fixed(a[name + "MaxMs"], 1) + " ms";
    };
    play.measured = spread("play");
    play.ratio = "-";
    // Judged on the slowest round and not on the median: one round of 51 ms misses the goal
    // however quick the others were.
    play.verdict = a["playMaxMs"] <= 50 ? Row::Met : Row::Missed;
    stop.measured = spread("stop") + " (to the abort's first discard: " + spread("watch") +
                    "; from there: " + spread("abort") + ")";
    // With a block of 40 ms, a slowest stop of 44 ms would print "1.10 at most" and still meet the
    // goal, whose limit would then be 50 ms.
    stop.ratio = fixed(a["stopMaxMs"] / blockMs, 2) + " at most";
    stop.verdict = a["stopMaxMs"] <= blockMs + 10 ? Row::Met : Row::Missed;
    return {play, stop};
}

}  // namespace morvane::bench
