#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "device/LibusbUsbLayer.h"
#include "device/VendorRequests.h"
#include "doubles/UsbfsBoard.h"
#include "tests/fixtures/StreamExpect.h"

// The usbfs board holding a reap that finds nothing, as the kernel's poll
// blocks, through the real libusb layer: the thread that waits for a transfer
// sleeps until the board completes one instead of spinning, and every way a
// wait ends still ends it.

namespace morvane::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kReapWaitMs = 250;

long msSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

long threadWaits() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// Out of line: GCC 12 misreads the inlined default of Config::endpoints.
[[gnu::noinline]] UsbfsBoard::Config holdingReaps() {
    UsbfsBoard::Config config;
    config.reapWaitMs = kReapWaitMs;
    return config;
}

struct HeldReapRig {
    HeldReapRig() : board(holdingReaps()) {
        usb.open(0);
        for (auto& buffer : buffers) {
            buffer.assign(kSmallBlock, 0x5A);
        }
        for (auto& slot : slots) {
            slot = usb.createSlot();
        }
    }
    void begin(size_t k) {
        ASSERT_TRUE(usb.beginTransfer(kBulkOutAddress, buffers[k].data(), kSmallBlock, *slots[k]));
    }
    TransferStatus finish(size_t k) {
        uint32_t moved = 0;
        return usb.finishTransfer(*slots[k], moved);
    }

    UsbfsBoard board;  // before the layer, so that its libusb context sees it
    LibusbUsbLayer usb;
    std::vector<uint8_t> buffers[4];
    std::unique_ptr<TransferSlot> slots[4];
};

TEST(UsbfsBoardReapTest, TheWaitingThreadSleepsUntilEachCompletion) {
    HeldReapRig rig;
    ASSERT_TRUE(rig.usb.isOpen());
    rig.board.setCompletion(UsbfsBoard::Completion::Paced, 96000);  // as long a block as 192k's
    constexpr size_t kBlocks = 16;
    const long waits0 = threadWaits();
    for (size_t b = 0; b < kBlocks + 4; ++b) {
        const size_t k = b % 4;
        if (b >= 4) {
            ASSERT_TRUE(rig.usb.waitForTransfer(*rig.slots[k], 2000)) << "block " << b - 4;
            EXPECT_EQ(rig.finish(k), TransferStatus::Completed);
        }
        if (b < kBlocks) {
            rig.begin(k);
        }
    }
    // A block costs the waiting thread a few waits for the emulation's
    // answers; spinning through the ready device node costs hundreds.
    EXPECT_LT(threadWaits() - waits0, long(kBlocks) * 40);
    EXPECT_EQ(rig.board.bulkSubmitted(), kBlocks);
    EXPECT_EQ(rig.board.underruns(), 0u);
}

TEST(UsbfsBoardReapTest, ALookWithNoTimeAfterASubmitAnswersAtOnce) {
    // The kernel's poll with no time-out returns at once, so a stream that
    // looks at a transfer right after queuing another keeps them all queued.
    HeldReapRig rig;
    rig.board.setCompletion(UsbfsBoard::Completion::Paced, 12000);  // blocks of 0.34 s
    for (size_t k = 0; k < 4; ++k) {
        rig.begin(k);
        if (k > 0) {
            EXPECT_FALSE(rig.usb.waitForTransfer(*rig.slots[k - 1], 0)) << "block " << k;
        }
    }
    EXPECT_EQ(rig.board.bulkPending(), 4u);
    rig.board.setCompletion(UsbfsBoard::Completion::Instant);
    for (size_t k = 0; k < 4; ++k) {
        ASSERT_TRUE(rig.usb.waitForTransfer(*rig.slots[k], 2000));
        EXPECT_EQ(rig.finish(k), TransferStatus::Completed);
    }
}

TEST(UsbfsBoardReapTest, AHeldReapEndsWithEveryWayAWaitEnds) {
    const struct {
        const char* name;
        std::function<void(UsbfsBoard&)> meanwhile;  // from another thread, 100 ms on
        TransferStatus status;
    } cases[] = {
        {"the board completes late",
         [](UsbfsBoard& b) { b.setCompletion(UsbfsBoard::Completion::Instant); },
         TransferStatus::Completed},
        {"the board is unplugged", [](UsbfsBoard& b) { b.vanish(); }, TransferStatus::NoDevice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldReapRig rig;
        rig.board.setCompletion(UsbfsBoard::Completion::Never);
        rig.begin(0);
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            c.meanwhile(rig.board);
        });
        const Clock::time_point start = Clock::now();
        EXPECT_TRUE(rig.usb.waitForTransfer(*rig.slots[0], 5000));
        EXPECT_LT(msSince(start), 1000);
        other.join();
        EXPECT_EQ(rig.finish(0), c.status);
    }
}

TEST(UsbfsBoardReapTest, AWaitTimesOutAndAnAbortBringsTheTransfersBack) {
    HeldReapRig rig;
    rig.board.setCompletion(UsbfsBoard::Completion::Never);
    rig.begin(0);
    rig.begin(1);
    // The time-out is noticed when the held reap ends, at most the board's
    // hold later.
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(rig.usb.waitForTransfer(*rig.slots[0], 300));
    EXPECT_GE(msSince(start), 290);
    EXPECT_LT(msSince(start), 300 + long(kReapWaitMs) + 400);

    rig.usb.abortPipe(kBulkOutAddress);
    start = Clock::now();
    for (size_t k = 0; k < 2; ++k) {
        ASSERT_TRUE(rig.usb.waitForTransfer(*rig.slots[k], 2000));
        EXPECT_EQ(rig.finish(k), TransferStatus::Cancelled);
    }
    EXPECT_LT(msSince(start), 1000);
    const Clock::time_point closing = Clock::now();
    rig.usb.close();
    EXPECT_LT(msSince(closing), 1000);
}

}  // namespace
}  // namespace morvane::test
