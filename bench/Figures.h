#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/ChildProcess.h"

namespace morvane::bench {

struct Options {
    bool smoke = false;       // tiny sizes: proves the program runs, measures nothing
    std::string scratch;      // folder for the benchmark's files
    std::string playProgram;  // the terminal front end whose memory is measured
};

// One line of the table.
struct Row {
    enum Verdict { Met, Missed, NotMeasured };
    std::string figure;
    std::string how;
    std::string anchor;    // what the figure is set against, as measured in this run
    std::string measured;  // the figure itself
    std::string ratio;     // measured against the anchor
    std::string goal;
    Verdict verdict = NotMeasured;
    std::vector<std::string> notes;  // printed under the table
};

Row throughputFigure(const Options& options);
// The CPU rows for 192k and 44.1k and the transfers-in-flight row (from the
// 192k stream), all from two paced streams run side by side.
std::vector<Row> streamCostFigures(const Options& options);
Row stallMarginFigure(const Options& options);
Row openFileFigure(const Options& options);
// Peak memory of morvane-play on the usbfs board (where it is built) and of
// the memory front end on an instant board.
Row memoryFigure(const Options& options);

// Through the real libusb layer to the usbfs board (Linux with umockdev only):
// the longest read stall with no gap, the gaps under full CPU load, and the
// rows for Play to the first transfer and Stop to VR_STOP.
Row readStallFigure(const Options& options);
// The longest hold of the front end's thread with no gap, at 192k.
Row frontEndHoldFigure(const Options& options);
Row loadGapsFigure(const Options& options);
std::vector<Row> commandLatencyFigures(const Options& options);
// How soon the board hears a pause, a resume and a seek, at 192k.
std::vector<Row> transportLatencyFigures(const Options& options);
// The CPU per block of morvane-play against a bare single-thread libusb
// streamer, both on the usbfs board, in interleaved pairs.
Row streamerCostFigure(const Options& options);

// The gaps told against those the board heard, reads of the file throttled.
std::vector<Row> throttledGapFigures(const Options& options);

// Runs `argv` as a child process and prints its output, then "peak N": its
// peak resident set in bytes. The kernel counts in a child's peak the
// resident set of the process it was forked from, so the memory figure forks
// its front ends from this process, which has only just started, rather than
// from the bench. Returns 0 when the child ended with status 0.
int peakOfChild(const std::vector<std::string>& argv);

// The child process the memory figure runs when there is no front end to run:
// streams `path` through the same core to an instant board. Returns the exit
// status.
int streamToInstantBoard(const std::string& path);

// The stream's reads of the file at 192k, and the read-ahead it fills with
// them from a file longer than that, in bytes.
uint64_t readSize192k();
uint64_t readAhead192k();

// Text helpers for the rows.
std::string fixed(double value, int decimals);
std::string megabytes(double bytes);

// The middle of `values`: of an even count the mean of the two in the middle,
// of none 0.
double median(std::vector<double> values);

// How long the bench waits for a child process: its longest stream, and more.
inline constexpr unsigned kChildTimeoutMs = 30 * 60 * 1000;

// Runs `argv` (argv[0] is the program's path) in a child process with this
// process's environment and waits for it.
test::ChildResult runProgram(const std::vector<std::string>& argv);

}  // namespace morvane::bench
