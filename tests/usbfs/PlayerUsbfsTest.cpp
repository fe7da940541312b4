#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "base/AllocationFault.h"
#include "device/LibusbUsbLayer.h"
#include "doubles/FaultyAudioFile.h"
#include "doubles/ScriptedView.h"
#include "doubles/UsbfsBoard.h"
#include "fixtures/FlacFixture.h"
#include "fixtures/WaveFixture.h"
#include "player/Commands.h"
#include "player/PlayerState.h"
#include "player/UiCallQueue.h"
#include "stream/StreamTiming.h"
#include "stream/StreamWorker.h"
#include "tests/fixtures/StreamExpect.h"
#include "tests/fixtures/StreamScenarios.h"
#include "texts/Texts.h"

// The player's commands and streaming worker on the real libusb layer, talking
// to a board emulated at the usbfs level: what reaches the board is what a
// real board would get through the kernel.

namespace morvane::test {
namespace {

using Clock = std::chrono::steady_clock;
using Event = UsbfsBoard::Event;

template <typename Pred>
std::vector<Event>::const_iterator findEvent(const std::vector<Event>& events,
                                             std::vector<Event>::const_iterator from, Pred pred) {
    return std::find_if(from, events.end(), pred);
}

bool isKind(const Event& e, Event::Kind kind) {
    return e.kind == kind;
}

// The window's thread is the test's: it serves the worker's window calls.
// The board comes first, so the layer's libusb context sees it.
struct UsbfsPlayer {
    explicit UsbfsPlayer(UsbfsBoard::Config config = UsbfsBoard::Config())
        : board(std::move(config)) {
        initialise(state);
    }
    ~UsbfsPlayer() {
        if (!state.workerThread.exited()) {
            stop(state);
            waitForStreamEnd(5000);
        }
    }

    void openFileWith(const std::string& path) {
        screen.fileAnswers.push_back(path);
        openFile(state);
    }
    bool waitForStreamEnd(unsigned timeoutMs = 10000) {
        return queue.serveUntil([this] { return state.workerThread.exited(); }, timeoutMs);
    }
    bool serveUntil(const std::function<bool()>& done, unsigned timeoutMs = 10000) {
        return queue.serveUntil(done, timeoutMs);
    }
    // What the shared stream scenarios ask of the board.
    void pace(uint32_t hz) { board.setCompletion(UsbfsBoard::Completion::Paced, hz); }
    void unpace() { board.setCompletion(UsbfsBoard::Completion::Instant); }
    std::vector<std::string> requestOrder() const { return test::requestOrder(board.events()); }
    std::vector<std::vector<uint8_t>> controlData() const {
        return dataStages(board.controlRequests());
    }
    std::vector<std::vector<uint8_t>> bulkTransfers() const {
        return board.bulkData(kBulkOutAddress);
    }
    size_t bulkQueued() const { return board.bulkSubmitted(); }
    size_t underruns() const { return board.underruns(); }
    bool cancelledThenStopped() const {
        const std::vector<Event> events = board.events();
        const auto discard = findEvent(events, events.begin(),
                                       [](const Event& e) { return isKind(e, Event::Discard); });
        const auto halt = findEvent(events, discard, [](const Event& e) {
            return isKind(e, Event::ClearHalt) && e.endpoint == kBulkOutAddress;
        });
        const auto stopRequest = findEvent(events, halt, [](const Event& e) {
            return isKind(e, Event::Control) && e.setup.bRequest == VR_STOP;
        });
        const auto release = findEvent(events, stopRequest,
                                       [](const Event& e) { return isKind(e, Event::Release); });
        return release != events.end() && std::none_of(discard, events.end(), [](const Event& e) {
                   return isKind(e, Event::Bulk);
               });
    }
    bool released() const {
        return !usb.isOpen() && !board.interfaceClaimed() && board.bulkPending() == 0 &&
               usb.liveTransferRecords() == 0 && !file.isOpen();
    }

    bool windowRestored() {
        return screen.enabled[Button::OpenFile] && screen.enabled[Button::Play] &&
               !screen.enabled[Button::Stop] && screen.progressPos == 0;
    }

