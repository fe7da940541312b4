/*
 * Measures the CPU time and waits per block of the shipped player and of two simpler streamers, on
 * simulated usbfs boards. usbfsCostFigure starts three host processes a round and hands each its
 * plan as arguments, which usbfsHost reads back. There streamRun makes a board, starts the
 * streamer under the preload and takes the accounts of its threads at two points of the stream;
 * the difference is the tally. The host prints the tally as text and the parent parses it, so the
 * order of fields must agree on both sides of each exchange.
 */
#include "bench/UsbfsCost.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/IoctlAccount.h"
#include "bench/Platform.h"
#include "bench/ProcessThreads.h"
#include "stream/StreamTiming.h"
#include "tests/usbfs/UsbfsBoard.h"

namespace morvane::bench {

namespace {

// The file, the board's pace and the time allowed for a stream are all worked out from this rate.
constexpr uint32_t kRate = 192000;

// What the threads of one streaming process did over the blocks measured.
struct Tally {
    int64_t blocks = 0;
    int64_t cpuNs = 0;
    int64_t waits = 0;
    int64_t ioctls = 0;  // the part of the above inside ioctl calls
    int64_t ioctlCpuNs = 0;
    int64_t ioctlWaits = 0;
    int64_t boardCpuNs = 0;  // the board's threads, in the host process
    int threads = 0;         // the streaming process's, at the end
    size_t underruns = 0;

    // Gives zero when no blocks were measured, rather than dividing by zero.
    double per(int64_t v) const { return blocks > 0 ? double(v) / double(blocks) : 0; }
};

// One streaming process's figures per block.
struct PerBlock {
    double us = 0, waits = 0;
    double outsideUs = 0, outsideWaits = 0;  // outside ioctl calls
    double ioctls = 0;
    double boardUs = 0;
    int threads = 0;
};

// Over 100 blocks, 5,000,000 ns of CPU are 50 us per block; if 2,000,000 of them fell inside ioctl
// calls, outsideUs is 30.
PerBlock perBlockOf(const Tally& t) {
    PerBlock b;
    b.us = t.per(t.cpuNs) / 1e3;
    b.waits = t.per(t.waits);
    b.outsideUs = t.per(t.cpuNs - t.ioctlCpuNs) / 1e3;
    b.outsideWaits = t.per(t.waits - t.ioctlWaits);
    b.ioctls = t.per(t.ioctls);
    b.boardUs = t.per(t.boardCpuNs) / 1e3;
    b.threads = t.threads;
    return b;
}

// Takes its own copy because it sorts. An even count gives the mean of the middle two, so 1, 2, 4
// and 9 give 3.
double median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each figure's median over the rounds.
PerBlock medianOf(const std::vector<Tally>& runs) {
    // The member pointer picks which figure to collect. Medians are taken field by field, so us
    // and outsideUs may come from different rounds and need not add up within one.
    auto of = [&](double PerBlock::*field) {
        std::vector<double> v;
        for (const Tally& t : runs) {
            v.push_back(perBlockOf(t).*field);
        }
        return median(v);
    };
    PerBlock m;
    m.us = of(&PerBlock::us);
    m.waits = of(&PerBlock::waits);
    m.outsideUs = of(&PerBlock::outsideUs);
    m.outsideWaits = of(&PerBlock::outsideWaits);
    m.ioctls = of(&PerBlock::ioctls);
    m.boardUs = of(&PerBlock::boardUs);
    // A count has no use for a median, so the most threads seen in any round is kept.
    for (const Tally& t : runs) {
        m.threads = std::max(m.threads, t.threads);
    }
    return m;
}

// One stream and the blocks it is measured over.
struct Plan {
    std::string kind;  // "program", "window" or "alone"
    std::string file;
    uint64_t dataBytes = 0;
    // from must lie below to, or no blocks are measured and the tally is refused; to must not
    // exceed the blocks in the file, or the wait for it runs out.
    size_t from = 0, to = 0;  // from the from-th bulk URB's submission to the to-th
    unsigned reapWaitMs = 0;
    std::string accountPath;

