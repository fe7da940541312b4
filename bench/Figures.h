#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvane::bench {

struct Options {
    bool smoke = false;         // tiny sizes: proves the program runs, measures nothing
    std::string scratch;        // folder for the benchmark's files
    std::string playProgram;    // the terminal front end whose memory is measured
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
Row memoryFigure(const Options& options);

// The child process the memory figure runs when there is no front end to run:
// streams `path` through the same core to an instant board. Returns the exit
// status.
int streamToInstantBoard(const std::string& path);

// Text helpers for the rows.
std::string fixed(double value, int decimals);
std::string megabytes(double bytes);

}  // namespace morvane::bench
