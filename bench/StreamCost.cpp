#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "bench/BenchFiles.h"
#include "bench/BenchRig.h"
#include "bench/Figures.h"
#include "bench/Platform.h"
#include "stream/StreamTiming.h"
#include "stream/WorkerThread.h"

namespace morvane::bench {

namespace {

struct PacedStream {
    std::string error;
    double audioSeconds = 0;
    int64_t workerCpuNs = 0;
    int64_t uiCpuNs = 0;
    int64_t workerWaits = 0;
    int64_t uiWaits = 0;
    size_t transfers = 0;
    int minInFlight = 0;  // while data remains
    size_t underruns = 0;
};

// One stream of `seconds` of audio at `sampleRate` to a board that takes the
// data at the audio rate, through Open File and Play as the window runs them.
PacedStream pacedStream(const Options& options, uint32_t sampleRate, double seconds) {
    PacedStream out;
    const uint64_t dataBytes = uint64_t(seconds * double(sampleRate)) * 6;
    out.audioSeconds = double(dataBytes) / double(bytesPerSecond(sampleRate));
    const std::string path = options.scratch + "/paced-" + std::to_string(sampleRate) + ".wav";
    if (writeWaveFile(path, sampleRate, dataBytes, false).empty()) {
        out.error = "could not write " + path;
        return out;
    }
    {
        BenchRig rig;
        rig.board.recordBulkBytes(false);
        rig.board.setCompletion(SimulatedBoard::Completion::Paced,
                                uint32_t(bytesPerSecond(sampleRate)));
        rig.openFile(path);
        const int64_t ui0 = rig.uiCpuNs();
        const int64_t uiWaits0 = rig.uiWaits();
        rig.play();
        if (!rig.waitForStreamEnd(unsigned(seconds * 1000) + 30000)) {
            out.error = "the stream did not end";
        } else {
            out.uiCpuNs = rig.uiCpuNs() - ui0;
            out.uiWaits = rig.uiWaits() - uiWaits0;
            out.workerCpuNs = rig.probe().workerCpuNs();
            out.workerWaits = rig.probe().workerWaits();
            out.transfers = rig.board.transfersQueued();
            out.underruns = rig.board.underruns();
            // Completions after which the worker still had a block to send: all
            // but the last kRingDepth, which drain the ring at the end.
            const std::vector<int> inFlight = rig.board.inFlightAtCompletions();
            const size_t refilled =
                inFlight.size() > size_t(kRingDepth) ? inFlight.size() - kRingDepth : 0;
            out.minInFlight = refilled > 0
                                  ? *std::min_element(inFlight.begin(),
                                                      inFlight.begin() + std::ptrdiff_t(refilled))
                                  : 0;
        }
    }
    std::remove(path.c_str());
    return out;
}

// The least a block can cost in this design on this machine: a clock thread
// wakes a "worker" once per block, as the board's completion does; the worker
// hands one call to a "window" thread and waits for it, as the progress update
// does; nothing else. Three wake-ups per block, which on a virtual machine cost
// far more than on bare metal, and more again for a real-time thread. Returns
// the CPU time of the two threads.
int64_t wakeFloorCpuNs(std::chrono::nanoseconds period, size_t blocks) {
    std::mutex mutex;
    std::condition_variable tick, call, answer;
    size_t ticks = 0;
    bool called = false;
    bool answered = false;
    bool quit = false;
    int64_t workerCpu = 0;
    int64_t windowCpu = 0;
    std::thread window([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            call.wait(lock, [&] { return called || quit; });
            if (!called) {
                break;
            }
            called = false;
            answered = true;
            lock.unlock();
            answer.notify_one();
            lock.lock();
        }
        windowCpu = currentThreadCpuNs();
    });
    std::thread worker([&] {
        // At the priority the streaming worker gets: a real-time thread's
        // wake-ups cost more than an ordinary one's.
        raiseCurrentThreadPriority();
        std::unique_lock<std::mutex> lock(mutex);
        for (size_t b = 0; b < blocks; ++b) {
            tick.wait(lock, [&] { return ticks > b; });
            called = true;
            lock.unlock();
            call.notify_one();
            lock.lock();
            answer.wait(lock, [&] { return answered; });
            answered = false;
        }
        workerCpu = currentThreadCpuNs();
    });
    auto next = std::chrono::steady_clock::now();
    for (size_t b = 0; b < blocks; ++b) {
        next += period;
        std::this_thread::sleep_until(next);
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++ticks;
        }
        tick.notify_one();
    }
    worker.join();
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
    }
    call.notify_one();
    window.join();
    return workerCpu + windowCpu;
}

struct Floor {
    int64_t cpuNs = 0;
    size_t blocks = 0;
    double seconds = 0;
};