    uint64_t blocks() const { return dataBytes / blockSizeFor(0); }
    // usbfsHost takes the seven values after the flag by position, so a field added or moved here
    // must be changed there too.
    std::vector<std::string> hostArgs(const std::string& self) const {
        return {self,
                "--usbfs-host",
                kind,
                file,
                std::to_string(dataBytes),
                std::to_string(from),
                std::to_string(to),
                std::to_string(reapWaitMs),
                accountPath};
    }
};

// The ioctl account the child's preloaded library keeps, mapped here too.
class SharedAccount {
  public:
    // On any failure account_ stays null, which the user must check through get(). Truncating
    // first drops the counts of an earlier round, as the same path is used again.
    explicit SharedAccount(const std::string& path) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            return;
        }
        // The file must have its full size before the mapping is used: touching a mapped page past
        // the end of a file raises SIGBUS.
        if (ftruncate(fd, sizeof(IoctlAccount)) == 0) {
            void* p =
                mmap(nullptr, sizeof(IoctlAccount), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            account_ = p == MAP_FAILED ? nullptr : static_cast<IoctlAccount*>(p);
        }
        // The mapping holds its own reference to the file, so the descriptor is no longer needed.
        close(fd);
    }
    ~SharedAccount() {
        if (account_ != nullptr) {
            munmap(account_, sizeof(IoctlAccount));
        }
    }
    // A copy would unmap the same pages a second time.
    SharedAccount(const SharedAccount&) = delete;
    SharedAccount& operator=(const SharedAccount&) = delete;

    const IoctlAccount* get() const { return account_; }

