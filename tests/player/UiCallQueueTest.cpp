#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "player/UiCallQueue.h"

namespace morvane {
namespace {

TEST(UiCallQueue, RunsWorkerCallsOnTheUiThreadAndWaitsForEach) {
    UiCallQueue queue;
    const auto ui = std::this_thread::get_id();
    std::atomic<int> ran{0};
    std::atomic<bool> wrongThread{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            queue.runAndWait([&] {
                wrongThread = wrongThread || std::this_thread::get_id() != ui;
                ++ran;
            });
        }
        returned = true;
    });
    // Nothing runs until the user-interface thread serves the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ran.load(), 0);
    EXPECT_TRUE(queue.serveUntil([&] { return returned.load(); }, 5000));
    worker.join();
    EXPECT_EQ(ran.load(), 50);
    EXPECT_FALSE(wrongThread.load());
}

TEST(UiCallQueue, CloseReleasesAWaitingCallerWithoutRunningIt) {
    UiCallQueue queue;
    std::atomic<bool> ran{false};
    std::thread worker([&] { queue.runAndWait([&] { ran = true; }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.close();
    worker.join();
    EXPECT_FALSE(ran.load());
    queue.runAndWait([&] { ran = true; });
    EXPECT_FALSE(ran.load());
}

TEST(UiCallQueue, CallsMadeOnTheUiThreadRunAtOnce) {
    UiCallQueue queue;
    bool ran = false;
    queue.runAndWait([&] { ran = true; });
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace morvane
