// The shipped morvane-play on the usbfs board under a sweep of address-space
// limits (RLIMIT_AS): wherever memory runs out, a board that was sent its
// start request is sent its stop request too. The limits come from the
// program's own needs on this machine, found at run time: the least limit a
// whole stream plays under, and the least one the start request goes out
// under. Between the two the stream runs out of memory somewhere on its way;
// the pages just above the start's edge, where it runs out at once, are each
// tried.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doubles/UsbfsBoard.h"
#include "fixtures/ChildProcess.h"
#include "tests/fixtures/StreamExpect.h"

namespace morvane::test {
namespace {

struct Outcome {
    bool played = false;   // exit status 0
    bool started = false;  // the board was sent its start request
    bool stopped = false;  // ...and after it, as the last request, its stop
    bool ended = false;    // the program ended by itself
    std::string said;
};

class UsbfsMemoryLimitTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string path;
    const long pageKiB = sysconf(_SC_PAGESIZE) / 1024;

    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "a sanitizer reserves more address space than any limit leaves";
#endif
        WaveLayout layout;
        layout.sampleRate = 48000;
        layout.dataBytes = 40ull * kSmallBlock;
        path = dir.writeWave("file.wav", layout);
    }

    Outcome playUnder(long limitKiB) const {
        UsbfsBoard board;
        ChildProcess::Setup setup;
        setup.args = {"-c",         "ulimit -v \"$1\" && shift && exec \"$@\"",
                      "sh",         std::to_string(limitKiB),
                      MORVANE_PLAY, path};
        const ChildResult r = runChild("/bin/sh", setup);
        Outcome o;
        o.played = r.exitStatus == 0;
        o.ended = r.signal == 0 && !r.timedOut && r.exitStatus >= 0;
        o.said = r.err;
        const std::vector<std::string> order = requestOrder(board.events());
        const auto start = std::find(order.begin(), order.end(), "start");
        o.started = start != order.end();
        o.stopped = o.started && order.back() == "stop";
        return o;
    }

    // The least limit, in whole pages between `low` (where `holds` is false)
    // and `high` (where it is true), at which `holds` is true.
    template <typename Holds>
    long leastLimit(long low, long high, Holds holds) const {
        while (high - low > pageKiB) {
            const long mid = low + (high - low) / 2 / pageKiB * pageKiB;
            (holds(playUnder(mid)) ? high : low) = mid;
        }
        return high;
    }
};

TEST_F(UsbfsMemoryLimitTest, EveryBoardSentItsStartIsSentItsStop) {
    // Too little for the program to load; enough for any stream.
    long low = 1024;
    long high = 64l * 1024;
    while (!playUnder(high).played) {
        low = high;
        high *= 2;
        ASSERT_LE(high, 4l * 1024 * 1024) << "the program never plays: " << playUnder(high).said;
    }
    const long playsKiB = leastLimit(low, high, [](const Outcome& o) { return o.played; });
    const long startsKiB = leastLimit(low, playsKiB, [](const Outcome& o) { return o.started; });
    SCOPED_TRACE("plays from " + std::to_string(playsKiB) + " KiB, starts from " +
                 std::to_string(startsKiB) + " KiB");

    std::vector<long> limits;
    for (long i = -2; i < 24; ++i) {
        limits.push_back(startsKiB + i * pageKiB);
    }
    const long steps = 16;
    for (long i = 1; i < steps; ++i) {
        limits.push_back(startsKiB + (playsKiB - startsKiB) * i / steps / pageKiB * pageKiB);
    }
    for (long i = 1; i <= 4; ++i) {
        limits.push_back(playsKiB - i * pageKiB);
    }

    size_t failedStreams = 0;
    for (const long limit : limits) {
        SCOPED_TRACE("limit " + std::to_string(limit) + " KiB");
        const Outcome o = playUnder(limit);
        EXPECT_TRUE(o.ended);
        if (o.started) {
            EXPECT_TRUE(o.stopped) << o.said;
        }
        if (o.started && !o.played) {
            ++failedStreams;
        }
    }
    // The sweep reached the limits it is for.
    EXPECT_GT(failedStreams, 0u);
}

}  // namespace
}  // namespace morvane::test
