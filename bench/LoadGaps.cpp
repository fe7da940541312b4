// Gaps in what the board plays while every core of the machine is busy.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/Figures.h"
#include "bench/Platform.h"
#include "bench/UsbfsStreams.h"

namespace morvane::bench {

namespace {

// Threads that spin at the ordinary priority until stopped.
class BusyThreads {
  public:
    // The times get their full size before the first thread starts. Each thread writes only its
    // own element, and the vector never grows, so the threads need no lock.
    explicit BusyThreads(unsigned count) : cpuNs_(count, 0) {
        for (unsigned i = 0; i < count; ++i) {
            threads_.emplace_back([this, i] {
                // Relaxed order is enough for the flag: the threads only have to see it some time,
                // and the join is what makes their times visible to stop().
                while (!stop_.load(std::memory_order_relaxed)) {
                }
                // Read by the thread itself as its last act, since the clock is that of the
                // calling thread.
                cpuNs_[i] = currentThreadCpuNs();
            });
        }
    }
    // Joins on early exits too; destroying a thread that is still joinable would end the program.
    ~BusyThreads() { stop(); }
    BusyThreads(const BusyThreads&) = delete;
    BusyThreads& operator=(const BusyThreads&) = delete;

    // Stops them; returns the CPU seconds they had in all.
    double stop() {
        stop_.store(true);
        for (std::thread& t : threads_) {
            // Allows a second call: after an explicit stop() the destructor finds nothing to join
            // and merely adds up the same times again.
            if (t.joinable()) {
                t.join();
            }
        }
        int64_t ns = 0;
        for (int64_t v : cpuNs_) {
            ns += v;
        }
        return double(ns) / 1e9;
    }

  private:
    std::atomic<bool> stop_{false};
    std::vector<int64_t> cpuNs_;
    std::vector<std::thread> threads_;
};

// The machine's processor time since it started, busy and in all, in ticks
// (/proc/stat: every core together).
struct MachineTicks {
    uint64_t busy = 0;
    uint64_t total = 0;
};

// Reads the first line of the file, whose label is skipped. If the file can't be read, both counts
// stay 0.
MachineTicks machineTicks() {
    MachineTicks t;
    std::ifstream stat("/proc/stat");
    std::string cpu;
    stat >> cpu;
    uint64_t v = 0;
    // user nice system idle iowait irq softirq steal
    for (int field = 0; field < 8 && stat >> v; ++field) {
        t.total += v;
        // Fields 3 and 4 are idle and iowait, which count towards the total only. A line of 100 0
        // 50 800 50 0 0 0 gives 1000 in all and 150 busy.
        if (field != 3 && field != 4) {
            t.busy += v;
        }
    }
    return t;
}

const char* yesNo(double flag) {
    return flag != 0 ? "yes" : "no";
}

}  // namespace

Row loadGapsFigure(const Options& options) {
    Row row;
    row.figure = "gaps under full CPU load, 192k";
    row.goal = "0";
    // The library may return 0 when it can't tell the number of cores.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Two threads for each core, so every core has more work than it can do: 8 cores get 16.
    const unsigned spinners = options.smoke ? 2 : 2 * cores;
    const double seconds = options.smoke ? 1.5 : 20;
    const std::string file = writeUsbfsFile(options, "load.wav", seconds);
    if (file.empty()) {
        row.notes.push_back(row.figure + ": could not write the file");
        return row;
    }
    std::fprintf(stderr, "load: a %.0f s stream beside %u spinning threads\n", seconds, spinners);
    FaultyAudioFile::Stall none;
    // An offset that no read of this file reaches, so the stream runs without a stall.
    none.at = UINT64_MAX;
    const int64_t started = wallNs();
    // The readings enclose the load: ticks are taken before the threads start and again after they
    // have been joined, so the busy share covers their whole run.
    const MachineTicks before = machineTicks();
    BusyThreads busy(spinners);
    const std::vector<HostAnswer> answers = runSideBySide({streamJob(file, none)});
    const double cpuSeconds = busy.stop();
    const MachineTicks after = machineTicks();
    const double wallSeconds = double(wallNs() - started) / 1e9;
    // Guards the division when no tick has passed or the file could not be read; the share is then
    // 0.
    const double busyShare = after.total > before.total ? double(after.busy - before.busy) /
                                                              double(after.total - before.total)
                                                        : 0;
    std::remove(file.c_str());

    const HostAnswer& a = answers[0];
    row.how = "a " + fixed(seconds, 0) + " s stream at 192k to the usbfs board paced at 192k, " +
              "real libusb layer, while " + std::to_string(spinners) +
              " threads spin at the ordinary priority; the board counts its underruns, the "
              "player its gaps. Worker at real-time priority: " +
              yesNo(a["workerRealTime"]) +
              "; the board's emulation threads too (as hardware and the kernel's USB stack, "
              "which a load does not hold up): " +
              yesNo(a["boardRealTime"]);
    // CPU seconds over wall seconds is the number of cores the spinning threads held on average:
    // 120 s within 20 s are 6.0 cores. This and the text above are set before the stream's success
    // is tested, so a failed row still shows its conditions.
    row.anchor = std::to_string(cores) + " cores, busy " + fixed(100 * busyShare, 1) +
                 " % of the time; the spinning threads had " + fixed(cpuSeconds / wallSeconds, 1) +
                 " of them";
    if (!a.ok) {
        row.notes.push_back(row.figure + ": the stream failed: " + a.output);
        return row;
    }
    row.measured = "the board heard " + gapsHeard(a) + ", the player told " + gapsTold(a);
    row.ratio = "-";
    // Both counts have to be 0. A gap that only the board or only the player noticed is a miss as
    // well.
    row.verdict = a["underruns"] == 0 && a["reported"] == 0 ? Row::Met : Row::Missed;
    return row;
}

}  // namespace morvane::bench
