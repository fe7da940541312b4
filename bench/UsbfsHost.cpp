// The host process of one paced usbfs stream (see UsbfsStreams.h). It runs
// under umockdev-wrapper, so its own libusb layer, and a morvane-play it
// starts, reach the board it makes.

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/Platform.h"
#include "bench/UsbfsStreams.h"
#include "device/LibusbUsbLayer.h"
#include "device/VendorRequests.h"
#include "doubles/ScriptedView.h"
#include "doubles/UsbfsBoard.h"
#include "player/Commands.h"
#include "player/PlayerState.h"
#include "player/Transport.h"
#include "player/UiCallQueue.h"
#include "stream/StreamTiming.h"
#include "stream/WorkerThread.h"

namespace morvane::bench {

namespace {

using Clock = test::UsbfsBoard::Clock;
using Event = test::UsbfsBoard::Event;

// How long the board holds a reap that finds nothing, waiting for a
// completion: its stand-in for the kernel's blocking poll, without which
// libusb's event loop spins under umockdev (see UsbfsBoard).
constexpr unsigned kReapWaitMs = 250;

// Out of line: GCC 12 misreads the inlined default of Config::endpoints.
[[gnu::noinline]] test::UsbfsBoard::Config boardConfig() {
    test::UsbfsBoard::Config config;
    config.reapWaitMs = kReapWaitMs;
    return config;
}

// Gives every thread of this process but the caller the highest real-time
// priority; true when the system allowed it for all. Called right after the
// board is made, they are the board's: its clock and the emulation's thread
// that answers the ioctls. They stand for the board's hardware and the
// kernel's USB stack, which a busy machine does not hold up; at an ordinary
// priority a load would delay their answers and their clock, and the board
// would hear gaps the player never left.
bool raiseOtherThreads() {
    const long self = syscall(SYS_gettid);
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_RR);
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return false;
    }
    bool all = true;
    while (const dirent* entry = readdir(tasks)) {
        const long tid = std::atol(entry->d_name);
        if (tid > 0 && tid != self) {
            all = sched_setscheduler(pid_t(tid), SCHED_RR, &param) == 0 && all;
        }
    }
    closedir(tasks);
    return all;
}

// The board paced at 192k, its threads raised.
struct PacedBoard {
    explicit PacedBoard(const test::UsbfsBoard::Config& config = boardConfig()) : board(config) {
        board.setCompletion(test::UsbfsBoard::Completion::Paced, kUsbfsRate);
    }

    test::UsbfsBoard board;
    const bool realTime = raiseOtherThreads();
};

// The player as the window runs it, on the real libusb layer, with this
// process's main thread as its window's thread. The board comes first, so
// the layer's libusb context sees it.
struct HostedPlayer {
    explicit HostedPlayer(const test::UsbfsBoard::Config& config = boardConfig()) : paced(config) {
        initialise(state);
    }
    ~HostedPlayer() {
        if (!state.workerThread.exited()) {
            stop(state);
            waitForStreamEnd(10000);
        }
    }
    HostedPlayer(const HostedPlayer&) = delete;
    HostedPlayer& operator=(const HostedPlayer&) = delete;

    // Open File on `path`; true when it offers Play.
    bool open(const std::string& path) {
        screen.fileAnswers.push_back(path);
        openFile(state);
        return screen.enabled[Button::Play] && screen.messages.empty();
    }
    bool serveUntil(const std::function<bool()>& done, unsigned timeoutMs) {
        return queue.serveUntil(done, timeoutMs);
    }
    bool waitForStreamEnd(unsigned timeoutMs) {
        return serveUntil([this] { return state.workerThread.exited(); }, timeoutMs);
    }
    // When the board got the first event at or after `from` that `pick`
    // accepts; the clock's zero when none.
    template <typename Pick>
    Clock::time_point firstEvent(Clock::time_point from, Pick pick) const {
        for (const Event& e : board.events()) {
            if (e.at >= from && pick(e)) {
                return e.at;
            }
        }
        return {};
    }

    PacedBoard paced;
    test::UsbfsBoard& board = paced.board;
    LibusbUsbLayer usb;
    FaultyAudioFile file;
    test::ScriptedView screen;
    UiCallQueue queue{screen};
    PlayerState state{queue, usb, file};
};

