/*
 * Measures what FLAC decoding adds to a stream, as three table rows: CPU, throughput and peak
 * memory. The same audio is written once as FLAC and once as WAVE, and every measurement reads
 * these two files until they are removed at the end. Reference decodes alternate with in-process
 * streams, then paced FLAC and WAVE streams run in pairs where the usbfs board is built, and last
 * comes a memory run. The reference is timed in a fresh process that hands its figures back as a
 * line of text. Its median CPU divides the CPU row, so the reference passes have to come first.
 */
#include "bench/FlacFigures.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/BenchRig.h"
#include "bench/Platform.h"
#ifdef MORVANE_BENCH_USBFS
#include "bench/UsbfsStreams.h"
#endif
#include "fixtures/FlacFixture.h"
#include "fixtures/WaveFixture.h"
#include "stream/StreamTiming.h"

namespace morvane::bench {

namespace {

// libFLAC's own command-line decoder, the reference.
constexpr const char* kFlacProgram = "/usr/bin/flac";
constexpr uint32_t kRate = 192000;
constexpr double kCpuGoal = 1.3;
constexpr double kThroughputGoal = 0.8;
// Decimal megabytes, as the goal's text says: 40 MiB would be 41,943,040 bytes and already too
// much.
constexpr int64_t kMemoryGoalBytes = 40'000'000;

// The same audio twice: as a FLAC file and as the WAVE file of the bytes the
// board gets from it.
struct SameAudio {
    std::string flac;
    std::string wave;
    // The size of the decoded audio. Both speeds divide this number by their time, so they compare
    // output with output and not compressed input.
    uint64_t boardBytes = 0;
    uint64_t flacBytes = 0;
};

// Either part may be empty: writing no bytes returns 0, which equals the size asked for. The FLAC
// file uses this and passes its whole content as the body.
bool writeBytes(const std::string& path, const std::vector<uint8_t>& head,
                const std::vector<uint8_t>& body) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    ok = ok && std::fwrite(body.data(), 1, body.size(), f) == body.size();
    // The close is called first so that it runs even after a failed write. Its result counts too,
    // because buffered bytes may reach the disk only here and a full disk may show up no earlier.
    return std::fclose(f) == 0 && ok;
}

// `seconds` of 24-bit stereo at 192k: the fixtures' tone with noise on it,
// encoded by libFLAC at its default level, and the same as WAVE.
bool writeSameAudio(const Options& options, double seconds, SameAudio& audio) {
    test::FlacLayout layout;
    layout.sampleRate = kRate;
    layout.bitsPerSample = 24;
    // 30 s give 5,760,000 frames; a fraction of a frame would be cut off.
    layout.frames = uint64_t(seconds * kRate);
    const test::FlacFile encoded = test::encodeFlac(layout);
    // No bytes means the encoder failed. This is checked before either file is created.
    if (encoded.bytes.empty()) {
        return false;
    }
    const std::vector<uint8_t> pcm = test::boardBytes(encoded.samples, 24);
    test::WaveLayout wave;
    wave.sampleRate = kRate;
    wave.dataBytes = 0;  // the header only; the data follows
    // The header has to declare the full size although the fixture adds no data itself; otherwise
    // a reader would take the audio written behind it for something other than the data chunk's
    // content.
    wave.declaredDataSize = int64_t(pcm.size());
    audio.flac = options.scratch + "/flac-192k.flac";
    audio.wave = options.scratch + "/flac-192k.wav";
    audio.boardBytes = pcm.size();
    audio.flacBytes = encoded.bytes.size();
    return writeBytes(audio.flac, {}, encoded.bytes) &&
           writeBytes(audio.wave, test::waveBytes(wave), pcm);
}

// One run of the reference on `flac`, timed by a process of its own.
struct Decode {
    bool ok = false;
    double cpuNs = 0;
    double wallNs = 0;
};

// Runs this same program again, so that the process doing the timing has the decoder as its only
// child and no CPU time of earlier children gets into the figure.
Decode referenceDecode(const std::string& flac) {
    Decode d;
    const test::ChildResult run = runProgram({test::selfExecutable(), "--flac-reference", flac});
    // The last match is taken, so text printed ahead of the result line does no harm.
    const size_t at = run.out.rfind("result ");
    long long cpu = 0, wall = 0;
    // The order of the tests matters: the position is used as an offset only after it is known to
    // be a match. Both numbers must parse; "result cpuNs=5 wallNs=7" gives 5 and 7, while a line
    // cut off after the first number fails.
    d.ok = run.exitStatus == 0 && at != std::string::npos &&
           std::sscanf(run.out.c_str() + at, "result cpuNs=%lld wallNs=%lld", &cpu, &wall) == 2;
    d.cpuNs = double(cpu);
    d.wallNs = double(wall);
    return d;
}

// Open File and Play of the FLAC file into an instantly completing board;
// the decoded MB/s from Play to the worker's last window call, or -1.
double streamOnce(const std::string& path, uint64_t boardBytes, std::string& error) {
    // A new rig for each pass, so no player state carries over from the one before.
    BenchRig rig;
    rig.board.recordBulkBytes(false);
    if (!rig.opensForPlay(path)) {
        error = "Open File did not accept the FLAC file";
        return -1;
    }
    const int64_t t0 = rig.play();
    // The limit is ten minutes. The wait also has to come before the probe is read, since until
    // the worker has returned its last noted call may be an earlier one.
    if (!rig.waitForStreamEnd(600000)) {
        error = "the FLAC stream did not end";
        return -1;
    }
    // The end is the moment noted on the worker's own thread, so the time this thread takes to
    // wake from the wait is not counted.
    const int64_t t1 = rig.probe().lastWorkerCallNs();
    // Nanoseconds to seconds, then bytes to decimal megabytes: 30,000,000 bytes in 100,000,000 ns
    // are 0.1 s, which gives 300 MB/s.
    return double(boardBytes) / (double(t1 - t0) / 1e9) / 1e6;
}

std::string ms(double ns) {
    return fixed(ns / 1e6, 0) + " ms";
}

// The peak resident set of the memory front end streaming `path` to an
// instant board, run from a process that has only just started; -1 when it
// failed.
int64_t instantBoardPeak(const Options& options, const std::string& path) {
    const test::ChildResult run =
        runProgram({test::selfExecutable(), "--peak-of", options.playProgram, path});
    // The front end's own output is printed ahead of the peak, so the search runs from the end.
    // The offset of 5 skips the word and its space, leaving the digits for atoll.
    const size_t at = run.out.rfind("peak ");
    return run.exitStatus == 0 && at != std::string::npos ? std::atoll(run.out.c_str() + at + 5)
                                                          : -1;
}

}  // namespace

