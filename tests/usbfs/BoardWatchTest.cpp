// The board watch behind the window's status line, on its own libusb context,
// against a board plugged into and pulled from the emulated bus.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "device/BoardWatchLibusb.h"
#include "doubles/UsbfsBoard.h"

namespace morvane::test {
namespace {

const std::string kBoardLine = "FX2LP board 04b4:1004 on bus 1 port 2";

// Out of line: GCC 12 misreads the inlined default of Config::endpoints.
[[gnu::noinline]] UsbfsBoard::Config unplugged(uint16_t vendor = 0x04B4,
                                               uint16_t product = 0x1004) {
    UsbfsBoard::Config config;
    config.present = false;
    config.vendor = vendor;
    config.product = product;
    return config;
}

// What the watch told its listener, in order.
class Heard {
  public:
    BoardWatch::Listener listener() {
        return [this](const std::string& status) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(status);
            changed_.notify_all();
        };
    }
    bool waitForLast(const std::string& status, unsigned timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return !lines_.empty() && lines_.back() == status; });
    }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

struct Mode {
    const char* name;
    LibusbBoardWatch::Options options;
};
const Mode kModes[] = {
    {"hotplug notices", {true, LibusbBoardWatch::kPollMs}},
    {"a look every 100 ms", {false, 100}},
};

TEST(BoardStatusText, NamesTheBoardThePlayerWouldUse) {
    const struct {
        std::vector<BoardLocation> boards;
        const char* text;
    } cases[] = {
        {{}, "No FX2LP board attached"},
        {{{{0x04B4, 0x1004}, 1, 7, {1, 4}}}, "FX2LP board 04b4:1004 on bus 1 port 1.4"},
        {{{{0x04B4, 0x8613}, 12, 3, {2}}, {{0x04B4, 0x1003}, 13, 2, {1}}},
         "FX2LP board 04b4:8613 on bus 12 port 2"},
        {{{{0x1D50, 0x6081}, 2, 1, {}}}, "FX2LP board 1d50:6081 on bus 2"},
        // Only a link slower than high speed is named.
        {{{{0x04B4, 0x1004}, 1, 7, {1, 4}, LinkSpeed::Full}},
         "FX2LP board 04b4:1004 on bus 1 port 1.4 (full speed)"},
        {{{{0x04B4, 0x1004}, 1, 7, {1}, LinkSpeed::Low}},
         "FX2LP board 04b4:1004 on bus 1 port 1 (low speed)"},
        {{{{0x04B4, 0x1004}, 1, 7, {1}, LinkSpeed::High}}, "FX2LP board 04b4:1004 on bus 1 port 1"},
        {{{{0x04B4, 0x1004}, 1, 7, {1}, LinkSpeed::Super}},
         "FX2LP board 04b4:1004 on bus 1 port 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(boardStatusText(c.boards), c.text);
    }
}

TEST(BoardWatch, FollowsPluggingWithoutTouchingTheBoard) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        UsbfsBoard board(unplugged());
        Heard heard;
        LibusbBoardWatch watch(mode.options);
        EXPECT_EQ(watch.followsHotplug(), mode.options.hotplug);
        watch.setListener(heard.listener());
        ASSERT_TRUE(heard.waitForLast(kMsgNoBoardAttached));

        board.plugIn();
        ASSERT_TRUE(heard.waitForLast(kBoardLine));
        board.vanish();
        ASSERT_TRUE(heard.waitForLast(kMsgNoBoardAttached));

        // Each change told once, and the board never saw an ioctl: nothing
        // opened it, let alone claimed it or sent it a request.
        EXPECT_EQ(heard.lines(),
                  (std::vector<std::string>{kMsgNoBoardAttached, kBoardLine, kMsgNoBoardAttached}));
        EXPECT_EQ(board.ioctls(), 0u);
        EXPECT_TRUE(board.events().empty());
        watch.setListener({});
    }
}

TEST(BoardWatch, LooksNotAtAllWhilePausedAndAtOnceOnResume) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        // A period long enough to tell a look on resume from the next poll.
        LibusbBoardWatch::Options options = mode.options;
        options.pollMs = 400;
        UsbfsBoard board(unplugged());
        Heard heard;
        LibusbBoardWatch watch(options);
        watch.setListener(heard.listener());
        ASSERT_TRUE(heard.waitForLast(kMsgNoBoardAttached));

        watch.pause();
        const uint64_t listed = watch.listings();
        board.plugIn();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // two and a half periods
        EXPECT_EQ(watch.listings(), listed);
        EXPECT_EQ(watch.status(), kMsgNoBoardAttached);

        const auto resumed = std::chrono::steady_clock::now();
        watch.resume();
        ASSERT_TRUE(heard.waitForLast(kBoardLine));
        EXPECT_LT(std::chrono::steady_clock::now() - resumed, std::chrono::milliseconds(300));
        // A new listener hears the line at once, though nothing changed.
        Heard later;
        watch.setListener(later.listener());
        EXPECT_TRUE(later.waitForLast(kBoardLine, 1000));
        watch.setListener({});
    }
}

TEST(BoardWatch, CountsTheBoardsTheUserAdded) {
    UsbfsBoard board(unplugged(0x1D50, 0x6081));
    board.plugIn();
    {
        LibusbBoardWatch watch;
        Heard heard;
        watch.setListener(heard.listener());
        EXPECT_TRUE(heard.waitForLast(kMsgNoBoardAttached));
        // The ids are read at every look. They change while the watch is
        // paused, so that no look reads the environment as it is written.
        watch.pause();
        setenv(kUsbIdsVariable, "1d50:6081", 1);
        watch.resume();
        EXPECT_TRUE(heard.waitForLast("FX2LP board 1d50:6081 on bus 1 port 2"));
        watch.setListener({});
    }
    unsetenv(kUsbIdsVariable);
}

}  // namespace
}  // namespace morvane::test