int fail(const std::string& why) {
    std::printf("%s\n", why.c_str());
    return 1;
}

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// "Playback was interrupted N times (T s in all)...": N and T in seconds.
void readGapSentence(const std::string& said, double& gaps, double& seconds) {
    const size_t count = said.find_first_of("0123456789");
    gaps = count != std::string::npos ? std::strtod(said.c_str() + count, nullptr) : 0;
    const size_t open = said.find('(');
    if (open == std::string::npos) {
        seconds = 0;
        return;
    }
    // Under a tenth of a second the sentence gives milliseconds.
    char* unit = nullptr;
    seconds = std::strtod(said.c_str() + open + 1, &unit);
    if (std::strncmp(unit, " ms", 3) == 0) {
        seconds /= 1000;
    }
}

int streamHost(const std::vector<std::string>& args) {
    if (args.size() != 4) {
        return 2;
    }
    HostedPlayer player;
    if (!player.open(args[0])) {
        return fail("stream: Open File does not offer Play for " + args[0]);
    }
    const FaultyAudioFile::Stall stall{std::strtoull(args[1].c_str(), nullptr, 10),
                                       std::chrono::milliseconds(std::atol(args[3].c_str())),
                                       std::chrono::milliseconds(std::atol(args[2].c_str()))};
    player.file.setStalls({stall});
    play(player.state);
    const unsigned timeoutMs =
        unsigned(int64_t(player.state.wave.totalSeconds) * 1000 + stall.lasts.count()) + 30000;
    if (!player.waitForStreamEnd(timeoutMs)) {
        return fail("stream: the stream did not end");
    }
    if (!player.screen.messages.empty()) {
        return fail("stream: the player said " + player.screen.messages.front());
    }
    double reported = 0, reportedSeconds = 0;
    if (!player.screen.notices.empty()) {
        readGapSentence(player.screen.notices.back(), reported, reportedSeconds);
    }
    std::printf(
        "result underruns=%zu silence=%.4f reported=%.0f reportedSeconds=%.1f stallsMet=%zu "
        "workerRealTime=%d boardRealTime=%d\n",
        player.board.underruns(),
        std::chrono::duration<double>(player.board.underrunTime()).count(), reported,
        reportedSeconds, player.file.stallsMet(), currentThreadMayRaisePriority() ? 1 : 0,
        player.paced.realTime ? 1 : 0);
    return 0;
}

// The player plays `file` and, once the stream is under way, its
// user-interface thread neither serves the worker nor runs for `holdMs`: a
// busy window or a stopped terminal. The gaps the board heard.
int holdHost(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        return 2;
    }
    HostedPlayer player;
    if (!player.open(args[0])) {
        return fail("hold: Open File does not offer Play for " + args[0]);
    }
    play(player.state);
    if (!player.serveUntil([&] { return player.board.bulkSubmitted() >= kRingDepth + 4; }, 10000)) {
        return fail("hold: the stream did not get under way");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(args[1].c_str())));
    const unsigned timeoutMs = unsigned(int64_t(player.state.wave.totalSeconds) * 1000) + 30000;
    if (!player.waitForStreamEnd(timeoutMs)) {
        return fail("hold: the stream did not end");
    }
    if (!player.screen.messages.empty()) {
        return fail("hold: the player said " + player.screen.messages.front());
    }
    std::printf("result underruns=%zu silence=%.4f reported=%zu\n", player.board.underruns(),
                std::chrono::duration<double>(player.board.underrunTime()).count(),
                player.screen.notices.size());
    return 0;
}

// The gap figure's board: paced at the file's rate, taking each transfer into
// a block's worth of buffer a block before it plays it, as the board does.
test::UsbfsBoard::Config bufferingBoardConfig(uint32_t hz) {
    test::UsbfsBoard::Config config = boardConfig();
    config.bufferBytes = blockSizeFor(rateIndexForHz(hz));
    return config;
}

