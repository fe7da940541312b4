// morvane-bench: how far the stream is from trouble. Every figure is set
// against an anchor measured in the same run, because the machines it runs on
// are shared and noisy. Prints one table (Markdown) on standard output and its
// progress on standard error.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "bench/Figures.h"
#include "bench/FlacFigures.h"
#include "bench/Platform.h"
#ifdef MORVANE_BENCH_USBFS
#include "bench/UsbfsStreams.h"
#endif
#include "fixtures/WaveFixture.h"
#include "stream/StreamTiming.h"

namespace morvane::bench {

std::string fixed(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

std::string megabytes(double bytes) {
    return fixed(bytes / 1e6, 1) + " MB";
}

double median(std::vector<double> values) {
    const size_t n = values.size();
    if (n == 0) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

test::ChildResult runProgram(const std::vector<std::string>& argv) {
    test::ChildProcess::Setup setup;
    setup.args.assign(argv.begin() + 1, argv.end());
    return test::ChildProcess(argv[0], setup).finish(kChildTimeoutMs);
}

uint64_t readSize192k() {
    return uint64_t(kRingDepth) * blockSizeFor(0);
}

uint64_t readAhead192k() {
    const uint64_t longer = uint64_t(kReadAheadSeconds + 1) * bytesPerSecondFor(0);
    return readAheadBytes(bytesPerSecondFor(0), readSize192k(), longer);
}

namespace {

std::vector<Row> one(Row row) {
    return {std::move(row)};
}

// Every figure, in the table's order. The figures that keep a core busy run
// alone, each in a batch of its own; the paced streams, which mostly wait on
// the board's clock, share a batch and run side by side: first those on the
// in-process board, then those on the usbfs board, whose memory figure starts
// with a second of a busy core. The stream under full CPU load comes last,
// alone.
struct Figure {
    const char* name;
    int batch;  // batches run one after another, in rising order
    std::vector<Row> (*take)(const Options& options);
};

const Figure kFigures[] = {
    {"throughput", 1, [](const Options& o) { return one(throughputFigure(o)); }},
    {"cpu", 2, streamCostFigures},
    {"stall", 2, [](const Options& o) { return one(stallMarginFigure(o)); }},
#ifdef MORVANE_BENCH_USBFS
    {"readstall", 3, [](const Options& o) { return one(readStallFigure(o)); }},
    {"hold", 3, [](const Options& o) { return one(frontEndHoldFigure(o)); }},
    {"load", 4, [](const Options& o) { return one(loadGapsFigure(o)); }},
    {"commands", 3, commandLatencyFigures},
    {"transport", 3, transportLatencyFigures},
    {"streamer", 3, [](const Options& o) { return one(streamerCostFigure(o)); }},
    {"gaps", 3, throttledGapFigures},
#endif
    {"openfile", 0, [](const Options& o) { return one(openFileFigure(o)); }},
    {"memory", 3, [](const Options& o) { return one(memoryFigure(o)); }},
    {"flac", 5, flacFigures},
};

bool isFigure(const std::string& name) {
    return std::any_of(std::begin(kFigures), std::end(kFigures),
                       [&](const Figure& f) { return name == f.name; });
}

// The rows of the figures in `wanted` (all when empty), in the table's order.
std::vector<Row> takeFigures(const Options& options, const std::set<std::string>& wanted) {
    const size_t count = std::size(kFigures);
    std::vector<std::vector<Row>> taken(count);
    int lastBatch = 0;
    for (const Figure& f : kFigures) {
        lastBatch = std::max(lastBatch, f.batch);
    }
    for (int batch = 0; batch <= lastBatch; ++batch) {
        std::vector<std::pair<size_t, std::future<std::vector<Row>>>> running;
        for (size_t i = 0; i < count; ++i) {
            const Figure& f = kFigures[i];
            if (f.batch == batch && (wanted.empty() || wanted.count(f.name) > 0)) {
                running.emplace_back(i, std::async(std::launch::async, f.take, std::cref(options)));
            }
        }
        for (auto& [i, rows] : running) {
            taken[i] = rows.get();
        }
    }
    std::vector<Row> rows;
    for (std::vector<Row>& figureRows : taken) {
        rows.insert(rows.end(), figureRows.begin(), figureRows.end());
    }
    return rows;
}

void usage() {
    std::fputs(
        "usage: morvane-bench [--smoke] [--only NAME,...] [--play PROGRAM]\n"
        "  --smoke        tiny sizes, to show the program works; the figures mean nothing\n"
        "  --only NAMES   some of: throughput, cpu (with transfers in flight), stall,\n"
        "                 openfile, memory; on Linux with umockdev also readstall, hold,\n"
        "                 load (gaps under full CPU load), commands (Play and Stop),\n"
        "                 transport (pause, resume and seek),\n"
        "                 streamer (CPU against a bare libusb streamer); flac (a FLAC\n"
        "                 file's CPU, throughput and memory against flac -d)\n"
        "  --play PROGRAM the front end whose peak memory is measured (by default\n"
        "                 morvane-play-simboard from this build); it is run as\n"
        "                 PROGRAM FILE and must stream FILE to an instant board;\n"
        "                 --play '' measures this program's own core path instead\n"
        "Big files go to the system's temporary folder (TMPDIR) and are removed.\n",
        stderr);
}

std::string cell(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c == '|' ? '/' : c;
    }
    return out.empty() ? "-" : out;
}

void printTable(const std::vector<Row>& rows) {
    std::printf(
        "| figure | how | anchor in the same run | measured | ratio to anchor | goal | met |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Row& r : rows) {
        const char* verdict = r.verdict == Row::Met      ? "yes"
                              : r.verdict == Row::Missed ? "**no**"
                                                         : "not measured";
        std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", cell(r.figure).c_str(),
                    cell(r.how).c_str(), cell(r.anchor).c_str(), cell(r.measured).c_str(),
                    cell(r.ratio).c_str(), cell(r.goal).c_str(), verdict);
    }
    bool first = true;
    for (const Row& r : rows) {
        for (const std::string& note : r.notes) {
            if (first) {
                std::printf("\n");
                first = false;
            }
            std::printf("- %s\n", note.c_str());
        }
    }
}

}  // namespace

int benchMain(int argc, char** argv) {
    Options options;
#ifdef MORVANE_PLAY_SIMBOARD
    options.playProgram = MORVANE_PLAY_SIMBOARD;
#endif
    std::set<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--smoke") {
            options.smoke = true;
        } else if (arg == "--only" && i + 1 < argc) {
            std::stringstream names(argv[++i]);
            for (std::string name; std::getline(names, name, ',');) {
                only.insert(name);
            }
        } else if (arg == "--play" && i + 1 < argc) {
            options.playProgram = argv[++i];
        } else if (arg == "--peak-of" && i + 1 < argc) {
            return peakOfChild(std::vector<std::string>(argv + i + 1, argv + argc));
        } else if (arg == "--flac-reference" && i + 1 < argc) {
            return flacReference(argv[i + 1]);
        } else if (arg == "--stream-child" && i + 1 < argc) {
            return streamToInstantBoard(argv[++i]);
#ifdef MORVANE_BENCH_USBFS
        } else if (arg == "--usbfs-host") {
            return usbfsHost(std::vector<std::string>(argv + i + 1, argv + argc));
        } else if (arg == "--bare-streamer" && i + 1 < argc) {
            return bareStreamer(argv[i + 1]);
#endif
        } else {
            usage();
            return 2;
        }
    }
    for (const std::string& name : only) {
        if (!isFigure(name)) {
            usage();
            return 2;
        }
    }

    const test::TempDir scratch;
    options.scratch = scratch.path();
    const std::vector<Row> rows = takeFigures(options, only);
    printTable(rows);

    // A figure that missed its goal is a finding, not a failure of the program;
    // one that could not be measured is.
    for (const Row& r : rows) {
        if (r.verdict == Row::NotMeasured) {
            return 1;
        }
    }
    return 0;
}

}  // namespace morvane::bench

int main(int argc, char** argv) {
    return morvane::bench::benchMain(argc, argv);
}
