/*
 * Runs the libusb layer, and the device link on top of it, against a board emulated at the usbfs
 * level, comparing what the calls return with what the board recorded. A test attaches the
 * fixture, sets how the board completes transfers and opens the device. A bulk transfer is then
 * begun on a slot, waited for and finished, which hands back its status and byte count and frees
 * the slot unless it is still pending. Tests that walk a table tear the fixture down at the end of
 * each row, so that every row gets a new board, layer and link.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "base/AllocationFault.h"
#include "base/StreamTimeouts.h"
#include "device/DeviceLink.h"
#include "device/LibusbUsbLayer.h"
#include "device/VendorRequests.h"
#include "doubles/UsbfsBoard.h"
#include "player/Commands.h"
#include "tests/fixtures/StreamExpect.h"

namespace morvane::test {
namespace {

using Clock = std::chrono::steady_clock;
using Event = UsbfsBoard::Event;

// Fills a block so that misplaced data shows. The i * 7 term repeats every 256 bytes, so i >> 8
// shifts each such stretch by one: with seed 1, byte 0 is 31 and byte 256 is 32. The seed tells
// one block from another.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>(size_t(seed) * 31 + i * 7 + (i >> 8));
    }
    return v;
}

long msSince(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Counts the recorded events of one kind; the comparison adds 1 or 0.
size_t countEvents(const UsbfsBoard& board, Event::Kind kind) {
    size_t n = 0;
    for (const Event& e : board.events()) {
        n += e.kind == kind;
    }
    return n;
}

// A board, then the layer (a libusb context made after the board, so it
// enumerates it), then the link over the layer; torn down the other way.
class LayerTest : public ::testing::Test {
  protected:
    // Expects an empty fixture. Each assignment builds the new object before it destroys the old
    // one, so attaching twice without TearDown() would have two boards alive at once.
    void attach(UsbfsBoard::Config config = UsbfsBoard::Config()) {
        board = std::make_unique<UsbfsBoard>(std::move(config));
        usb = std::make_unique<LibusbUsbLayer>();
        link = std::make_unique<DeviceLink>(*usb);
    }
    // The link holds a reference to the layer, so it goes first. Table tests call this themselves
    // and the framework calls it once more at the end, which finds null pointers and does nothing.
    void TearDown() override {
        link.reset();
        usb.reset();
        board.reset();
        unsetenv(kUsbIdsVariable);
    }

    // Begins a bulk OUT transfer on 0x02 that the test expects to be queued.
    void begin(TransferSlot& slot, std::vector<uint8_t>& buffer) {
        // A failed assertion here returns from this helper alone; the calling test goes on.
        ASSERT_TRUE(usb->beginTransfer(kBulkOutAddress, buffer.data(),
                                       static_cast<uint32_t>(buffer.size()), slot));
    }

    std::unique_ptr<UsbfsBoard> board;
    std::unique_ptr<LibusbUsbLayer> usb;
    std::unique_ptr<DeviceLink> link;
};

TEST_F(LayerTest, OpensTheBoardWithItsEndpointsInDescriptorOrder) {
    const struct {
        const char* name;
        bool withInterface;
        std::vector<uint8_t> endpoints;
        std::vector<uint8_t> expected;  // the layer's list, control endpoint first
        bool hasBulkOut;
    } cases[] = {
        {"FX2LP board", true, {0x02, 0x86}, {0x00, 0x02, 0x86}, true},
        {"endpoints the other way", true, {0x86, 0x02}, {0x00, 0x86, 0x02}, true},
        {"no endpoint 0x02", true, {0x86, 0x04}, {0x00, 0x86, 0x04}, false},
        {"no interface", false, {}, {0x00}, false},
    };
    // The layer must keep the descriptor's order and not sort by address: {0x86, 0x02} is listed
    // as 00, 86, 02. The control endpoint is listed even when the board has no interface.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UsbfsBoard::Config config;
        config.withInterface = c.withInterface;
        config.endpoints = c.endpoints;
        attach(config);

        link->openDevice();
        ASSERT_TRUE(link->isPresent());
        std::vector<uint8_t> listed;
        for (int i = 0; i < usb->endpointCount(); ++i) {
            listed.push_back(usb->endpointAddress(i));
        }
        EXPECT_EQ(listed, c.expected);
        // Bulk output depends on endpoint 0x02 being there, not on its place in the list: with
        // 0x86 and 0x04 the board still opens, but without bulk output.
        EXPECT_EQ(link->hasBulkOut(), c.hasBulkOut);
        EXPECT_EQ(board->interfaceClaimed(), c.withInterface);

        link->closeDevice();
        // Closing empties the endpoint list, control endpoint included, and gives the interface
        // back.
        EXPECT_FALSE(usb->isOpen());
        EXPECT_EQ(usb->endpointCount(), 0);
        EXPECT_FALSE(board->interfaceClaimed());
        TearDown();
    }
}

TEST_F(LayerTest, ListsTheBoardWhereItSitsOnTheBusAndHowFastItIsLinked) {
    const struct {
        const char* sysfs;  // the kernel's "speed" attribute
        LinkSpeed speed;
        const char* listed;
    } cases[] = {
        {"480", LinkSpeed::High, "04b4:1004 bus 001 port 2 address 002, high speed (480 Mbit/s)"},
        {"12", LinkSpeed::Full, "04b4:1004 bus 001 port 2 address 002, full speed (12 Mbit/s)"},
        {"1.5", LinkSpeed::Low, "04b4:1004 bus 001 port 2 address 002, low speed (1.5 Mbit/s)"},
        {"5000", LinkSpeed::Super,
         "04b4:1004 bus 001 port 2 address 002, super speed (5 Gbit/s or more)"},
        {"7", LinkSpeed::Unknown, "04b4:1004 bus 001 port 2 address 002"},
    };
    // The speed is tested twice: in the listing, made before anything is opened, and from the
    // layer while the device is open. A value that names no speed, such as "7", leaves the speed
    // out of the text instead of failing the listing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sysfs);
        UsbfsBoard::Config config;
        config.speed = c.sysfs;
        attach(config);
        const std::vector<AttachedBoard> boards = listAttachedBoards();
        ASSERT_EQ(boards.size(), 1u);
        EXPECT_EQ(describeBoard(boards[0]), c.listed);

        // Device numbers count known boards only: there is no second one.
        usb->open(1);
        // A number past the last known board opens nothing, and the speed stays Unknown until an
        // open succeeds.
        EXPECT_FALSE(usb->isOpen());
        EXPECT_EQ(usb->linkSpeed(), LinkSpeed::Unknown);
        usb->open(0);
        EXPECT_TRUE(usb->isOpen());
        EXPECT_EQ(usb->linkSpeed(), c.speed);
        usb->close();
        // The speed belongs to the open device, so it must not outlast the close.
        EXPECT_EQ(usb->linkSpeed(), LinkSpeed::Unknown);
        TearDown();
    }
}

TEST_F(LayerTest, TakesTheKnownBoardsAndThoseTheUserNames) {
    const struct {
        uint16_t vendor, product;
        const char* userIds;  // MORVANE_USB_IDS, or none
        bool opens;
    } cases[] = {
        {0x04B4, 0x8613, nullptr, true},      {0x04B4, 0x1003, nullptr, true},
        {0x04B4, 0x1004, "", true},           {0x1234, 0x5678, nullptr, false},
        {0x1234, 0x5678, "1234:5678", true},  {0x1234, 0x5678, "zz:1, 04b4:9999 1234:5678", true},
        {0x1234, 0x5678, "1234:5679", false},
    };
    // The last rows show the user's list at work: a malformed entry and a pair for some other
    // board do not stop 1234:5678 from being found, while 1234:5679 differs in the product and
    // does not match.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << ":" << c.product << " with "
                                        << (c.userIds ? c.userIds : "(unset)"));
        // TearDown() unsets the variable after each row, so a nullptr row does not inherit the
        // list of the row before.
        if (c.userIds != nullptr) {
            setenv(kUsbIdsVariable, c.userIds, 1);
        }
        UsbfsBoard::Config config;
        config.vendor = c.vendor;
        config.product = c.product;
        attach(config);
        link->openDevice();
        EXPECT_EQ(link->isPresent(), c.opens);
        // The listing applies the same choice as the open: a board that is on the bus but not
        // known is left out of it.
        EXPECT_EQ(listAttachedBoards().size(), c.opens ? 1u : 0u);
        TearDown();
    }
}

TEST_F(LayerTest, WithoutABoardNothingOpensAndNothingIsSent) {
    UsbfsBoard::Config config;
    config.present = false;
    attach(config);

    link->openDevice();
    EXPECT_FALSE(link->isPresent());
    EXPECT_EQ(usb->endpointCount(), 0);

    // Without a device the calls must report failure themselves, as there is no handle to send
    // anything through.
    EXPECT_FALSE(link->sendRateCode(0x02));
    EXPECT_FALSE(usb->setTransferSize(kBulkOutAddress, kSmallBlock));

    // A begin that fails still leaves a result in the slot. The wait therefore returns true at
    // once, even with a timeout of 0, and the finish gives the reason, so a caller can collect
    // refused and queued transfers in the same way.
    auto slot = usb->createSlot();
    std::vector<uint8_t> buffer(512);
    EXPECT_FALSE(usb->beginTransfer(kBulkOutAddress, buffer.data(), 512, *slot));
    EXPECT_TRUE(usb->waitForTransfer(*slot, 0));
    // Starts at 99 so that the check below proves the count was set to 0, not just left alone.
    uint32_t moved = 99;
    EXPECT_EQ(usb->finishTransfer(*slot, moved), TransferStatus::NoDevice);
    EXPECT_EQ(moved, 0u);
    EXPECT_FALSE(usb->resetPipe(kBulkOutAddress));
}

// A board that is there but cannot be had is not called absent: open() and
// the listing both say why, and nothing reaches the board.
TEST_F(LayerTest, ABoardThatCannotBeOpenedSaysWhy) {
    // Each row makes the open fail at a different point: no board, the interface claim answering
    // EBUSY, a node without permission, a node that is a directory. The rows where libusb's error
    // name adds something expect it in the error text; the others leave that empty.
    const struct {
        const char* name;
        bool present;
        int claimErrno;
        std::function<std::unique_ptr<DeviceNodeDenied>(UsbfsBoard&)> arrange;
        OpenFailure failure;
        std::string error;
        std::string told;  // what Open File and Play show
    } cases[] = {
        {"free", true, 0, {}, OpenFailure::None, "", ""},
        {"not there", false, 0, {}, OpenFailure::Absent, "", kMsgNoDevice},
        {"held by another program", true, EBUSY, {}, OpenFailure::InUse, "", kMsgDeviceInUse},
        {"no permission", true, 0,
         [](UsbfsBoard& b) { return std::make_unique<DeviceNodeDenied>(b); },
         OpenFailure::AccessDenied, "LIBUSB_ERROR_ACCESS", kMsgDeviceAccessDenied},
        {"a node that is no device", true, 0,
         [](UsbfsBoard& b) {
             // A directory at the node's path cannot be opened for writing. That is neither a
             // missing device nor a refused permission, so libusb reports its general input/output
             // error.
             std::filesystem::remove(b.deviceNodeFile());
             std::filesystem::create_directory(b.deviceNodeFile());
             return std::unique_ptr<DeviceNodeDenied>();
         },
         OpenFailure::Other, "LIBUSB_ERROR_IO",
         "The FX2LP device is attached, but cannot be opened: LIBUSB_ERROR_IO."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UsbfsBoard::Config config;
        config.present = c.present;
        config.claimErrno = c.claimErrno;
        attach(config);
        // Held in a variable because a discarded unique_ptr would destroy its object at once,
        // before the open and the listing have met the condition. Rows without a function get
        // nullptr.
        const auto denied = c.arrange ? c.arrange(*board) : nullptr;

        link->openDevice();
        EXPECT_EQ(link->isPresent(), c.failure == OpenFailure::None);
        EXPECT_EQ(link->openStatus().failure, c.failure);
        EXPECT_EQ(std::string(link->openStatus().error), c.error);
        const std::vector<AttachedBoard> boards = listAttachedBoards();
        // A board that cannot be opened is still listed; its entry carries the reason. In the free
        // row the link has the board open while the listing runs, and its access must still read
        // as None.
        ASSERT_EQ(boards.size(), c.present ? 1u : 0u);
        if (c.present) {
            EXPECT_EQ(boards[0].access.failure, c.failure);
        }
        if (c.failure != OpenFailure::None) {
            EXPECT_EQ(openFailureMessage(link->openStatus()), c.told);
            // A request after a failed open has to be refused by the host side: the board's record
            // stays empty and its interface unclaimed.
            EXPECT_FALSE(link->sendRateCode(0x02));
            EXPECT_TRUE(board->controlRequests().empty());
            EXPECT_FALSE(board->interfaceClaimed());
        }
        TearDown();
    }
}

TEST_F(LayerTest, AUsbLayerThatCannotStartSaysSoAndTriesAgain) {
    attach();
    // Set after attach(), so it is the open that meets the failed allocation and has to report it,
    // not the construction of the layer.
    failAllocationAt(0, "libusb context");
    link->openDevice();
    // Lifted right after the first open, so that the second one can succeed.
    stopFailingAllocations();
    EXPECT_FALSE(link->isPresent());
    EXPECT_EQ(link->openStatus().failure, OpenFailure::UsbStack);
    EXPECT_EQ(std::string(link->openStatus().error), "LIBUSB_ERROR_NO_MEM");
    EXPECT_EQ(openFailureMessage(link->openStatus()),
              "The USB layer could not be started: LIBUSB_ERROR_NO_MEM.");
    // The same link and layer are used again: a failed start must not be remembered as final.
    link->openDevice();
    EXPECT_TRUE(link->isPresent());
}

TEST_F(LayerTest, VendorRequestsReachTheBoardByteForByte) {
    attach();
    link->openDevice();
    ASSERT_TRUE(link->isPresent());

    // Open File's rate request for an 88.2 kHz file.
    EXPECT_TRUE(link->sendRateCode(2));
    // Play's coefficient block with the defaults, then start and stop.
    EXPECT_TRUE(link->sendCoefficients({0x3FFFFFFF, 0, 0, 0, 0}));
    // Start and stop carry no data stage, hence the zero wLength and empty data expected for both.
    EXPECT_TRUE(link->sendStart());
    EXPECT_TRUE(link->sendStop());

    const std::vector<Event> requests = board->controlRequests();
    // Stops the test on a wrong count, since the loop below indexes the four expected rows by the
    // number of requests received.
    ASSERT_EQ(requests.size(), 4u);
    // The coefficients are five 32-bit values, 20 bytes in all, sent low byte first: 0x3FFFFFFF
    // becomes FF FF FF 3F, and the four zeros fill the other 16 bytes.
    const struct {
        uint8_t bRequest;
        uint16_t wValue, wIndex, wLength;
        std::vector<uint8_t> data;
    } expected[] = {
        {0x41, 0x0000, 0x0078, 1, {0x02}},
        {0x41, 0x0004, 0x0078, 20, {0xFF, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0, 0, 0,
                                    0,    0,    0,    0,    0, 0, 0, 0, 0, 0}},
        {0x52, 0, 0, 0, {}},
        {0x53, 0, 0, 0, {}},
    };
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        // 0x40 is a vendor request from host to device, addressed to the device as a whole.
        EXPECT_EQ(requests[i].setup.bmRequestType, 0x40);
        EXPECT_EQ(requests[i].setup.bRequest, expected[i].bRequest);
        EXPECT_EQ(requests[i].setup.wValue, expected[i].wValue);
        EXPECT_EQ(requests[i].setup.wIndex, expected[i].wIndex);
        EXPECT_EQ(requests[i].setup.wLength, expected[i].wLength);
        EXPECT_EQ(requests[i].data, expected[i].data);
    }
}

// Requests go out from the buffer the open made; one that would not fit is
// refused, as is one that would read from the board.
TEST_F(LayerTest, RefusesDeviceToHostRequestsAndRequestsTooLongForItsBuffer) {
    attach();
    usb->open(0);
    // One byte longer than the limit, so that the row that is too long still points at memory the
    // test owns.
    std::vector<uint8_t> buffer(kControlDataBytes + 1);
    const struct {
        const char* name;
        uint8_t bmRequestType;
        int32_t length;
        bool sent;
    } cases[] = {
        {"device to host", 0xC0, 4, false},
        {"one byte too long", 0x40, kControlDataBytes + 1, false},
        {"as long as it may be", 0x40, kControlDataBytes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = board->controlRequests().size();
        // The length goes in as the size asked for and comes back as the size sent, which is 0 for
        // a refused request; hence a fresh copy for each row.
        int32_t length = c.length;
        // The top bit of the request type is the direction: 0xC0 has it set, device to host, and
        // is refused although its 4 bytes would fit.
        const SetupPacket setup{c.bmRequestType, 0x41, 0, 0, static_cast<uint16_t>(c.length)};
        EXPECT_EQ(usb->controlTransfer(setup, buffer.data(), length, 1000), c.sent);
        EXPECT_EQ(length, c.sent ? c.length : 0);
        // Looks at the board as well as the return value: a refused request must not have reached
        // it.
        EXPECT_EQ(board->controlRequests().size(), before + (c.sent ? 1 : 0));
    }
}

TEST_F(LayerTest, BulkTransfersGoOutInOrderThroughReusedSlots) {
    attach();
    usb->open(0);
    ASSERT_TRUE(usb->isOpen());
    EXPECT_TRUE(usb->setTransferSize(kBulkOutAddress, kSmallBlock));

    // Two slots taking turns, as the stream ring uses them, with block sizes
    // of both rates and a short one.
    const size_t sizes[] = {kSmallBlock, kLargeBlock, kSmallBlock, 100, kLargeBlock, kSmallBlock};
    std::vector<std::unique_ptr<TransferSlot>> slots;
    slots.push_back(usb->createSlot());
    slots.push_back(usb->createSlot());
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::vector<uint8_t>> buffers(2);
    // Slot i % 2 last carried transfer i - 2, so from the third transfer on that one is collected
    // before the slot is used again. At i = 3, slot 1 gives back transfer 1, the large block.
    for (size_t i = 0; i < std::size(sizes); ++i) {
        TransferSlot& slot = *slots[i % 2];
        if (i >= 2) {
            ASSERT_TRUE(usb->waitForTransfer(slot, 2000));
            uint32_t moved = 0;
            EXPECT_EQ(usb->finishTransfer(slot, moved), TransferStatus::Completed);
            EXPECT_EQ(moved, sent[i - 2].size());
        }
        // Replaced only after the slot's earlier transfer has been collected: the assignment may
        // overwrite or free the storage that transfer was begun with.
        buffers[i % 2] = pattern(sizes[i], static_cast<uint8_t>(i));
        // A copy is kept because the two buffers are overwritten in turn, while the check at the
        // end needs all six blocks.
        sent.push_back(buffers[i % 2]);
        begin(slot, buffers[i % 2]);
    }
    // The last two transfers, 4 and 5, have no successor to collect them in the loop above.
    for (size_t i = std::size(sizes) - 2; i < std::size(sizes); ++i) {
        TransferSlot& slot = *slots[i % 2];
        ASSERT_TRUE(usb->waitForTransfer(slot, 2000));
        uint32_t moved = 0;
        EXPECT_EQ(usb->finishTransfer(slot, moved), TransferStatus::Completed);
        EXPECT_EQ(moved, sizes[i]);
        // Collected: the slot is free and nothing is left to collect.
        EXPECT_EQ(usb->finishTransfer(slot, moved), TransferStatus::Failed);
    }
    // One URB per transfer, whatever its size.
    EXPECT_EQ(board->bulkData(kBulkOutAddress), sent);
}

TEST_F(LayerTest, WaitingForATransferTimesOutWhileTheBoardHoldsIt) {
    attach();
    // The board keeps what it is given, so the wait can end by its timeout alone.
    board->setCompletion(UsbfsBoard::Completion::Never);
    usb->open(0);
    auto slot = usb->createSlot();
    std::vector<uint8_t> buffer = pattern(kSmallBlock, 1);
    begin(*slot, buffer);

    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(usb->waitForTransfer(*slot, 300));
    // Allows 10 ms below the 300 asked for, as the two measurements need not start and end at the
    // same instants.
    EXPECT_GE(msSince(start), 290);
    uint32_t moved = 99;
    // Finishing a transfer still under way reports Pending and no bytes, and leaves the slot
    // occupied; the same transfer is collected as Completed further down.
    EXPECT_EQ(usb->finishTransfer(*slot, moved), TransferStatus::Pending);
    EXPECT_EQ(moved, 0u);
    // A slot carries one transfer at a time.
    EXPECT_FALSE(usb->beginTransfer(kBulkOutAddress, buffer.data(), kSmallBlock, *slot));
    // The second begin is turned down before it reaches the board, whose count stays at one.
    EXPECT_EQ(board->bulkSubmitted(), 1u);

    // The board takes it after all: the waiting ends as it does.
    std::thread later([&] {
        // The delay gives the main thread time to be inside its wait, so that the completion has
        // to wake it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        board->setCompletion(UsbfsBoard::Completion::Instant);
    });
    EXPECT_TRUE(usb->waitForTransfer(*slot, 5000));
    later.join();
    EXPECT_EQ(usb->finishTransfer(*slot, moved), TransferStatus::Completed);
    EXPECT_EQ(moved, kSmallBlock);
}

TEST_F(LayerTest, AWaitWhoseDeadlinePassedWhileTheProcessWasStoppedSeesWhatCompleted) {
    attach();
    // Paced completion lets the block finish by itself while the host's look is being held back.
    board->setCompletion(UsbfsBoard::Completion::Paced, 96000);
    usb->open(0);
    auto slot = usb->createSlot();
    std::vector<uint8_t> buffer = pattern(kSmallBlock, 1);
    // The board has played the block 43 ms on; the host's look for it, made
    // before that, comes back only at 300 ms, past the wait's deadline.
    board->holdNextEmptyReap(300);
    begin(*slot, buffer);

    // The block is done at about 43 ms, the deadline passes at 100 and the look returns at 300.
    // Judged by the clock alone this would be a timeout; a completion has to be looked for once
    // more after the deadline before the wait may give up.
    EXPECT_TRUE(usb->waitForTransfer(*slot, 100));
    uint32_t moved = 0;
    EXPECT_EQ(usb->finishTransfer(*slot, moved), TransferStatus::Completed);
    EXPECT_EQ(moved, kSmallBlock);
}

TEST_F(LayerTest, AbortPipeDiscardsEveryUrbOfTheEndpoint) {
    attach();
    board->setCompletion(UsbfsBoard::Completion::Never);
    usb->open(0);
    std::vector<std::unique_ptr<TransferSlot>> slots;
    std::vector<std::vector<uint8_t>> buffers;
    for (int i = 0; i < 4; ++i) {
        slots.push_back(usb->createSlot());
        buffers.push_back(pattern(kSmallBlock, static_cast<uint8_t>(i)));
    }
    for (int i = 0; i < 4; ++i) {
        begin(*slots[i], buffers[i]);
    }
    // All four must be pending at the board before the abort, or the count of discards below would
    // not prove that each was cancelled there.
    ASSERT_TRUE(board->waitForBulkPending(4, 2000));

    usb->abortPipe(0x86);  // another endpoint: nothing of 0x02 goes
    EXPECT_FALSE(usb->waitForTransfer(*slots[0], 100));
    // Cancelling is not collecting: each slot still has to be waited for and finished, and then
    // says Cancelled with no bytes moved.
    usb->abortPipe(kBulkOutAddress);
    for (auto& slot : slots) {
        ASSERT_TRUE(usb->waitForTransfer(*slot, 2000));
        uint32_t moved = 99;
        EXPECT_EQ(usb->finishTransfer(*slot, moved), TransferStatus::Cancelled);
        EXPECT_EQ(moved, 0u);
    }
    // Four discards for four transfers, so the abort of 0x86 caused none.
    EXPECT_EQ(countEvents(*board, Event::Discard), 4u);
    for (const UsbfsBoard::BulkUrb& urb : board->bulkUrbs()) {
        // The kernel gives -ENOENT to an URB that was discarded; the layer turns it into
        // Cancelled.
        EXPECT_EQ(urb.status, -ENOENT);
    }

    // The slots serve again afterwards.
    board->setCompletion(UsbfsBoard::Completion::Instant);
    // An abort must leave no mark on slot or endpoint that would refuse or cancel the next
    // transfer.
    begin(*slots[0], buffers[0]);
    ASSERT_TRUE(usb->waitForTransfer(*slots[0], 2000));
    uint32_t moved = 0;
    EXPECT_EQ(usb->finishTransfer(*slots[0], moved), TransferStatus::Completed);
}

TEST_F(LayerTest, ResetPipeClearsTheEndpointsHalt) {
    attach();
    usb->open(0);
    EXPECT_TRUE(usb->resetPipe(kBulkOutAddress));
    const std::vector<Event> events = board->events();
    // Guards back(), which is undefined on an empty vector.
    ASSERT_FALSE(events.empty());
    // Being the last event, the halt is cleared by the reset itself and not by something the open
    // did earlier.
    EXPECT_EQ(events.back().kind, Event::ClearHalt);
    EXPECT_EQ(events.back().endpoint, kBulkOutAddress);
}

TEST_F(LayerTest, CloseCancelsWhatIsInFlightAndWaitsForIt) {
    attach();
    board->setCompletion(UsbfsBoard::Completion::Never);
    usb->open(0);
    auto kept = usb->createSlot();
    auto dropped = usb->createSlot();
    std::vector<uint8_t> a = pattern(kSmallBlock, 1);
    std::vector<uint8_t> b = pattern(kSmallBlock, 2);
    begin(*kept, a);
    begin(*dropped, b);
    // With completion set to Never, both transfers are still in flight when the close begins, so
    // it cannot end by waiting for the board; it has to cancel them.
    ASSERT_TRUE(board->waitForBulkPending(2, 2000));
    // A slot dropped with its transfer in flight: the layer must not free
    // what libusb still holds, nor touch the slot when the transfer ends.
    dropped.reset();

    const Clock::time_point start = Clock::now();
    usb->close();
    EXPECT_LT(msSince(start), 1500);
    // After the close, a timeout of 0 suffices: the transfer has ended already, and its result can
    // still be collected from the slot that outlived it.
    EXPECT_TRUE(usb->waitForTransfer(*kept, 0));
    uint32_t moved = 99;
    EXPECT_EQ(usb->finishTransfer(*kept, moved), TransferStatus::Cancelled);
    // Two discards, so the transfer whose slot was dropped is cancelled as well. The interface is
    // released once.
    EXPECT_EQ(countEvents(*board, Event::Discard), 2u);
    EXPECT_EQ(countEvents(*board, Event::Release), 1u);
}

TEST_F(LayerTest, ABoardThatVanishesEndsItsTransfersWithNoDevice) {
    attach();
    board->setCompletion(UsbfsBoard::Completion::Never);
    link->openDevice();
    std::vector<std::unique_ptr<TransferSlot>> slots;
    std::vector<std::vector<uint8_t>> buffers;
    for (int i = 0; i < 3; ++i) {
        slots.push_back(usb->createSlot());
        // Adding to the outer vector may move the buffers begun earlier, but a moved std::vector
        // keeps its heap storage, so the addresses given to those transfers stay valid.
        buffers.push_back(pattern(kSmallBlock, static_cast<uint8_t>(i)));
        begin(*slots[i], buffers[i]);
    }
    ASSERT_TRUE(board->waitForBulkPending(3, 2000));

    board->vanish();
    for (auto& slot : slots) {
        // No abort is called: the loss of the device alone must end every transfer, and be told
        // apart from a cancel by its NoDevice status.
        ASSERT_TRUE(usb->waitForTransfer(*slot, 1000));
        uint32_t moved = 99;
        EXPECT_EQ(usb->finishTransfer(*slot, moved), TransferStatus::NoDevice);
        EXPECT_EQ(moved, 0u);
    }
    // Nothing more goes: new transfers fail at once, requests fail.
    EXPECT_FALSE(usb->beginTransfer(kBulkOutAddress, buffers[0].data(), kSmallBlock, *slots[0]));
    EXPECT_TRUE(usb->waitForTransfer(*slots[0], 0));
    uint32_t moved = 0;
    EXPECT_EQ(usb->finishTransfer(*slots[0], moved), TransferStatus::NoDevice);
    EXPECT_FALSE(link->sendStop());
    // Has no result to check; with the device gone it simply has to return.
    usb->abortPipe(kBulkOutAddress);
    EXPECT_FALSE(usb->resetPipe(kBulkOutAddress));

    const Clock::time_point start = Clock::now();
    // The vanished device must not hold up the close: there is nothing left in flight to wait for.
    link->closeDevice();
    EXPECT_LT(msSince(start), 1000);
    // Gone from the bus: the next open finds nothing.
    link->openDevice();
    EXPECT_FALSE(link->isPresent());
}

TEST_F(LayerTest, ABoardUnpluggedMidStreamRefusesTheNextTransfer) {
    attach();
    // Two transfers succeed and the board is gone from then on, so the loss is met when the third
    // is submitted, not while one is in flight.
    board->vanishAfterBulk(2);
    usb->open(0);
    auto slot = usb->createSlot();
    std::vector<uint8_t> buffer = pattern(4096, 3);
    for (int i = 0; i < 2; ++i) {
        begin(*slot, buffer);
        ASSERT_TRUE(usb->waitForTransfer(*slot, 2000));
        uint32_t moved = 0;
        EXPECT_EQ(usb->finishTransfer(*slot, moved), TransferStatus::Completed);
    }
    EXPECT_FALSE(usb->beginTransfer(kBulkOutAddress, buffer.data(), 4096, *slot));
    uint32_t moved = 0;
    // No wait is needed here: the refused begin has already put its result in the slot.
    EXPECT_EQ(usb->finishTransfer(*slot, moved), TransferStatus::NoDevice);
}

// The player sends no request while a transfer is under way, but the layer
// takes calls from any thread: a request from another thread waits its turn,
// and neither the requests nor the transfers are lost or mixed up.
TEST_F(LayerTest, RequestsFromAnotherThreadWaitTheirTurn) {
    attach();
    usb->open(0);
    constexpr int kRequests = 40;
    constexpr int kTransfers = 60;
    // Sends numbered requests, one data byte each, while the main thread streams. Their results
    // are not looked at here; the board's record at the end shows whether all arrived.
    std::thread ui([&] {
        for (int i = 0; i < kRequests; ++i) {
            uint8_t code = static_cast<uint8_t>(i);
            int32_t length = 1;
            usb->controlTransfer(vendorRequest(VR_CONFIG, kConfigSampleRate, kConfigIndex, 1),
                                 &code, length, kControlTimeoutMs);
        }
    });
    std::vector<std::unique_ptr<TransferSlot>> slots;
    std::vector<std::vector<uint8_t>> buffers(4);
    for (int i = 0; i < 4; ++i) {
        slots.push_back(usb->createSlot());
    }
    // Four slots in rotation: from i = 4 on, slot i % 4 is collected from transfer i - 4 before
    // its buffer is refilled, which keeps up to four transfers in flight beside the requests.
    for (int i = 0; i < kTransfers; ++i) {
        TransferSlot& slot = *slots[i % 4];
        if (i >= 4) {
            ASSERT_TRUE(usb->waitForTransfer(slot, 2000));
            uint32_t moved = 0;
            EXPECT_EQ(usb->finishTransfer(slot, moved), TransferStatus::Completed);
        }
        buffers[i % 4] = pattern(8192, static_cast<uint8_t>(i));
        begin(slot, buffers[i % 4]);
    }
    // All requests have been made once the thread is joined, so the record read below is complete.
    ui.join();
    // Collects the last four transfers, 56 to 59, one in each slot.
    for (auto& slot : slots) {
        ASSERT_TRUE(usb->waitForTransfer(*slot, 2000));
        uint32_t moved = 0;
        EXPECT_EQ(usb->finishTransfer(*slot, moved), TransferStatus::Completed);
    }
    const std::vector<Event> requests = board->controlRequests();
    ASSERT_EQ(requests.size(), static_cast<size_t>(kRequests));
    for (int i = 0; i < kRequests; ++i) {
        // Request i must carry the byte i: a lost, doubled or reordered request would shift the
        // values from that place on.
        EXPECT_EQ(requests[i].data, std::vector<uint8_t>{static_cast<uint8_t>(i)});
    }
    EXPECT_EQ(board->bulkSubmitted(), static_cast<size_t>(kTransfers));
}

}  // namespace
}  // namespace morvane::test