// The player plays a file read at a set rate to that board: the gaps the
// board heard, and those the player told.
int throttledHost(const std::vector<std::string>& args) {
    if (args.size() != 3) {
        return 2;
    }
    const uint32_t hz = uint32_t(std::strtoul(args[1].c_str(), nullptr, 10));
    // The board before the player's libusb context, so that it sees it.
    test::UsbfsBoard board(bufferingBoardConfig(hz));
    board.setCompletion(test::UsbfsBoard::Completion::Paced, hz);
    const bool boardRealTime = raiseOtherThreads();
    LibusbUsbLayer usb;
    FaultyAudioFile file;
    test::ScriptedView screen;
    UiCallQueue queue{screen};
    PlayerState state{queue, usb, file};
    initialise(state);
    screen.fileAnswers.push_back(args[0]);
    openFile(state);
    if (!screen.enabled[Button::Play] || !screen.messages.empty()) {
        return fail("throttled: Open File does not offer Play for " + args[0]);
    }
    file.setReadRate(std::strtoull(args[2].c_str(), nullptr, 10));
    play(state);
    const unsigned timeoutMs = unsigned(int64_t(state.wave.totalSeconds) * 3000) + 30000;
    if (!queue.serveUntil([&] { return state.workerThread.exited(); }, timeoutMs)) {
        stop(state);
        queue.serveUntil([&] { return state.workerThread.exited(); }, 10000);
        return fail("throttled: the stream did not end");
    }
    if (!screen.messages.empty()) {
        return fail("throttled: the player said " + screen.messages.front());
    }
    double reported = 0, reportedSeconds = 0;
    if (!screen.notices.empty()) {
        readGapSentence(screen.notices.back(), reported, reportedSeconds);
    }
    const std::vector<Clock::duration> lengths = board.underrunLengths();
    double longest = 0;
    for (Clock::duration d : lengths) {
        longest = std::max(longest, std::chrono::duration<double>(d).count());
    }
    std::printf(
        "result underruns=%zu silence=%.4f longest=%.4f reported=%.0f reportedSeconds=%.1f "
        "workerRealTime=%d boardRealTime=%d\n",
        lengths.size(), std::chrono::duration<double>(board.underrunTime()).count(), longest,
        reported, reportedSeconds, currentThreadMayRaisePriority() ? 1 : 0, boardRealTime ? 1 : 0);
    return 0;
}

// "NAMEMedianMs=... NAMEMaxMs=..." for the answer.
std::string spread(const char* name, const std::vector<double>& ms) {
    const double most = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    char text[128];
    std::snprintf(text, sizeof text, " %sMedianMs=%.2f %sMaxMs=%.2f", name, median(ms), name, most);
    return text;
}

int commandsHost(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        return 2;
    }
    const int rounds = std::max(1, std::atoi(args[1].c_str()));
    HostedPlayer player;
    if (!player.open(args[0])) {
        return fail("commands: Open File does not offer Play for " + args[0]);
    }
    const auto block = std::chrono::duration_cast<std::chrono::microseconds>(usbfsBlockTime());
    std::vector<double> playMs, stopMs, watchMs, abortMs;
    for (int r = 0; r < rounds; ++r) {
        const size_t before = player.board.bulkSubmitted();
        const Clock::time_point played = Clock::now();
        play(player.state);
        // Under way: the ring primed and a few blocks refilled; then Stop
        // lands at a different point of a block each round.
        const bool underWay = player.serveUntil(
            [&] { return player.board.bulkSubmitted() >= before + kRingDepth + 4; }, 10000);
        player.serveUntil([] { return false; }, unsigned(block.count() * r / rounds / 1000));
        const Clock::time_point stopped = Clock::now();
        stop(player.state);
        if (!underWay || !player.waitForStreamEnd(10000) || !player.screen.messages.empty()) {
            return fail("commands: the stream did not run and end as it should");
        }
        const Clock::time_point firstBulk = player.firstEvent(
            played, [&](const Event& e) { return e.kind == Event::Bulk && e.urb == before; });
        // The worker's abort begins with the first discard.
        const Clock::time_point abort =
            player.firstEvent(stopped, [](const Event& e) { return e.kind == Event::Discard; });
        const Clock::time_point stopRequest = player.firstEvent(stopped, [](const Event& e) {
            return e.kind == Event::Control && e.setup.bRequest == VR_STOP;
        });
        if (firstBulk == Clock::time_point{} || abort == Clock::time_point{} ||
            stopRequest == Clock::time_point{}) {
            return fail("commands: the board missed the first transfer, the abort or VR_STOP");
        }
        playMs.push_back(msBetween(played, firstBulk));
        stopMs.push_back(msBetween(stopped, stopRequest));
        watchMs.push_back(msBetween(stopped, abort));
        abortMs.push_back(msBetween(abort, stopRequest));
    }
    std::printf("result%s%s%s%s\n", spread("play", playMs).c_str(), spread("stop", stopMs).c_str(),
                spread("watch", watchMs).c_str(), spread("abort", abortMs).c_str());
    return 0;
}