    UsbfsBoard board;
    LibusbUsbLayer usb;
    FaultyAudioFile file;  // the real file layer, paused when a test says
    ScriptedView screen;
    UiCallQueue queue{screen};
    PlayerState state{queue, usb, file};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Usbfs, StreamScenarios, UsbfsPlayer);

using PlayerUsbfsTest = StreamFileTest;

// The board took the file's data chunk and its padding, exactly.
void expectTheWholeChunk(const UsbfsPlayer& player, uint64_t dataBytes, uint32_t block) {
    const std::vector<uint8_t> taken = player.board.bytesTaken();
    const std::vector<uint8_t> want = expectedStreamBytes(dataBytes, block);
    ASSERT_EQ(taken.size(), want.size());
    const auto differs = std::mismatch(taken.begin(), taken.end(), want.begin());
    EXPECT_EQ(differs.first, taken.end())
        << "first wrong byte at " << (differs.first - taken.begin());
}

// Plays the open file with the board taking it at `hz`, the file's own rate,
// and returns once 20 transfers have gone out: the stream is well under way.
bool playUntilUnderWay(UsbfsPlayer& player, uint32_t hz) {
    player.pace(hz);
    play(player.state);
    return player.serveUntil([&] { return player.board.bulkSubmitted() >= 20; });
}

// Out of line: GCC 12 misreads the inlined default of Config::endpoints.
[[gnu::noinline]] UsbfsBoard::Config reapsHeldFor(unsigned ms) {
    UsbfsBoard::Config config;
    config.reapWaitMs = ms;
    return config;
}

TEST_F(PlayerUsbfsTest, AnAudioRateBoardHasAllButOneTransferInFlightWhileDataRemains) {
    // Reaps answered at once, and held as the bench's hosts hold them, in
    // place of the kernel's blocking poll.
    for (const unsigned reapWaitMs : {0u, 250u}) {
        SCOPED_TRACE(reapWaitMs);
        UsbfsPlayer player(reapsHeldFor(reapWaitMs));
        constexpr size_t kBlocks = 30;
        player.openFileWith(writeWave(96000, kBlocks * kSmallBlock + 600));
        player.board.setCompletion(UsbfsBoard::Completion::Paced, 96000);
        play(player.state);
        ASSERT_TRUE(player.waitForStreamEnd());

        EXPECT_EQ(player.board.maxBulkPending(), static_cast<size_t>(kRingDepth));
        // How soon each completed slot is queued again is a figure of the
        // bench (its in-flight minimum); here the ring runs whole and in
        // order, and the board always has the next block.
        const std::vector<size_t> pending = player.board.pendingAtCompletions();
        ASSERT_FALSE(pending.empty());
        EXPECT_GE(*std::max_element(pending.begin(), pending.end()), size_t(kRingDepth - 1));
        ASSERT_EQ(player.board.bulkUrbs().size(), kBlocks + 1);
        EXPECT_EQ(player.board.underruns(), 0u);
        EXPECT_TRUE(player.windowRestored());
    }
}

TEST_F(PlayerUsbfsTest, ABoardThatStopsTakingDataIsAbortedAfterHalfASecond) {
    UsbfsPlayer player;
    player.openFileWith(writeWave(96000, 60ull * kSmallBlock));
    ASSERT_TRUE(playUntilUnderWay(player, 96000));
    player.board.setCompletion(UsbfsBoard::Completion::Never);
    const Clock::time_point held = Clock::now();
    ASSERT_TRUE(player.waitForStreamEnd());

    const std::vector<Event> events = player.board.events();
    const std::vector<UsbfsBoard::BulkUrb> urbs = player.board.bulkUrbs();
    auto firstDiscard =
        findEvent(events, events.begin(), [](const Event& e) { return isKind(e, Event::Discard); });
    ASSERT_NE(firstDiscard, events.end());
    // Nothing was discarded before the worker had waited half a second on
    // the oldest transfer, and then every one in flight went.
    Clock::time_point lastDone{};
    for (const UsbfsBoard::BulkUrb& urb : urbs) {
        if (urb.status == 0) {
            lastDone = std::max(lastDone, urb.finished);
        }
    }
    EXPECT_GE(firstDiscard->at - std::max(lastDone, held), std::chrono::milliseconds(450));
    EXPECT_GE(std::count_if(events.begin(), events.end(),
                            [](const Event& e) { return isKind(e, Event::Discard); }),
              kRingDepth);
    // The worker sent again what the abort handed back, and ended the stream
    // when that was not taken either.
    EXPECT_NE(
        findEvent(events, firstDiscard, [](const Event& e) { return isKind(e, Event::Bulk); }),
        events.end());
    EXPECT_LT(Clock::now() - held, std::chrono::seconds(4));
    EXPECT_EQ(requestOrder(player.board.events()).back(), "stop");
    EXPECT_TRUE(std::none_of(urbs.begin(), urbs.end(), [](const UsbfsBoard::BulkUrb& u) {
        return u.status == UsbfsBoard::BulkUrb::kPending;
    }));
    EXPECT_EQ(player.screen.messages, std::vector<std::string>{kMsgDeviceNotResponding});
    EXPECT_TRUE(player.windowRestored());
}

TEST_F(PlayerUsbfsTest, AStallThatRecoversLosesNoAudio) {
    UsbfsPlayer player;
    constexpr uint64_t kData = 40ull * kSmallBlock + 100;
    const std::string path = writeWave(96000, kData);
    player.openFileWith(path);
    ASSERT_TRUE(playUntilUnderWay(player, 96000));
    player.board.stall(700);
    ASSERT_TRUE(player.waitForStreamEnd());

    const std::vector<Event> events = player.board.events();
    EXPECT_NE(std::find_if(events.begin(), events.end(),
                           [](const Event& e) { return isKind(e, Event::Discard); }),
              events.end())
        << "the stall did not last past the time-out";
    // The stall caught a transfer part-way, and the discard said how far.
    const std::vector<UsbfsBoard::BulkUrb> urbs = player.board.bulkUrbs();
    EXPECT_TRUE(std::any_of(urbs.begin(), urbs.end(), [](const UsbfsBoard::BulkUrb& u) {
        return u.status == -ENOENT && u.taken > 0 && u.taken < u.data.size();
    }));
    // Sent again from there, oldest first.
    expectTheWholeChunk(player, kData, kSmallBlock);
    EXPECT_TRUE(player.screen.messages.empty());
    EXPECT_EQ(requestOrder(events).back(), "stop");
    EXPECT_TRUE(player.windowRestored());
    // The part taken before the abort and the rest sent after it make the
    // file whole again.
    EXPECT_EQ(player.screen.verdicts,
              std::vector<std::string>{formatMessage(kMsgReachedBoardWave, path, 0)});
}

TEST_F(PlayerUsbfsTest, AFlacFileThroughAStallThatRecoversReachesTheBoardBitExact) {
    UsbfsPlayer player;
    FlacLayout layout;
    layout.sampleRate = 96000;
    layout.bitsPerSample = 16;
    layout.frames = 40ull * 4096 + 17;
    const FlacFile flac = encodeFlac(layout);
    ASSERT_FALSE(flac.bytes.empty());
    const std::string path = dir.write("stall.flac", flac.bytes);
    player.openFileWith(path);
    ASSERT_TRUE(playUntilUnderWay(player, 96000));
    player.board.stall(700);
    ASSERT_TRUE(player.waitForStreamEnd());

    const std::vector<UsbfsBoard::BulkUrb> urbs = player.board.bulkUrbs();
    ASSERT_TRUE(std::any_of(urbs.begin(), urbs.end(), [](const UsbfsBoard::BulkUrb& u) {
        return u.status == -ENOENT && u.taken > 0 && u.taken < u.data.size();
    })) << "the stall did not catch a transfer part-way";
    std::vector<uint8_t> want = boardBytes(flac.samples, 16);
    want.resize((want.size() / kSmallBlock + 1) * kSmallBlock, 0);
    EXPECT_EQ(firstDifference(player.board.bytesTaken(), want), "");
    EXPECT_TRUE(player.screen.messages.empty());
    EXPECT_EQ(player.screen.verdicts,
              std::vector<std::string>{formatMessage(kMsgReachedBoardFlac, path, 0)});
}

TEST_F(PlayerUsbfsTest, StopDuringAStallEndsTheStreamWithoutTellingOfTheStall) {
    UsbfsPlayer player;
    player.openFileWith(writeWave(96000, 60ull * kSmallBlock));
    ASSERT_TRUE(playUntilUnderWay(player, 96000));
    player.board.setCompletion(UsbfsBoard::Completion::Never);
    // After the first time-out's abort the worker has queued the ring again
    // and waits on it; the user gives up then.
    size_t afterAbort = 0;
    ASSERT_TRUE(player.serveUntil([&] {
        const std::vector<Event> events = player.board.events();
        auto discard = std::find_if(events.begin(), events.end(),
                                    [](const Event& e) { return isKind(e, Event::Discard); });
        afterAbort = size_t(std::count_if(discard, events.end(),
                                          [](const Event& e) { return isKind(e, Event::Bulk); }));
        return afterAbort >= size_t(kRingDepth);
    }));
    stop(player.state);
    ASSERT_TRUE(player.waitForStreamEnd());

    EXPECT_TRUE(player.screen.messages.empty());
    EXPECT_EQ(requestOrder(player.board.events()).back(), "stop");
    EXPECT_TRUE(player.released());
    EXPECT_TRUE(player.windowRestored());
}

TEST_F(PlayerUsbfsTest, ABoardUnpluggedMidStreamEndsItWithinASecond) {
    UsbfsPlayer player;
    player.openFileWith(writeWave(96000, 60ull * kSmallBlock));
    const std::string fullTime = player.screen.controls.timeText;
    ASSERT_TRUE(playUntilUnderWay(player, 96000));

    player.board.vanish();
    const Clock::time_point gone = Clock::now();
    ASSERT_TRUE(player.waitForStreamEnd(5000));
    EXPECT_LT(Clock::now() - gone, std::chrono::milliseconds(1000));

    EXPECT_EQ(player.screen.messages, std::vector<std::string>{kMsgDeviceLost});
    EXPECT_TRUE(player.windowRestored());
    EXPECT_EQ(player.screen.controls.timeText, fullTime);
    EXPECT_FALSE(player.usb.isOpen());
    // The board is gone from the bus: Play now finds nothing.
    play(player.state);
    EXPECT_EQ(player.screen.messages.back(), kMsgNoDevice);
}

TEST_F(PlayerUsbfsTest, OpenFileAndPlaySayWhyTheBoardCannotBeHadAndSendNothing) {
    const struct {
        const char* name;
        bool present;
        int claimErrno;
        bool denied;
        std::string told;
    } cases[] = {
        {"not there", false, 0, false, kMsgNoDevice},
        {"held by another program", true, EBUSY, false, kMsgDeviceInUse},
        {"no permission", true, 0, true, kMsgDeviceAccessDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UsbfsBoard::Config config;
        config.present = c.present;
        config.claimErrno = c.claimErrno;
        UsbfsPlayer player(config);
        std::unique_ptr<DeviceNodeDenied> denied;
        if (c.denied) {
            denied = std::make_unique<DeviceNodeDenied>(player.board);
        }
        player.openFileWith(writeWave(48000, 20ull * kSmallBlock));
        EXPECT_FALSE(player.screen.enabled[Button::Play]);
        play(player.state);
        EXPECT_EQ(player.screen.messages, (std::vector<std::string>{c.told, c.told}));
        EXPECT_TRUE(player.board.controlRequests().empty());
        EXPECT_EQ(player.board.bulkSubmitted(), 0u);
        EXPECT_TRUE(player.state.workerThread.exited());
    }
}

// Play on the libusb layer with each allocation on the stream's way failing in
// turn: the open's control transfer, board list and endpoint list, the worker
// thread, then, once the board has been started, the stream's: the ring, each
// slot's record, libusb transfer and buffer, the read-ahead, its buffer and
// its thread; and libusb's allocation for each request, the stop's among
// them. Whatever fails after the start request, the board is stopped and
// released.
TEST_F(PlayerUsbfsTest, EachAllocationOnAStreamsWayFailsSoftly) {
    const std::string path = writeWave(48000, 20ull * kSmallBlock + 100);
    const std::set<std::string> openAllocations = {"control transfer", "board list",
                                                   "endpoint list"};
    std::set<std::string> failedAfterStart;
    size_t failures = 0;
    size_t requestFailures = 0;
    for (size_t n = 0;; ++n) {
        UsbfsPlayer player;
        player.openFileWith(path);
        const size_t before = requestOrder(player.board.events()).size();
        failAllocationAt(n);
        play(player.state);
        const bool ended = player.waitForStreamEnd();
        const std::string failed = failedAllocation() ? failedAllocation() : "";
        stopFailingAllocations();
        ASSERT_TRUE(ended);
        if (failed.empty()) {
            EXPECT_TRUE(player.screen.messages.empty());
            EXPECT_EQ(player.board.bulkData(),
                      expectedTransfers(20ull * kSmallBlock + 100, kSmallBlock));
            break;
        }
        SCOPED_TRACE("allocation " + std::to_string(n) + ": " + failed);
        ++failures;
        std::vector<std::string> order = requestOrder(player.board.events());
        order.erase(order.begin(), order.begin() + std::ptrdiff_t(before));  // Play's own
        const auto start = std::find(order.begin(), order.end(), "start");
        if (failed == "control request") {
            ++requestFailures;
            // libusb's own allocation for a request: the request is sent
            // again with the memory the open put aside, so the coefficients,
            // the start and the stop each still go out, once.
            EXPECT_TRUE(player.screen.messages.empty());
            EXPECT_EQ(order, (std::vector<std::string>{"coef", "start", "bulk", "stop"}));
            EXPECT_EQ(player.board.bulkData(),
                      expectedTransfers(20ull * kSmallBlock + 100, kSmallBlock));
        } else if (failed == "worker thread") {
            EXPECT_EQ(player.screen.messages, std::vector<std::string>{kMsgCantStartWorker});
            EXPECT_EQ(order, std::vector<std::string>{"coef"});
        } else if (openAllocations.count(failed) > 0) {
            EXPECT_EQ(player.screen.messages, std::vector<std::string>{kMsgOutOfMemory});
            EXPECT_TRUE(order.empty());
        } else {
            failedAfterStart.insert(failed);
            EXPECT_EQ(player.screen.messages, std::vector<std::string>{kMsgOutOfMemory});
            ASSERT_NE(start, order.end());
            // The board that was started gets its stop, once, last.
            EXPECT_EQ(std::vector<std::string>(std::next(start), order.end()),
                      (std::vector<std::string>{"stop"}))
                << "no audio goes out, and the stop follows";
            EXPECT_TRUE(player.windowRestored());
        }
        EXPECT_EQ(player.board.bulkPending(), 0u);
        EXPECT_FALSE(player.usb.isOpen());
        EXPECT_FALSE(player.board.interfaceClaimed());
    }
    EXPECT_EQ(failedAfterStart,
              (std::set<std::string>{"transfer ring", "kept-back bytes", "ring buffer",
                                     "slot record", "libusb transfer", "slot", "read-ahead",
                                     "read-ahead buffer", "read-ahead thread"}));
    EXPECT_EQ(requestFailures, 3u);  // the coefficients, the start, the stop
    EXPECT_GE(failures, 4u + 4 * kRingDepth);
}

// A file that cannot fill the ring ends the stream before any audio: the
// board, started by Play, is stopped and released, and the front end is told
// why.
TEST_F(PlayerUsbfsTest, AFileTooSmallToStreamStopsAndReleasesTheBoard) {
    UsbfsPlayer player;
    player.openFileWith(writeWave(48000, 15ull * kSmallBlock));
    play(player.state);
    ASSERT_TRUE(player.waitForStreamEnd());

    EXPECT_EQ(player.state.requests.lastEnd(), StreamEnd::FileTooSmall);
    EXPECT_EQ(requestOrder(player.board.events()),
              (std::vector<std::string>{"rate", "coef", "start", "stop"}));
    EXPECT_EQ(player.board.bulkSubmitted(), 0u);
    EXPECT_TRUE(player.released());
    EXPECT_TRUE(player.screen.messages.empty());
    EXPECT_TRUE(player.windowRestored());
}

TEST_F(PlayerUsbfsTest, PlayOnABoardWithoutEndpoint2SendsNoAudio) {
    UsbfsBoard::Config config;
    config.endpoints = {0x86};
    UsbfsPlayer player(config);
    player.openFileWith(writeWave(48000, 20ull * kSmallBlock));
    play(player.state);
    EXPECT_EQ(player.screen.messages.back(), kMsgNoBulkEndpoint);
    EXPECT_EQ(player.board.bulkSubmitted(), 0u);
    EXPECT_FALSE(player.usb.isOpen());
}

// A file read that pauses, as on a network share or a disk spinning up. The
// stream reads the file a ring's worth of blocks at a time.
using std::chrono::milliseconds;
constexpr uint64_t kReadStep = uint64_t(kRingDepth) * kSmallBlock;  // at 96k

TEST_F(PlayerUsbfsTest, AFiveSecondReadStallTenSecondsIntoA192kStreamLeavesNoGap) {
    UsbfsPlayer player;
    // Ten seconds in, the stream reads the file several seconds ahead of the
    // board, so the file runs on well past twenty seconds.
    const uint64_t dataBytes = 23ull * 192000 * 6 + 6000;
    player.openFileWith(writeWave(192000, dataBytes));
    player.file.setStalls({{0, milliseconds(5000), milliseconds(10000)}});
    player.pace(192000);
    play(player.state);
    ASSERT_TRUE(player.waitForStreamEnd(60000));

    EXPECT_EQ(player.file.stallsMet(), 1u);
    EXPECT_EQ(player.board.underruns(), 0u);
    EXPECT_TRUE(player.screen.notices.empty()) << player.screen.notices.front();
    EXPECT_TRUE(player.screen.messages.empty());
    expectTheWholeChunk(player, dataBytes, kLargeBlock);
    EXPECT_TRUE(player.windowRestored());
}

TEST_F(PlayerUsbfsTest, EachGapIsCountedAndTimedAndBlamedOnTheFile) {
    UsbfsPlayer player;
    // The ring is primed from the first read; the next two each hold the
    // stream up twice as long as the ring lasts (ringMilliseconds), with a ring's worth
    // played in between.
    const uint64_t dataBytes = 4 * kReadStep + 100;
    player.openFileWith(writeWave(96000, dataBytes));
    player.file.setStalls(
        {{kReadStep + 1000, milliseconds(1500)}, {2 * kReadStep + 1000, milliseconds(1500)}});
    player.pace(96000);
    play(player.state);
    ASSERT_TRUE(player.waitForStreamEnd(30000));

    EXPECT_EQ(player.file.stallsMet(), 2u);
    ASSERT_EQ(player.board.underruns(), 2u);
    ASSERT_EQ(player.screen.notices.size(), 1u);
    const std::string& said = player.screen.notices.front();
    EXPECT_EQ(player.screen.notice, said);
    // The sentence, with the total the board heard in tenths of a second.
    const size_t open = said.find('(');
    const size_t close = said.find(" s in all)");
    ASSERT_NE(open, std::string::npos) << said;
    ASSERT_NE(close, std::string::npos) << said;
    const std::string total = said.substr(open + 1, close - open - 1);
    EXPECT_TRUE(total.size() >= 3 && total[total.size() - 2] == '.') << said;
    EXPECT_EQ(said, "Playback was interrupted 2 times (" + total +
                        " s in all) because the file could not be read fast enough.");
    const double seconds = std::strtod(total.c_str(), nullptr);
    const double heard = std::chrono::duration<double>(player.board.underrunTime()).count();
    EXPECT_NEAR(seconds, heard, heard * 0.1) << said;
    EXPECT_TRUE(player.screen.messages.empty());
    expectTheWholeChunk(player, dataBytes, kSmallBlock);
    EXPECT_TRUE(player.windowRestored());

    // The next Play starts with a clear line.
    player.file.setStalls({});
    play(player.state);
    EXPECT_EQ(player.screen.notice, "");
    ASSERT_TRUE(player.waitForStreamEnd(30000));
}

// The gaps told against the gaps the board heard. This board completes a
// transfer once it has taken its bytes into a block's worth of buffer, a
// block before it has played them, as the board's firmware does.
UsbfsBoard::Config bufferingBoard() {
    UsbfsBoard::Config config;
    config.bufferBytes = kSmallBlock;
    return config;
}

// "Playback was interrupted N time(s) (T s in all)...", or "(T ms in all)": T
// in seconds.
double toldSeconds(const std::string& said) {
    const size_t open = said.find('(');
    if (open == std::string::npos) {
        return -1;
    }
    char* unit = nullptr;
    const double told = std::strtod(said.c_str() + open + 1, &unit);
    return std::strncmp(unit, " ms", 3) == 0 ? told / 1000 : told;
}

// "Playback was interrupted N time(s)...": N.
size_t toldCount(const std::string& said) {
    const size_t digit = said.find_first_of("0123456789");
    return digit == std::string::npos ? 0 : size_t(std::strtoul(said.c_str() + digit, nullptr, 10));
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The sentence's total matches the board's within 10 %, give or take the
// sentence's rounding and the worker's slice.
void expectToldTotal(const std::string& said, double heard) {
    EXPECT_NEAR(toldSeconds(said), heard, heard * 0.1 + 0.06) << said;
}

TEST_F(PlayerUsbfsTest, GapsAreToldAsLongAsTheBoardWasDryNotABlockLonger) {
    UsbfsPlayer player(bufferingBoard());
    // Read at 75 % of the rate, each ring's worth comes 0.23 s after the
    // board has played the last: a gap a read.
    const uint64_t dataBytes = 9 * kReadStep + 100;
    player.openFileWith(writeWave(96000, dataBytes));
    player.file.setReadRate(96000 * 6 * 75 / 100);
    player.pace(96000);
    play(player.state);
    ASSERT_TRUE(player.waitForStreamEnd(30000));

    const size_t heard = player.board.underruns();
    ASSERT_GE(heard, 4u);
    ASSERT_EQ(player.screen.notices.size(), 1u);
    const std::string& said = player.screen.notices.front();
    EXPECT_EQ(toldCount(said), heard) << said;
    EXPECT_EQ(said, gapReportText(uint32_t(toldCount(said)),
                                  uint64_t(std::lround(toldSeconds(said) * 1000)), true));
    expectToldTotal(said, seconds(player.board.underrunTime()));
    expectTheWholeChunk(player, dataBytes, kSmallBlock);
}

TEST_F(PlayerUsbfsTest, AFileReadJustFasterThanTheBoardTellsNoGapTheBoardDidNotHave) {
    UsbfsPlayer player(bufferingBoard());
    // Each read of a ring's worth comes a little before the ring has played
    // out, within a block of it: the board takes its last block before the
    // next comes, and still has it to play when it does.
    player.openFileWith(writeWave(96000, 10 * kReadStep));
    player.file.setReadRate(96000 * 6 * 102 / 100);
    player.pace(96000);
    play(player.state);
    ASSERT_TRUE(player.waitForStreamEnd(30000));

    // A loaded machine can make the worker late, and the board then has gaps
    // of its own: never more are told than it had.
    const size_t heard = player.board.underruns();
    const size_t told = player.screen.notices.empty() ? 0 : toldCount(player.screen.notices.back());
    EXPECT_LE(told, heard) << player.screen.notices.back();
    EXPECT_TRUE(player.screen.messages.empty());
}

// Plays `path`, a 96k file of 4 * kReadStep bytes, whose read after the
// first ring's worth hangs a minute, and returns once the board has taken
// every block it was given.
bool playUntilDryWhileAReadHangs(UsbfsPlayer& player, const std::string& path) {
    player.openFileWith(path);
    player.file.setStalls({{kReadStep + 1000, milliseconds(60000)}});
    player.pace(96000);
    play(player.state);
    return player.serveUntil([&] {
        return player.board.bulkSubmitted() == size_t(kRingDepth) &&
               player.board.bulkPending() == 0 && player.file.stalled();
    });
}

TEST_F(PlayerUsbfsTest, StopWhileTheBoardIsDryTellsTheGapUpToTheStop) {
    UsbfsPlayer player(bufferingBoard());
    ASSERT_TRUE(playUntilDryWhileAReadHangs(player, writeWave(96000, 4 * kReadStep)));
    // The board plays its buffer out, then stays dry a second.
    const auto blockTime = std::chrono::microseconds(1000000ll * kSmallBlock / (96000ll * 6));
    const Clock::time_point dry = player.board.bulkUrbs().back().finished + blockTime;
    player.serveUntil([] { return false; }, 1000 + 43);
    const Clock::time_point stopped = Clock::now();
    stop(player.state);
    // The read is let go only once the board is stopped: the stream never
    // has the next block to send.
    ASSERT_TRUE(player.serveUntil(
        [&] { return requestOrder(player.board.events()).back() == "stop"; }, 2000));
    player.file.releaseStalls();
    ASSERT_TRUE(player.waitForStreamEnd());
    EXPECT_EQ(player.board.bulkSubmitted(), size_t(kRingDepth));

    ASSERT_EQ(player.screen.notices.size(), 1u);
    const std::string& said = player.screen.notices.front();
    EXPECT_EQ(said, gapReportText(1, uint64_t(std::lround(toldSeconds(said) * 1000)), true));
    expectToldTotal(said, seconds(stopped - dry));
}

TEST_F(PlayerUsbfsTest, AStreamHeldPastItsWaitsDeadlineTellsTheGapWithoutBlamingTheFile) {
    UsbfsPlayer player(bufferingBoard());
    player.openFileWith(writeWave(96000, 8 * kReadStep));
    ASSERT_TRUE(playUntilUnderWay(player, 96000));
    // As when the process is stopped (Ctrl-Z, a suspend) while the worker
    // waits for a transfer: its look at the board comes back 1.5 s later,
    // past the wait's deadline, and the board has played out its 0.68 s of
    // ring meanwhile.
    player.board.holdNextEmptyReap(1500);
    ASSERT_TRUE(player.waitForStreamEnd(30000));

    // The board may have a few milliseconds' gap more while the ring fills
    // again.
    const size_t heard = player.board.underruns();
    ASSERT_GE(heard, 1u);
    ASSERT_EQ(player.screen.notices.size(), 1u) << "the freeze was not told";
    const std::string& said = player.screen.notices.front();
    const size_t told = toldCount(said);
    EXPECT_GE(told, 1u);
    EXPECT_LE(told, heard);
    EXPECT_EQ(said, gapReportText(uint32_t(told), uint64_t(std::lround(toldSeconds(said) * 1000)),
                                  false));
    expectToldTotal(said, seconds(player.board.underrunTime()));
    EXPECT_TRUE(player.screen.messages.empty());
    expectTheWholeChunk(player, 8 * kReadStep, kSmallBlock);
}

TEST_F(PlayerUsbfsTest, AFirstReadThatHangsIsToldUntilTheFirstBlockGoesOut) {
    UsbfsPlayer player;
    player.openFileWith(writeWave(96000, 3 * kReadStep));
    player.file.setStalls({{0, milliseconds(1500)}});
    player.pace(96000);
    play(player.state);
    ASSERT_TRUE(player.serveUntil([&] { return player.screen.waitingForFile; }, 3000));
    EXPECT_EQ(player.board.bulkSubmitted(), 0u);
    EXPECT_TRUE(player.file.stalled());
    // Taken back as the first block goes out.
    ASSERT_TRUE(player.serveUntil([&] { return !player.screen.waitingForFile; }, 3000));
    EXPECT_GE(player.board.bulkSubmitted(), 1u);
    ASSERT_TRUE(player.waitForStreamEnd(30000));
    EXPECT_EQ(player.screen.waitingShown, 1u);
    // The board was waiting for its first block, not dry: no gap.
    EXPECT_TRUE(player.screen.notices.empty()) << player.screen.notices.front();

    // An ordinary first read says nothing.
    player.file.setStalls({});
    play(player.state);
    ASSERT_TRUE(player.waitForStreamEnd(30000));
    EXPECT_EQ(player.screen.waitingShown, 1u);

    // Stop while it waits takes it back too.
    player.file.setStalls({{0, milliseconds(60000)}});
    play(player.state);
    ASSERT_TRUE(player.serveUntil([&] { return player.screen.waitingForFile; }, 3000));
    stop(player.state);
    ASSERT_TRUE(player.serveUntil(
        [&] { return requestOrder(player.board.events()).back() == "stop"; }, 2000));
    player.file.releaseStalls();
    ASSERT_TRUE(player.waitForStreamEnd());
    EXPECT_FALSE(player.screen.waitingForFile);
    EXPECT_TRUE(player.windowRestored());
}

TEST_F(PlayerUsbfsTest, StopStopsTheBoardWhileAFileReadHangs) {
    UsbfsPlayer player;
    ASSERT_TRUE(playUntilDryWhileAReadHangs(player, writeWave(96000, 4 * kReadStep)));
    stop(player.state);
    ASSERT_TRUE(player.serveUntil(
        [&] { return requestOrder(player.board.events()).back() == "stop"; }, 2000));
    EXPECT_TRUE(player.file.stalled());
    EXPECT_FALSE(player.board.interfaceClaimed());

    // The stream ends with the read: its thread never outlives the file.
    player.file.releaseStalls();
    ASSERT_TRUE(player.waitForStreamEnd());
    EXPECT_TRUE(player.released());
    EXPECT_TRUE(player.windowRestored());
    EXPECT_TRUE(player.screen.messages.empty());
    EXPECT_EQ(player.board.bulkSubmitted(), size_t(kRingDepth));
}

}  // namespace
}  // namespace morvane::test