// A failed decode prints no result line and returns 1, so the caller's status test and its parse
// both reject it.
int flacReference(const std::string& path) {
    test::ChildProcess::Setup setup;
    setup.args = {"-d", "-c", "-s", path};
    test::ChildProcess::Redirects redirects;
    // The decoded audio goes straight to the null device. Through a pipe, this process would have
    // to read it all and the decoder could be held up by that.
    redirects.stdoutFile = "/dev/null";
    // The system adds a child's CPU time to its parent's account only when the child has been
    // waited for. The second reading therefore has to follow finish(), and the difference is the
    // decoder's whole life, its start included.
    const int64_t cpu0 = childrenCpuNs();
    const int64_t t0 = wallNs();
    const test::ChildResult run =
        test::ChildProcess(kFlacProgram, setup, redirects).finish(kChildTimeoutMs);
    const int64_t wall = wallNs() - t0;
    const int64_t cpu = childrenCpuNs() - cpu0;
    if (run.exitStatus != 0) {
        std::printf("flac -d failed: %s\n", run.err.c_str());
        return 1;
    }
    std::printf("result cpuNs=%lld wallNs=%lld\n", static_cast<long long>(cpu),
                static_cast<long long>(wall));
    return 0;
}

std::vector<Row> flacFigures(const Options& options) {
    Row cpu, speed, memory;
    cpu.figure = "FLAC CPU at 192k against flac -d";
    speed.figure = "FLAC throughput against flac -d";
    memory.figure = "FLAC memory";
    const double seconds = options.smoke ? 1 : 30;
    const int reps = options.smoke ? 1 : 5;
    const int pairs = options.smoke ? 1 : 3;
    const std::string what =
        fixed(seconds, 0) + " s of 24-bit stereo at 192k (a tone with noise, libFLAC level 5)";
    const std::string reference = "flac -d -c -s FILE > /dev/null on the same file";
    cpu.goal = "at most " + fixed(kCpuGoal, 1) + " x the reference's CPU";
    speed.goal = "at least " + fixed(kThroughputGoal, 1) + " x the reference's speed";
    memory.goal = "under 40 MB each";
    memory.anchor = "the read-ahead at 192k: " + megabytes(double(readAhead192k()));
    memory.ratio = "-";
    // These point at the local rows, so failAll adds its note to each row first and then returns
    // copies that also carry whatever text was set by then. The verdicts are still unmeasured at
    // that point.
    std::vector<Row*> rows = {&cpu, &speed, &memory};
    const auto failAll = [&](const std::string& why) {
        for (Row* r : rows) {
            r->notes.push_back(r->figure + ": " + why);
        }
        return std::vector<Row>{cpu, speed, memory};
    };
    // Tested before the encoding, so a machine without the decoder doesn't spend time on files it
    // can't use.
    if (access(kFlacProgram, X_OK) != 0) {
        return failAll(std::string("the reference decoder ") + kFlacProgram + " is not installed");
    }
    std::fprintf(stderr, "flac: encoding %s\n", what.c_str());
    SameAudio audio;
    if (!writeSameAudio(options, seconds, audio)) {
        return failAll("could not write the files");
    }
    const std::string sizes = " (FLAC file " + megabytes(double(audio.flacBytes)) + ", decoded " +
                              megabytes(double(audio.boardBytes)) + ")";

    // The reference and the throughput in turns, so both meet the same
    // machine; the page cache holds the file for both.
    std::vector<double> refCpu, refMBps, streamMBps;
    // Also ends the loop: streamOnce fills it when it returns -1, and the loop's condition then
    // stops further passes.
    std::string error;
    for (int i = 0; i < reps && error.empty(); ++i) {
        std::fprintf(stderr, "flac: reference and throughput, pass %d of %d\n", i + 1, reps);
        const Decode d = referenceDecode(audio.flac);
        if (!d.ok) {
            error = "the reference decoder failed";
            break;
        }
        refCpu.push_back(d.cpuNs);
        refMBps.push_back(double(audio.boardBytes) / (d.wallNs / 1e9) / 1e6);
        const double mbps = streamOnce(audio.flac, audio.boardBytes, error);
        // Keeps the -1 of a failed stream out of the median.
        if (mbps > 0) {
            streamMBps.push_back(mbps);
        }
    }
    if (!error.empty()) {
        std::remove(audio.flac.c_str());
        std::remove(audio.wave.c_str());
        return failAll(error);
    }
    const double refCpuNs = median(refCpu);
    speed.how = what + sizes +
                ", Open File and Play into an instantly completing in-process board: decoded "
                "MB/s from Play to the stream's end; median of " +
                std::to_string(reps) + ", each after a run of the reference";
    speed.anchor =
        reference + ": " + fixed(median(refMBps), 0) + " MB/s of decoded audio (wall time)";
    speed.measured = fixed(median(streamMBps), 0) + " MB/s";
    const double speedRatio = median(streamMBps) / median(refMBps);
    // The text is rounded but the verdict is not: a ratio of 0.796 prints as 0.80 and still misses
    // the goal of 0.8.
    speed.ratio = fixed(speedRatio, 2);
    speed.verdict = speedRatio >= kThroughputGoal ? Row::Met : Row::Missed;

    // Filled in step with the names below: entry i of one belongs to entry i of the other.
    std::vector<int64_t> peaks;  // of the FLAC streams
    std::vector<std::string> who;
#ifdef MORVANE_BENCH_USBFS
    // The paced streams, FLAC and WAVE side by side, each on a board of its
    // own; the difference of their CPU is the decoding's.
    std::fprintf(stderr, "flac: %d pairs of paced streams, FLAC and WAVE\n", pairs);
    std::vector<double> extra, flacCpu, waveCpu;
    int64_t flacPeak = 0;
    size_t underruns = 0;
    for (int i = 0; i < pairs; ++i) {
        // Both streams of a pair run at the same time, so a disturbance of the machine tends to
        // reach both and largely drops out of their difference. Answer 0 is the FLAC stream,
        // answer 1 the WAVE stream.
        const std::vector<HostAnswer> a =
            runSideBySide({costJob("player", audio.flac, "-"), costJob("player", audio.wave, "-")});
        // One failed pair ends the series. The count of differences then falls short of the pairs
        // asked for, and the row below stays unmeasured.
        if (!a[0].ok || !a[1].ok) {
            cpu.notes.push_back(cpu.figure + ": a pair did not stream as it should: " +
                                (a[0].ok ? a[1] : a[0]).output);
            break;
        }
        flacCpu.push_back(a[0]["cpuNs"]);
        waveCpu.push_back(a[1]["cpuNs"]);
        // The difference is taken within a pair and the median afterwards. For FLAC and WAVE at
        // 900 and 700, 1000 and 750, 980 and 650 the differences are 200, 250 and 330, so the
        // median is 250, while the separate medians, 980 and 700, lie 280 apart. The printed
        // figures therefore need not add up.
        extra.push_back(a[0]["cpuNs"] - a[1]["cpuNs"]);
        // The largest peak is kept and not the median, because the goal is a ceiling.
        flacPeak = std::max(flacPeak, int64_t(a[0]["peakRssBytes"]));
        underruns += size_t(a[0]["underruns"] + a[1]["underruns"]);
    }
    cpu.how = what + sizes +
              ", streamed by the shipped morvane-play to the usbfs board paced at 192k, "
              "beside the same audio as a WAVE file on a board of its own; each child's CPU "
              "(user and system, rusage), FLAC's less WAVE's; median of " +
              std::to_string(pairs) + " pairs";
    cpu.anchor = reference + ": " + ms(refCpuNs) + " CPU (median of " + std::to_string(reps) + ")";
    if (extra.size() == size_t(pairs)) {
        // The extra CPU over the decoder's own: 250 ms more than WAVE against a reference of 200
        // ms gives 1.25, within the goal of 1.3.
        const double ratio = median(extra) / refCpuNs;
        cpu.measured = ms(median(extra)) + " more than WAVE (FLAC " + ms(median(flacCpu)) +
                       ", WAVE " + ms(median(waveCpu)) + ")";
        cpu.ratio = fixed(ratio, 2);
        cpu.verdict = ratio <= kCpuGoal ? Row::Met : Row::Missed;
        peaks.push_back(flacPeak);
        who.push_back("morvane-play on the usbfs board (paced)");
        // Underruns are told in a note but leave the verdict as it is.
        if (underruns > 0) {
            cpu.notes.push_back(cpu.figure + ": the boards ran dry " + std::to_string(underruns) +
                                " times");
        }
    }
#else
    cpu.notes.push_back(cpu.figure + ": needs the usbfs board (Linux, libusb and umockdev)");
#endif
    // Without a front end this measurement is skipped and no note is made; a front end that ran
    // and failed does get one.
    if (!options.playProgram.empty()) {
        const int64_t peak = instantBoardPeak(options, audio.flac);
        if (peak > 0) {
            peaks.push_back(peak);
            who.push_back(std::filesystem::path(options.playProgram).filename().string() +
                          " to an instant board");
        } else {
            memory.notes.push_back(memory.figure + ": " + options.playProgram + " failed");
        }
    }
    std::remove(audio.flac.c_str());
    std::remove(audio.wave.c_str());

    memory.how = "peak RSS (wait4) of a child streaming the FLAC file of the rows above";
    if (!peaks.empty()) {
        // Starts as met, and one peak at or over the limit turns it to missed for good. With no
        // peak at all the row stays unmeasured.
        memory.verdict = Row::Met;
        for (size_t i = 0; i < peaks.size(); ++i) {
            memory.measured += (i ? "; " : "") + who[i] + ": " + megabytes(double(peaks[i]));
            if (peaks[i] >= kMemoryGoalBytes) {
                memory.verdict = Row::Missed;
            }
        }
    }
    return {cpu, speed, memory};
}

}  // namespace morvane::bench