// When the board stopped playing what it had been given before `t`: the
// last of those transfers it completed, or was cancelled while playing.
Clock::time_point dataEndBefore(const std::vector<test::UsbfsBoard::BulkUrb>& urbs,
                                Clock::time_point t) {
    Clock::time_point end{};
    for (const test::UsbfsBoard::BulkUrb& urb : urbs) {
        if (urb.submitted < t && urb.taken > 0) {
            end = std::max(end, urb.finished);
        }
    }
    return end;
}

// When the board began to play the first transfer given after `t` that holds
// sound, not only silence; the clock's zero when none did.
Clock::time_point soundAfter(const std::vector<test::UsbfsBoard::BulkUrb>& urbs,
                             Clock::time_point t) {
    for (const test::UsbfsBoard::BulkUrb& urb : urbs) {
        if (urb.submitted >= t && urb.taken > 0 &&
            std::any_of(urb.data.begin(), urb.data.end(), [](uint8_t b) { return b != 0; })) {
            return urb.started;
        }
    }
    return {};
}

int transportHost(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        return 2;
    }
    const int rounds = std::max(1, std::atoi(args[1].c_str()));
    // Reaps answered at once: a pause or a seek wakes the worker's wait with
    // libusb's wake, which ends the kernel's poll but not a reap the board
    // holds, and these figures are of when the board hears what it is sent.
    test::UsbfsBoard::Config config = boardConfig();
    config.reapWaitMs = 0;
    HostedPlayer player(config);
    if (!player.open(args[0])) {
        return fail("transport: Open File does not offer Play for " + args[0]);
    }
    const auto block = std::chrono::duration_cast<std::chrono::microseconds>(usbfsBlockTime());
    auto hold = [&](double blocks) {
        player.serveUntil([] { return false; }, unsigned(double(block.count()) * blocks / 1000));
    };
    play(player.state);
    if (!player.serveUntil([&] { return player.board.bulkSubmitted() >= kRingDepth + 4; }, 10000)) {
        return fail("transport: the stream did not get under way");
    }
    std::vector<Clock::time_point> paused, resumed, moved;
    for (int r = 0; r < rounds; ++r) {
        // Each command lands at a different point of a block.
        const double into = double(r) / rounds;
        hold(into);
        paused.push_back(Clock::now());
        pause(player.state);
        hold(4 + into);
        resumed.push_back(Clock::now());
        resume(player.state);
        hold(4 + into);
        moved.push_back(Clock::now());
        seekTo(player.state, r % 2 == 0 ? 5000000 : 1000000);
        hold(6);
    }
    stop(player.state);
    if (!player.waitForStreamEnd(10000) || !player.screen.messages.empty()) {
        return fail("transport: the stream did not run and end as it should");
    }
    const std::vector<test::UsbfsBoard::BulkUrb> urbs = player.board.bulkUrbs();
    std::vector<double> pauseMs, resumeMs, seekMs;
    for (int r = 0; r < rounds; ++r) {
        const Clock::time_point silent = dataEndBefore(urbs, paused[size_t(r)]);
        const Clock::time_point resumedSound = soundAfter(urbs, resumed[size_t(r)]);
        const Clock::time_point movedSound = soundAfter(urbs, moved[size_t(r)]);
        const char* missed = silent == Clock::time_point{}         ? "pause"
                             : resumedSound == Clock::time_point{} ? "resume"
                             : movedSound == Clock::time_point{}   ? "seek"
                                                                   : nullptr;
        if (missed != nullptr) {
            return fail(std::string("transport: the board did not hear round ") +
                        std::to_string(r + 1) + "'s " + missed);
        }
        pauseMs.push_back(msBetween(paused[size_t(r)], silent));
        resumeMs.push_back(msBetween(resumed[size_t(r)], resumedSound));
        seekMs.push_back(msBetween(moved[size_t(r)], movedSound));
    }
    std::printf("result%s%s%s\n", spread("pause", pauseMs).c_str(),
                spread("resume", resumeMs).c_str(), spread("seek", seekMs).c_str());
    return 0;
}