  private:
    IoctlAccount* account_ = nullptr;  // a fresh file reads as zeros
};

// The counters as they stood at one point of the stream. They are running totals, so a single one
// says nothing; the tally is the difference of two.
struct Moment {
    size_t submitted = 0;
    std::vector<ThreadAccount> program, board;
    int64_t ioctls = 0, ioctlCpuNs = 0, ioctlWaits = 0;
};

// Runs the plan's stream under umockdev's preload against a board made here,
// paced at 192k, and accounts for every thread of its process between the
// two moments the board sees the window's first and last URB. The board's
// threads live in this process: every thread here but the calling one, which
// only waits.
Tally streamRun(const Plan& plan, std::string& error) {
    // Stays all zeros on the failure paths, so the caller must look at error before using it.
    Tally tally;
    // The plan's "program" is the shipped player; the other kinds run this same executable in its
    // floor mode.
    const std::vector<std::string> argv =
        plan.kind == "program"
            ? std::vector<std::string>{MORVANE_PLAY_LIBUSB, plan.file}
            : std::vector<std::string>{ownExecutable(), "--usbfs-floor", plan.kind, plan.file,
                                       std::to_string(plan.dataBytes)};
    test::UsbfsBoard::Config config;
    config.reapWaitMs = plan.reapWaitMs;
    test::UsbfsBoard board(config);
    board.setCompletion(test::UsbfsBoard::Completion::Paced, kRate);
    // Made before the child starts, since the child is given the path in its environment.
    const SharedAccount account(plan.accountPath);
    if (account.get() == nullptr) {
        error = "cannot make the ioctl account " + plan.accountPath;
        return tally;
    }

    StartedChild child(argv, {std::string("LD_PRELOAD=") + MORVANE_BENCH_PRELOAD,
                              std::string(kIoctlAccountVariable) + "=" + plan.accountPath});
    if (child.pid() < 0) {
        error = "cannot start " + argv[0];
        return tally;
    }
    const double blockSeconds = double(blockSizeFor(0)) / double(bytesPerSecond(kRate));
    // The stream's own playing time plus 20 s: a 10 s stream may take 30 s to reach the URB waited
    // for.
    const unsigned timeoutMs = unsigned(double(plan.blocks()) * blockSeconds * 1000) + 20000;
    const int self = currentThreadId();
    // Waits until at least n URBs are submitted, then reads the counters in a fixed order, so that
    // the delay between the reads falls on both moments alike.
    auto take = [&](size_t n, Moment& m) {
        if (!board.waitForBulkSubmitted(n, timeoutMs)) {
            return false;
        }
        // Read again rather than taken as n, because more may have been submitted since the wait
        // was met.
        m.submitted = board.bulkSubmitted();
        m.program = threadAccounts(child.pid());
        m.board = threadAccounts(0);
        m.ioctls = account.get()->calls.load();
        m.ioctlCpuNs = account.get()->cpuNs.load();
        m.ioctlWaits = account.get()->waits.load();
        return true;
    };
    Moment m0, m1;
    if (!take(plan.from, m0) || !take(plan.to, m1)) {
        // Killed before finish(), so that a stalled stream is not left running while its output is
        // collected.
        child.kill();
        error = argv[0] + " did not stream to the board: " + child.finish().output;
        return tally;
    }
    const ChildRun run = child.finish();
    if (run.exitStatus != 0) {
        error =
            argv[0] + " ended with status " + std::to_string(run.exitStatus) + ": " + run.output;
        return tally;
    }
    const ThreadsDone program = threadsDone(m0.program, m1.program);
    // Each thread's share, for the progress report: the streaming thread
    // makes the ioctls, the others are the window and libusb's own.
    std::vector<double> shares;
    for (const ThreadAccount& a : m1.program) {
        // A thread that is missing from the first moment started in between, so its time counts
        // from zero.
        auto was = std::find_if(m0.program.begin(), m0.program.end(),
                                [&](const ThreadAccount& b) { return b.tid == a.tid; });
        // At least 1, so that equal counts do not divide by zero.
        shares.push_back(double(a.cpuNs - (was != m0.program.end() ? was->cpuNs : 0)) / 1e3 /
                         double(std::max<size_t>(m1.submitted - m0.submitted, 1)));
    }
    // Sorting through reverse iterators puts the largest share first.
    std::sort(shares.rbegin(), shares.rend());
    std::string line = "each thread, us per block:";
    for (double share : shares) {
        line += " " + fixed(share, 1);
    }
    // Goes to standard output ahead of the tally; the parent shows whatever precedes the tally as
    // part of its progress report.
    std::printf("%s\n", line.c_str());
    const ThreadsDone boardThreads = threadsDone(m0.board, m1.board, self);
    // The time of a thread that ended between the moments is missing from the second account, so
    // the difference would come out too low; no figure is given then.
    if (m1.program.empty() || program.ended > 0) {
        error = argv[0] + ": its threads could not be accounted for";
        return tally;
    }
    // The counts seen, not those asked for: a plan of 32 to 184 that was caught at 33 and 184
    // divides by 151 blocks.
    tally.blocks = int64_t(m1.submitted - m0.submitted);
    tally.cpuNs = program.cpuNs;
    tally.waits = program.waits;
    tally.ioctls = m1.ioctls - m0.ioctls;
    tally.ioctlCpuNs = m1.ioctlCpuNs - m0.ioctlCpuNs;
    tally.ioctlWaits = m1.ioctlWaits - m0.ioctlWaits;
    tally.threads = program.threads;
    tally.boardCpuNs = boardThreads.cpuNs;
    // Read once at the end, so it covers the whole stream and not just the blocks measured.
    tally.underruns = board.underruns();
    return tally;
}

// A host's answer on its standard output: the tally's fields in order.
std::string tallyLine(const Tally& t) {
    // Room for the widest values: seven of up to 20 characters, an int of 11 and a size of 20,
    // with the word and spaces, come to under 190.
    char line[256];
    std::snprintf(line, sizeof line, "tally %lld %lld %lld %lld %lld %lld %lld %d %zu\n",
                  (long long)t.blocks, (long long)t.cpuNs, (long long)t.waits, (long long)t.ioctls,
                  (long long)t.ioctlCpuNs, (long long)t.ioctlWaits, (long long)t.boardCpuNs,
                  t.threads, t.underruns);
    return line;
}

// Searches from the end, because the thread report is printed before the tally. All nine values
// must convert and blocks must be above zero; on false, t may be partly filled.
bool parseTally(const std::string& output, Tally& t) {
    const size_t at = output.rfind("tally ");
    // The %lld conversions need long long objects, which int64_t need not be, so the values pass
    // through here.
    long long v[7];
    return at != std::string::npos &&
           std::sscanf(output.c_str() + at, "tally %lld %lld %lld %lld %lld %lld %lld %d %zu",
                       &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &t.threads,
                       &t.underruns) == 9 &&
           (t.blocks = v[0], t.cpuNs = v[1], t.waits = v[2], t.ioctls = v[3], t.ioctlCpuNs = v[4],
            t.ioctlWaits = v[5], t.boardCpuNs = v[6], t.blocks > 0);
}

std::string describe(const PerBlock& b) {
    return fixed(b.us, 1) + " us and " + fixed(b.waits, 2) +
           " waits per block, of which outside the ioctls " + fixed(b.outsideUs, 1) + " us and " +
           fixed(b.outsideWaits, 2) + " waits; " + fixed(b.ioctls, 2) + " ioctls";
}

}  // namespace

