// The longest single read of the file that may stall with no gap in what the
// board plays.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchFiles.h"
#include "bench/Figures.h"
#include "bench/UsbfsStreams.h"
#include "stream/StreamTiming.h"

namespace morvane::bench {

namespace {

using std::chrono::milliseconds;

milliseconds ms(double seconds) {
    return milliseconds(std::llround(seconds * 1000));
}

}  // namespace

Row readStallFigure(const Options& options) {
    Row row;
    row.figure = "longest read stall with no gap, 192k";
    row.goal = "at least 5 s";
    const double bps = double(bytesPerSecond(kUsbfsRate));
    const uint64_t readSize = readSize192k();
    const double readSeconds = double(readSize) / bps;
    const double aheadSeconds = double(readAhead192k()) / bps;
    // When the reader begins a read, the read-ahead holds all but the room it
    // waited for, and the ring a read's worth of blocks: that much audio
    // covers a read that stalls.
    const double ringSeconds = kRingDepth * usbfsBlockTime().count();
    const double coverSeconds = aheadSeconds - readSeconds + ringSeconds;
    row.anchor = "the read-ahead at 192k (" + fixed(aheadSeconds, 2) + " s, read " +
                 fixed(readSeconds, 2) + " s at a time) less one read, plus the ring (" +
                 fixed(ringSeconds, 2) + " s): " + fixed(coverSeconds, 2) + " s";

    // The stall comes in steady state, 10 s into the stream with the
    // read-ahead full, on a file that runs on past what it holds then. The
    // smoke run, too short for that, holds the third read.
    FaultyAudioFile::Stall stall;
    double dataSeconds = 10 + aheadSeconds + 2;
    double goalStall = 5;
    std::string where = "the first read 10 s into the stream, the read-ahead full";
    if (options.smoke) {
        stall.at = 2 * readSize + 1000;
        dataSeconds = 4 * readSeconds + 0.1;
        goalStall = 0.5;
        where = "the file's third read";
    } else {
        stall.notBefore = milliseconds(10000);
    }
    const double longStall = 1.5 * (options.smoke ? 2 * readSeconds : coverSeconds);
    const double check = 0.2;
    row.how = "board paced at 192k, real libusb layer; one read of the file held S s (" + where +
              ", a " + fixed(dataSeconds, 1) + " s stream). A " + fixed(longStall, 1) +
              " s stall's gap G gives the margin M = S - G; streams held M - " + fixed(check, 1) +
              " and M + " + fixed(check, 1) +
              " s check it. Beside the first, S = " + fixed(goalStall, 1) + " s";

    // A file for each of the two streams that run at once: a stream holds
    // its file without sharing.
    const std::vector<std::string> files = {
        writeUsbfsFile(options, "read-stall-a.wav", dataSeconds),
        writeUsbfsFile(options, "read-stall-b.wav", dataSeconds)};
    auto removeFiles = [&] {
        for (const std::string& f : files) {
            std::remove(f.c_str());
        }
    };
    if (files[0].empty() || files[1].empty()) {
        removeFiles();
        row.notes.push_back(row.figure + ": could not write the files");
        return row;
    }
    auto pair = [&](double first, double second) {
        std::vector<HostJob> jobs;
        for (const double seconds : {first, second}) {
            FaultyAudioFile::Stall s = stall;
            s.lasts = ms(seconds);
            jobs.push_back(streamJob(files[jobs.size()], s));
        }
        return runSideBySide(jobs);
    };
    auto ran = [&](const std::vector<HostAnswer>& answers) {
        for (const HostAnswer& a : answers) {
            if (!a.ok || a["stallsMet"] != 1) {
                row.notes.push_back(row.figure + ": a stream failed: " + a.output);
                return false;
            }
        }
        return true;
    };
    std::fprintf(stderr, "read stall: %.1f s and %.1f s, side by side, %.0f s streams\n", goalStall,
                 longStall, dataSeconds);
    const std::vector<HostAnswer> first = pair(goalStall, longStall);
    if (!ran(first)) {
        removeFiles();
        return row;
    }
    const HostAnswer& atGoal = first[0];
    const HostAnswer& longer = first[1];
    // No gap heard, none told.
    auto clean = [](const HostAnswer& a) { return a["underruns"] == 0 && a["reported"] == 0; };
    if (longer["underruns"] == 0) {
        removeFiles();
        row.measured = "at least " + fixed(longStall, 2) + " s (held so long, no gap); " +
                       fixed(goalStall, 1) + " s: " + gapsHeard(atGoal);
        row.ratio = fixed(longStall / coverSeconds, 2);
        row.verdict = clean(atGoal) ? Row::Met : Row::Missed;
        return row;
    }
    const double margin = longStall - longer["silence"];
    std::fprintf(stderr, "read stall: M = %.2f s; checking %.2f s and %.2f s\n", margin,
                 margin - check, margin + check);
    const std::vector<HostAnswer> second = pair(margin - check, margin + check);
    removeFiles();
    if (!ran(second)) {
        return row;
    }
    row.measured = "M = " + fixed(margin, 2) + " s (" + fixed(longStall, 1) +
                   " s held: " + gapsHeard(longer) + ", the player told " + gapsTold(longer) +
                   "); " + fixed(margin - check, 2) + " s: " + gapsHeard(second[0]) + ", " +
                   fixed(margin + check, 2) + " s: " + gapsHeard(second[1]) + "; " +
                   fixed(goalStall, 1) + " s: " + gapsHeard(atGoal);
    if (longer["underruns"] != 1) {
        row.notes.push_back(row.figure + ": the long stall left more than one gap, so M is low");
    }
    row.ratio = fixed(margin / coverSeconds, 2);
    const bool checked = second[0]["underruns"] == 0 && second[1]["underruns"] > 0;
    if (!checked) {
        row.notes.push_back(row.figure + ": the streams held M - " + fixed(check, 1) + " and M + " +
                            fixed(check, 1) + " s did not bracket the margin");
    }
    row.verdict =
        clean(atGoal) && clean(second[0]) && margin - check >= goalStall ? Row::Met : Row::Missed;
    return row;
}

}  // namespace morvane::bench