int programHost(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return 2;
    }
    PacedBoard paced;
    // The kernel counts this process's resident set in the child's peak; it
    // has only just started, and holds less than the program.
    // The child inherits this process's emulation: its ioctls reach the board.
    const int64_t started = wallNs();
    const test::ChildResult run = runProgram({MORVANE_PLAY_LIBUSB, args[0]});
    const double seconds = double(wallNs() - started) / 1e9;
    if (run.exitStatus != 0) {
        return fail("program: morvane-play ended with status " + std::to_string(run.exitStatus) +
                    ": " + run.out + run.err);
    }
    std::printf("result peakRssBytes=%lld underruns=%zu seconds=%.2f\n",
                static_cast<long long>(run.peakRssBytes), paced.board.underruns(), seconds);
    return 0;
}

// The calls strace -c counted of each system call in `names`, in all.
long long tracedCalls(const std::string& summary, const std::vector<std::string>& names) {
    std::FILE* f = std::fopen(summary.c_str(), "r");
    if (f == nullptr) {
        return -1;
    }
    long long calls = 0;
    char line[512];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // "% time  seconds  usecs/call  calls  [errors]  syscall"
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) {
            words.push_back(w);
        }
        if (words.size() >= 5 &&
            std::find(names.begin(), names.end(), words.back()) != names.end()) {
            calls += std::atoll(words[3].c_str());
        }
    }
    std::fclose(f);
    return calls;
}

int costHost(const std::vector<std::string>& args) {
    if (args.size() != 3 || (args[0] != "player" && args[0] != "bare")) {
        return 2;
    }
    const std::string& file = args[1];
    const bool traced = args[2] != "-";
    PacedBoard paced;
    std::vector<std::string> argv;
    if (traced) {
        argv = {"/usr/bin/strace", "-f", "-c", "-o", args[2]};
    }
    if (args[0] == "player") {
        argv.insert(argv.end(), {MORVANE_PLAY_LIBUSB, file});
    } else {
        argv.insert(argv.end(), {test::selfExecutable(), "--bare-streamer", file});
    }
    // The child is this process's only one, so its rusage is the children's.
    const int64_t cpu0 = childrenCpuNs();
    const test::ChildResult run = runProgram(argv);
    const int64_t cpuNs = childrenCpuNs() - cpu0;
    if (run.exitStatus != 0) {
        return fail("cost: " + args[0] + " ended with status " + std::to_string(run.exitStatus) +
                    ": " + run.out + run.err);
    }
    size_t blocks = 0;
    for (const test::UsbfsBoard::BulkUrb& urb : paced.board.bulkUrbs()) {
        blocks += urb.endpoint == kBulkOutAddress ? 1 : 0;
    }
    std::printf("result cpuNs=%lld blocks=%zu underruns=%zu peakRssBytes=%lld ioctls=%zu",
                static_cast<long long>(cpuNs), blocks, paced.board.underruns(),
                static_cast<long long>(run.peakRssBytes), paced.board.ioctls());
    if (traced) {
        std::printf(" futex=%lld fstat=%lld", tracedCalls(args[2], {"futex"}),
                    tracedCalls(args[2], {"fstat", "newfstatat", "statx"}));
    }
    std::printf("\n");
    return 0;
}

}  // namespace

int usbfsHost(const std::vector<std::string>& args) {
    if (args.empty()) {
        return 2;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "stream") {
        return streamHost(rest);
    }
    if (args[0] == "commands") {
        return commandsHost(rest);
    }
    if (args[0] == "transport") {
        return transportHost(rest);
    }
    if (args[0] == "throttled") {
        return throttledHost(rest);
    }
    if (args[0] == "hold") {
        return holdHost(rest);
    }
    if (args[0] == "program") {
        return programHost(rest);
    }
    if (args[0] == "cost") {
        return costHost(rest);
    }
    return 2;
}

}  // namespace morvane::bench