// Exits with 2 for a wrong number of arguments, 1 for a failed measurement and 0 with a tally. The
// error text goes to standard output too, where the parent picks it up for the row's note.
int usbfsHost(const std::vector<std::string>& args) {
    if (args.size() != 7) {
        return 2;
    }
    Plan plan;
    plan.kind = args[0];
    plan.file = args[1];
    plan.dataBytes = std::strtoull(args[2].c_str(), nullptr, 10);
    plan.from = std::strtoul(args[3].c_str(), nullptr, 10);
    plan.to = std::strtoul(args[4].c_str(), nullptr, 10);
    plan.reapWaitMs = unsigned(std::strtoul(args[5].c_str(), nullptr, 10));
    plan.accountPath = args[6];
    std::string error;
    const Tally t = streamRun(plan, error);
    if (!error.empty()) {
        std::printf("%s\n", error.c_str());
        return 1;
    }
    std::fputs(tallyLine(t).c_str(), stdout);
    return 0;
}

Row usbfsCostFigure(const Options& options) {
    Row row;
    row.figure = "CPU per block, libusb build, 192k";
    row.goal = "at most 1.25 x the design's floor";

    // The smoke run streams as little as the ring allows; its figures mean
    // nothing.
    const int rounds = options.smoke ? 1 : 3;
    const uint64_t blocks = options.smoke ? RING_DEPTH + 4 : 188;
    const uint64_t dataBytes = blocks * blockSizeFor(0);
    const std::string file = options.scratch + "/usbfs-192k.wav";
    if (writeWaveFile(file, kRate, dataBytes, false).empty()) {
        row.notes.push_back(row.figure + ": could not write " + file);
        return row;
    }
    const char* const kinds[] = {"program", "window", "alone"};
    const char* const names[] = {"morvane-play", "the design's floor", "the single-threaded floor"};
    Plan plans[3];
    for (int i = 0; i < 3; ++i) {
        plans[i].kind = kinds[i];
        plans[i].file = file;
        plans[i].dataBytes = dataBytes;
        // Starts after the ring has been filled, so that the first burst of submissions is not
        // measured. The smoke run measures from RING_DEPTH + 1 to RING_DEPTH + 3, two blocks.
        plans[i].from = options.smoke ? RING_DEPTH + 1 : 2 * RING_DEPTH;
        // Stops short of the last block, at 184 of 188, so that the streamer's threads are still
        // there to be accounted for at the second moment.
        plans[i].to = size_t(blocks) - (options.smoke ? 1 : 4);
        plans[i].reapWaitMs = options.reapWaitMs;
        // One path per kind: the three hosts run together and would otherwise add to the same
        // counters.
        plans[i].accountPath = options.scratch + "/ioctl-account-" + kinds[i];
    }
    const Plan& plan = plans[0];

    const double seconds = double(dataBytes) / double(bytesPerSecond(kRate));
    std::fprintf(stderr,
                 "libusb: morvane-play and two floors side by side on usbfs boards, %d x %.1f s\n",
                 rounds, seconds);
    // The three streams run at the same time, each with a board of its own in
    // a process of its own (one umockdev test bed a process), so that they
    // meet the same machine; rounds give a median.
    const std::string self = ownExecutable();
    std::vector<Tally> runs[3];
    std::string error;
    for (int r = 0; r < rounds && error.empty(); ++r) {
        std::unique_ptr<StartedChild> hosts[3];
        // All three are started before any is waited for; finishing one inside this loop would run
        // them in turn.
        for (int i = 0; i < 3; ++i) {
            hosts[i] = std::make_unique<StartedChild>(plans[i].hostArgs(self));
        }
        for (int i = 0; i < 3; ++i) {
            const ChildRun run = hosts[i]->finish();
            Tally t;
            if (run.exitStatus != 0 || !parseTally(run.output, t)) {
                error = std::string(names[i]) + ": " +
                        (run.output.empty() ? "the board's host failed" : run.output);
                // Goes on to the next host, so that all of this round are finished; the error then
                // ends the rounds.
                continue;
            }
            std::fprintf(stderr, "  round %d, %s: %s; %s", r + 1, names[i],
                         describe(perBlockOf(t)).c_str(),
                         run.output.substr(0, run.output.rfind("tally ")).c_str());
            runs[i].push_back(t);
        }
    }
    std::remove(file.c_str());
    for (const Plan& p : plans) {
        std::remove(p.accountPath.c_str());
    }

    row.how = "morvane-play (the shipped libusb build) in a child process streaming " +
              fixed(seconds, 1) + " s at 192k to the usbfs board (umockdev) paced at 192k, " +
              "a reap that finds nothing held up to " + std::to_string(plan.reapWaitMs) +
              " ms for a completion as the kernel's poll would be; CPU and waits of every "
              "thread of its process from URB " +
              std::to_string(plan.from) + " to " + std::to_string(plan.to) +
              ", the part inside ioctl calls (under umockdev a socket conversation with the "
              "board, not a kernel call) counted apart; " +
              std::to_string(rounds) + " rounds, each beside the floors";
    // Past this point no host has failed, so the three lists hold one tally per round, which the
    // ratios below rely on when they share an index.
    if (!error.empty()) {
        row.notes.push_back(row.figure + ": " + error);
        return row;
    }
    // The machines this runs on are shared: a round can meet a busy spell.
    // Each figure is the median over the rounds, the ratios the median of
    // each round's own ratio.
    const PerBlock program = medianOf(runs[0]);
    const PerBlock design = medianOf(runs[1]);
    const PerBlock alone = medianOf(runs[2]);
    row.anchor =
        "the design's floor (one completion through libusb, then one window call to a "
        "second thread and the wait for its answer): " +
        describe(design) + ". A bare single-threaded streamer of 16 transfers: " + describe(alone) +
        ". Same board, file and priority; medians of the rounds";
    row.measured = describe(program) + "; " + std::to_string(program.threads) +
                   " threads; over the design's floor outside the ioctls: " +
                   fixed(program.outsideUs - design.outsideUs, 1) + " us and " +
                   fixed(program.outsideWaits - design.outsideWaits, 2) +
                   " waits (the board's own threads: " + fixed(program.boardUs, 1) +
                   " us per block, not counted)";
    // floor indexes runs: 1 is the design's floor, 2 the single-threaded one. Each ratio compares
    // two streams of the same round, so a busy spell weighs on both sides.
    auto ratios = [&](int floor, bool outside) {
        std::vector<double> out;
        for (size_t r = 0; r < runs[0].size(); ++r) {
            const PerBlock p = perBlockOf(runs[0][r]);
            const PerBlock f = perBlockOf(runs[size_t(floor)][r]);
            const double a = outside ? p.outsideUs : p.us;
            const double b = outside ? f.outsideUs : f.us;
            out.push_back(b > 0 ? a / b : 0);
        }
        return median(out);
    };
    const double toDesign = ratios(1, true);
    row.ratio = "outside the ioctls: " + fixed(toDesign, 2) + " x the design's floor, " +
                fixed(ratios(2, true), 2) +
                " x the single-threaded floor; all of it: " + fixed(ratios(1, false), 2) + " and " +
                fixed(ratios(2, false), 2);
    // Judged on the time outside the ioctls alone, since inside them the simulated board's
    // conversation is measured and not a kernel call. The ratios over all of the time are just
    // shown.
    row.verdict = toDesign <= 1.25 ? Row::Met : Row::Missed;
    // A board that ran dry is noted but leaves the verdict as it is.
    for (int i = 0; i < 3; ++i) {
        size_t underruns = 0;
        for (const Tally& t : runs[i]) {
            underruns += t.underruns;
        }
        if (underruns > 0) {
            row.notes.push_back(row.figure + ": the board ran dry " + std::to_string(underruns) +
                                " times under " + names[i]);
        }
    }
    return row;
}

}  // namespace morvane::bench
