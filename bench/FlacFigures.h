#pragma once

#include <string>
#include <vector>

#include "bench/Figures.h"

namespace morvane::bench {

// The cost of decoding FLAC against libFLAC's own command-line decoder on the
// same file, measured side by side in one run: the CPU a paced 192k stream
// adds over the same audio as WAVE (on the usbfs board, where it is built),
// the throughput into an instant board, and the peak memory.
std::vector<Row> flacFigures(const Options& options);

// The reference decode (`morvane-bench --flac-reference FILE`): runs
// `flac -d -c -s FILE` with its output to /dev/null as this process's only
// child, and prints "result cpuNs=N wallNs=N". Returns 0 when it decoded.
int flacReference(const std::string& path);

}  // namespace morvane::bench
