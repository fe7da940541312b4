#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "doubles/ScriptedView.h"
#include "player/UiCallQueue.h"
#include "stream/WorkerThread.h"

namespace morvane::test {
namespace {

using Clock = std::chrono::steady_clock;

TEST(UiCallQueue, CarriesTheWorkersCallsToTheUiThreadInOrderAndWaitsForEach) {
    ScriptedView window;
    UiCallQueue queue(window);
    const auto ui = std::this_thread::get_id();
    std::atomic<bool> wrongThread{false};
    window.onCall = [&](const char*) {
        wrongThread = wrongThread || std::this_thread::get_id() != ui;
    };
    std::atomic<int> returned{0};
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            queue.view().setProgressPos(i);
            // Each call has run by the time it returns.
            if (window.progressHistory.size() != size_t(i) + 1) {
                wrongThread = true;
            }
            ++returned;
        }
    });
    // Nothing runs until the user-interface thread serves the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(returned.load(), 0);
    EXPECT_TRUE(window.progressHistory.empty());
    EXPECT_TRUE(queue.serveUntil([&] { return returned.load() == 50; }, 5000));
    worker.join();
    ASSERT_EQ(window.progressHistory.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(window.progressHistory[size_t(i)], i);
    }
    EXPECT_FALSE(wrongThread.load());
}

TEST(UiCallQueue, CallsMadeOnTheUiThreadRunAtOnce) {
    ScriptedView window;
    UiCallQueue queue(window);
    queue.view().enable(Button::Play, false);
    EXPECT_FALSE(window.enabled[Button::Play]);
}

TEST(UiCallQueue, TheWakeupAsksTheEventLoopForEveryQueuedCall) {
    ScriptedView window;
    UiCallQueue queue(window);
    std::atomic<int> wakes{0};
    queue.setWakeup([&] { ++wakes; });
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            queue.view().setProgressPos(i);
        }
    });
    // An event loop: runs the calls each time it is woken.
    int served = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (served < 3 && Clock::now() < deadline) {
        if (wakes.load() > served) {
            served += int(queue.runPending());
        }
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(served, 3);
    EXPECT_EQ(wakes.load(), 3);
}

TEST(UiCallQueue, CloseReleasesTheWorkerAndStopsCallingTheWakeup) {
    ScriptedView window;
    UiCallQueue queue(window);
    std::atomic<int> wakes{0};
    queue.setWakeup([&] { ++wakes; });
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    // A worker that keeps calling a window nobody serves any more.
    std::thread worker([&] {
        while (!stop.load()) {
            queue.view().setProgressPos(1);
            ++calls;
        }
    });
    while (wakes.load() == 0) {
        std::this_thread::yield();
    }
    queue.close();
    const int wakesAtClose = wakes.load();
    const int callsAtClose = calls.load();
    while (calls.load() < callsAtClose + 100) {
        std::this_thread::yield();
    }
    stop = true;
    worker.join();
    EXPECT_EQ(wakes.load(), wakesAtClose);
    EXPECT_TRUE(window.progressHistory.empty());
    queue.view().setProgressPos(2);  // on the user-interface thread, too
    EXPECT_TRUE(window.progressHistory.empty());
}

TEST(UiCallQueue, TheWorkerThreadsEndWakesAWaitAtOnce) {
    ScriptedView window;
    UiCallQueue queue(window);
    // The wait's own bound is 50 ms; a wake-up comes well before it. The
    // best of a few tries, as other tests may load the machine.
    auto best = Clock::duration::max();
    for (int i = 0; i < 3; ++i) {
        WorkerThread worker;
        worker.onExited = queue.workerEnded();
        std::atomic<int64_t> endedAt{0};
        ASSERT_TRUE(worker.start([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            endedAt = Clock::now().time_since_epoch().count();
        }));
        ASSERT_TRUE(queue.serveUntil([&] { return worker.exited(); }, 5000));
        best = std::min(best, Clock::now().time_since_epoch() - Clock::duration(endedAt.load()));
    }
    EXPECT_LT(best, std::chrono::milliseconds(30));
}

// While the board plays the worker goes one way: what it posts runs in order
// and is never lost, however long the user-interface thread stays away, and
// the poster goes on at once.
TEST(UiCallQueue, PostedCallsRunInOrderWithoutTheWorkerWaiting) {
    ScriptedView window;
    UiCallQueue queue(window);
    std::atomic<int> wakes{0};
    queue.setWakeup([&] { ++wakes; });
    std::vector<int> ran;
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i) {
            queue.post([&ran, i] { ran.push_back(i); });
        }
    });
    worker.join();  // returned with nothing served
    EXPECT_TRUE(ran.empty());
    // One wake-up for all of them: the first is still to be served.
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(queue.runPending(), 1000u);
    ASSERT_EQ(ran.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(ran[size_t(i)], i);
    }
}

// The published state: read once for any number of changes, the newest, and
// before a waited call that follows them.
TEST(UiCallQueue, PublishedStateIsReadOnceTheNewestAndBeforeAWaitedCall) {
    ScriptedView window;
    UiCallQueue queue(window);
    std::atomic<int> wakes{0};
    queue.setWakeup([&] { ++wakes; });
    std::mutex mutex;
    int published = 0;
    std::vector<int> read;
    queue.setPublishedReader([&] {
        std::lock_guard<std::mutex> lock(mutex);
        read.push_back(published);
    });
    std::thread worker([&] {
        for (int i = 1; i <= 10000; ++i) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                published = i;
            }
            queue.published(i % 2 == 0);  // half of them wake nobody
        }
    });
    worker.join();
    EXPECT_EQ(wakes.load(), 1);
    queue.runPending();
    EXPECT_EQ(read, std::vector<int>{10000});
    queue.runPending();
    EXPECT_EQ(read.size(), 1u);  // nothing new, nothing read

    // A waited call sees the state published before it.
    std::thread last([&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            published = 10001;
        }
        queue.published(false);
        queue.view().setProgressPos(7);
    });
    ASSERT_TRUE(queue.serveUntil([&] { return !window.progressHistory.empty(); }, 5000));
    last.join();
    EXPECT_EQ(read.back(), 10001);
}

// A worker that outlives its window: its end, told after the queue has gone,
// touches nothing of the queue's and no longer wakes the window (whose
// wake-up would reach an event loop that is gone). Freed memory it might
// still touch is AddressSanitizer's to find.
TEST(UiCallQueue, TheWorkersEndMayComeAfterTheQueueIsGone) {
    std::function<void()> ended;
    int wakes = 0;
    {
        ScriptedView window;
        UiCallQueue queue(window);
        queue.setWakeup([&wakes] { ++wakes; });
        ended = queue.workerEnded();
        ended();
        EXPECT_EQ(wakes, 1);
    }
    ended();
    EXPECT_EQ(wakes, 1);
}

}  // namespace
}  // namespace morvane::test