Floor wakeFloor(uint32_t sampleRate, double seconds) {
    Floor f;
    const uint32_t block = blockSizeFor(sampleRate >= 176400 ? 0 : 2);
    const double period = double(block) / double(bytesPerSecond(sampleRate));
    f.blocks = size_t(seconds / period) + 1;
    f.seconds = double(f.blocks) * period;
    f.cpuNs = wakeFloorCpuNs(std::chrono::nanoseconds(int64_t(period * 1e9)), f.blocks);
    return f;
}

Row cpuRow(const PacedStream& s, const Floor& floor, const char* rate, double seconds) {
    Row row;
    row.figure = std::string("CPU per second of audio, ") + rate;
    row.how = "a " + fixed(seconds, seconds == double(int64_t(seconds)) ? 0 : 1) + " s stream at " +
              rate +
              ", board completing on a sample clock; CPU time of the worker thread and "
              "the user-interface thread";
    const double floorShare = double(floor.cpuNs) / 1e9 / floor.seconds;
    row.anchor =
        "one core: 1 s of CPU per s of audio (beside it, the design's floor: the 3 "
        "thread wake-ups of a block, worker at its real-time priority, timed alone: " +
        fixed(floorShare * 100, 3) + " %, " +
        fixed(double(floor.cpuNs) / 1e3 / double(floor.blocks), 1) + " us per block)";
    row.goal = "at most 0.2 % of a core";
    if (!s.error.empty()) {
        row.notes.push_back(row.figure + ": " + s.error);
        return row;
    }
    const double worker = double(s.workerCpuNs) / 1e9 / s.audioSeconds;
    const double ui = double(s.uiCpuNs) / 1e9 / s.audioSeconds;
    const double perBlockUs =
        s.transfers > 0 ? double(s.workerCpuNs + s.uiCpuNs) / 1e3 / double(s.transfers) : 0;
    const double blocks = double(std::max<size_t>(s.transfers, 1));
    row.measured = fixed((worker + ui) * 100, 3) + " % (worker " + fixed(worker * 100, 3) +
                   " %, view " + fixed(ui * 100, 3) + " %); per block " + fixed(perBlockUs, 1) +
                   " us, " + fixed(double(s.workerWaits) / blocks, 2) + " + " +
                   fixed(double(s.uiWaits) / blocks, 2) + " waits; " +
                   fixed((worker + ui) / floorShare, 2) + " x the floor";
    row.ratio = fixed(worker + ui, 5);
    row.verdict = worker + ui <= 0.002 ? Row::Met : Row::Missed;
    if (s.underruns > 0) {
        row.notes.push_back(row.figure + ": the board ran dry " + std::to_string(s.underruns) +
                            " times");
    }
    return row;
}

}  // namespace

std::vector<Row> streamCostFigures(const Options& options) {
    // The smoke run's streams are as short as the ring allows: a stream needs
    // more than kRingDepth blocks (ringMilliseconds: under 1 s at 192k, under
    // 2 s at 44.1k).
    const double fastSeconds = options.smoke ? 1.0 : 20;
    const double slowSeconds = options.smoke ? 2.5 : 20;
    std::fprintf(stderr, "CPU: paced streams at 192k and 44.1k side by side, %.0f s\n",
                 slowSeconds);
    auto fast =
        std::async(std::launch::async, [&] { return pacedStream(options, 192000, fastSeconds); });
    auto fastFloor = std::async(std::launch::async, [&] { return wakeFloor(192000, fastSeconds); });
    auto slowFloor = std::async(std::launch::async, [&] { return wakeFloor(44100, slowSeconds); });
    const PacedStream slow = pacedStream(options, 44100, slowSeconds);
    const PacedStream high = fast.get();

    std::vector<Row> rows;
    rows.push_back(cpuRow(high, fastFloor.get(), "192k", fastSeconds));
    rows.push_back(cpuRow(slow, slowFloor.get(), "44.1k", slowSeconds));

    Row flight;
    flight.figure = "transfers in flight";
    flight.how =
        "the fewest in flight at any completion while data remains, in the 192k "
        "stream above (real time)";
    flight.anchor = "kRingDepth = " + std::to_string(kRingDepth);
    flight.goal = "at least 15";
    if (!high.error.empty()) {
        flight.notes.push_back("transfers in flight: " + high.error);
    } else {
        flight.measured = std::to_string(high.minInFlight);
        flight.ratio = fixed(double(high.minInFlight) / kRingDepth, 3);
        flight.verdict = high.minInFlight >= 15 ? Row::Met : Row::Missed;
    }
    rows.push_back(flight);
    return rows;
}

}  // namespace morvane::bench
