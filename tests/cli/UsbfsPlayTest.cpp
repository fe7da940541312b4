// The shipped morvane-play, libusb and all, in a child process against the
// board emulated at the usbfs level: the child inherits the emulation of this
// process (which runs under umockdev-wrapper), so its ioctls reach the board
// made here.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

#include "device/VendorRequests.h"
#include "doubles/UsbfsBoard.h"
#include "fixtures/ChildProcess.h"
#include "tests/fixtures/DeliveryLines.h"
#include "tests/fixtures/StreamExpect.h"

namespace morvane::test {
namespace {

using Event = UsbfsBoard::Event;

// Out of line: GCC 12 misreads the inlined default of Config::endpoints.
[[gnu::noinline]] UsbfsBoard::Config emptyBus() {
    UsbfsBoard::Config config;
    config.present = false;
    return config;
}

// A board behind a USB 1.1 hub, or in a USB 1.1 port.
[[gnu::noinline]] UsbfsBoard::Config fullSpeed() {
    UsbfsBoard::Config config;
    config.speed = "12";
    return config;
}

// A board whose interface another program has claimed.
[[gnu::noinline]] UsbfsBoard::Config heldByAnother() {
    UsbfsBoard::Config config;
    config.claimErrno = EBUSY;
    return config;
}

class UsbfsPlayTest : public ::testing::Test {
  protected:
    TempDir dir;

    std::string wave(uint32_t hz, uint64_t dataBytes) {
        WaveLayout layout;
        layout.sampleRate = hz;
        layout.dataBytes = dataBytes;
        return dir.writeWave("file.wav", layout);
    }
};

TEST_F(UsbfsPlayTest, PlaysAFileWithTheChosenRateAndCoefficients) {
    UsbfsBoard board;
    const uint64_t dataBytes = 20ull * kSmallBlock + 100;
    const std::string path = wave(32000, dataBytes);
    ChildProcess::Setup setup;
    setup.args = {"--rate", "48k", "--coef", "1,2,3,4,-1", path};
    const ChildResult r = runChild(MORVANE_PLAY, setup);
    EXPECT_EQ(r.exitStatus, 0);
    // The way the audio takes, as the stream starts, and at its end that the
    // board took the file exact.
    EXPECT_EQ(r.err,
              "Signal path: WAVE 24-bit 32 kHz > 24-bit, unchanged > 48k > 04b4:1004 bus 1 port 2, "
              "high speed > coefficients 1,2,3,4,FFFFFFFF\n" +
                  reachedLine(path));

    const std::vector<Event> requests = board.controlRequests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].setup.bRequest, VR_CONFIG);
    EXPECT_EQ(requests[0].data, std::vector<uint8_t>{1});  // 48k
    EXPECT_EQ(requests[1].setup.wValue, kConfigCoefficients);
    EXPECT_EQ(requests[1].data, (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0,    0,    3,    0,
                                                      0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(requests[2].setup.bRequest, VR_START);
    EXPECT_EQ(requests[3].setup.bRequest, VR_STOP);

    const auto bulk = board.bulkData();
    EXPECT_EQ(bulk.size(), 21u);
    EXPECT_TRUE(joined(bulk) == expectedStreamBytes(dataBytes, kSmallBlock));
    EXPECT_FALSE(board.interfaceClaimed());
}

// The read-ahead holds several seconds of audio: at 192k the whole program
// must still stay small. GNU time measures its child from a process of its
// own, so the peak is morvane-play's and not the test's image it was forked
// from. Sanitizers multiply the memory a program uses.
TEST_F(UsbfsPlayTest, PeakMemoryOfA192kStreamStaysUnder40MB) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory would count";
#endif
    UsbfsBoard board;
    // More than the limit itself, so a read-ahead that kept the whole file
    // would show.
    const uint64_t dataBytes = 40ull * 192000 * 6;
    const std::string path = wave(192000, dataBytes);
    ChildProcess::Setup setup;
    setup.args = {"-f", "peak %M kB", MORVANE_PLAY, path};
    const ChildResult r = runChild("/usr/bin/time", setup);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const size_t at = r.err.rfind("peak ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const long peakKiB = std::strtol(r.err.c_str() + at + 5, nullptr, 10);
    EXPECT_GT(peakKiB, 0);
    EXPECT_LT(peakKiB * 1024, 40l * 1000 * 1000) << r.err;
    EXPECT_TRUE(joined(board.bulkData()) == expectedStreamBytes(dataBytes, kLargeBlock));
}

TEST_F(UsbfsPlayTest, CtrlCEndsTheStreamWithTheBoardStoppedAndReleased) {
    UsbfsBoard board;
    board.setCompletion(UsbfsBoard::Completion::Paced, 4 * 48000);
    const std::string path = wave(48000, 60ull * kSmallBlock);
    ChildProcess child(MORVANE_PLAY, ChildProcess::Setup{{path}, {}, false, false});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(board.waitForBulkSubmitted(20, 10000));
    child.sendSignal(SIGINT);
    child.sendSignal(SIGINT);
    const ChildResult r = child.finish();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(withoutStreamNotes(r.err), "");

    // Every URB came back before the stop request, which is the last thing
    // the board was sent, and the interface was given back.
    EXPECT_EQ(board.bulkPending(), 0u);
    const std::vector<Event> events = board.events();
    const auto lastBulk = std::find_if(events.rbegin(), events.rend(),
                                       [](const Event& e) { return e.kind == Event::Bulk; });
    const auto stopRequest = std::find_if(events.rbegin(), events.rend(), [](const Event& e) {
        return e.kind == Event::Control && e.setup.bRequest == VR_STOP;
    });
    ASSERT_NE(stopRequest, events.rend());
    EXPECT_LT(stopRequest, lastBulk);  // reverse iterators: the stop came later
    // The endpoint was reset between the last transfer and the stop request.
    const auto reset = std::find_if(events.rbegin(), events.rend(), [](const Event& e) {
        return e.kind == Event::ClearHalt && e.endpoint == kBulkOutAddress;
    });
    EXPECT_LT(stopRequest, reset);
    EXPECT_LT(reset, lastBulk);
    EXPECT_LT(board.bulkSubmitted(), 61u);
    EXPECT_FALSE(board.interfaceClaimed());
}

TEST_F(UsbfsPlayTest, ARateTooFastForTheLinkIsNotedAndPlayedAllTheSame) {
    UsbfsBoard board(fullSpeed());
    const uint64_t dataBytes = 20ull * kLargeBlock;
    ChildProcess::Setup setup;
    setup.args = {wave(192000, dataBytes)};
    const ChildResult r = runChild(MORVANE_PLAY, setup);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(withoutStreamNotes(r.err),
              "The board is connected at full speed (12 Mbit/s), too slow for 192k: connect it to "
              "a USB 2.0 port directly, not through a USB 1.1 hub.\n");
    const std::vector<Event> requests = board.controlRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].data, std::vector<uint8_t>{5});  // 192k
    EXPECT_EQ(requestOrder(board.events()).back(), "stop");
    EXPECT_TRUE(joined(board.bulkData()) == expectedStreamBytes(dataBytes, kLargeBlock));
}

TEST_F(UsbfsPlayTest, ABoardAnotherProgramHoldsIsLeftAlone) {
    UsbfsBoard board(heldByAnother());
    ChildProcess::Setup setup;
    setup.args = {"--rate", "48k", wave(48000, 20ull * kSmallBlock)};
    const ChildResult r = runChild(MORVANE_PLAY, setup);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, "The FX2LP device is in use by another program.\n");
    EXPECT_TRUE(board.controlRequests().empty());
    EXPECT_EQ(board.bulkSubmitted(), 0u);
}

TEST_F(UsbfsPlayTest, WithoutGaplessEachFileGetsItsOwnOpenFileAndPlay) {
    UsbfsBoard board;
    WaveLayout layout;
    layout.sampleRate = 48000;
    layout.dataBytes = 17ull * kSmallBlock + 30;
    const std::string first = dir.writeWave("first.wav", layout);
    layout.dataBytes = 18ull * kSmallBlock;
    const std::string second = dir.writeWave("second.wav", layout);
    ChildProcess::Setup setup;
    setup.args = {"--no-gapless", first, second};
    const ChildResult r = runChild(MORVANE_PLAY, setup);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(withoutStreamNotes(r.err), "file: " + first + "\nfile: " + second + "\n");

    // Rate, coefficients, start, stop: once for each file, in turn.
    std::vector<std::pair<int, std::vector<uint8_t>>> requests;
    for (const Event& e : board.controlRequests()) {
        requests.emplace_back(e.setup.bRequest, e.setup.wValue == kConfigCoefficients
                                                    ? std::vector<uint8_t>{}
                                                    : e.data);
    }
    const std::vector<std::pair<int, std::vector<uint8_t>>> want = {
        {VR_CONFIG, {1}}, {VR_CONFIG, {}}, {VR_START, {}}, {VR_STOP, {}},
        {VR_CONFIG, {1}}, {VR_CONFIG, {}}, {VR_START, {}}, {VR_STOP, {}},
    };
    EXPECT_EQ(requests, want);
    std::vector<uint8_t> stream = expectedStreamBytes(17ull * kSmallBlock + 30, kSmallBlock);
    const std::vector<uint8_t> next = expectedStreamBytes(18ull * kSmallBlock, kSmallBlock);
    stream.insert(stream.end(), next.begin(), next.end());
    EXPECT_TRUE(joined(board.bulkData()) == stream);
    EXPECT_FALSE(board.interfaceClaimed());
}

// The control requests of a board's log, the coefficient block left out.
std::vector<std::pair<int, std::vector<uint8_t>>> requestsOf(const UsbfsBoard& board) {
    std::vector<std::pair<int, std::vector<uint8_t>>> out;
    for (const Event& e : board.controlRequests()) {
        out.emplace_back(e.setup.bRequest,
                         e.setup.wValue == kConfigCoefficients ? std::vector<uint8_t>{} : e.data);
    }
    return out;
}

TEST_F(UsbfsPlayTest, FilesAtOneRatePlayAsOneStreamUntilTheRateChanges) {
    UsbfsBoard board;
    // The first ends 4 bytes into a frame, the second 1: each next file
    // starts on the next whole frame.
    const uint64_t sizes[] = {17ull * kSmallBlock + 4, 3ull * kSmallBlock + 31,
                              17ull * kSmallBlock};
    const uint32_t rates[] = {48000, 48000, 96000};
    std::vector<std::string> paths;
    for (size_t i = 0; i < 3; ++i) {
        WaveLayout layout;
        layout.sampleRate = rates[i];
        layout.dataBytes = sizes[i];
        paths.push_back(dir.writeWave("track" + std::to_string(i) + ".wav", layout));
    }
    ChildProcess::Setup setup;
    setup.args = paths;
    const ChildResult r = runChild(MORVANE_PLAY, setup);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(withoutStreamNotes(r.err),
              "file: " + paths[0] + "\nfile: " + paths[1] + "\nfile: " + paths[2] + "\n");

    // One rate request, coefficients, start and stop for each run.
    const std::vector<std::pair<int, std::vector<uint8_t>>> want = {
        {VR_CONFIG, {1}}, {VR_CONFIG, {}}, {VR_START, {}}, {VR_STOP, {}},
        {VR_CONFIG, {3}}, {VR_CONFIG, {}}, {VR_START, {}}, {VR_STOP, {}},
    };
    EXPECT_EQ(requestsOf(board), want);
    EXPECT_EQ(requestOrder(board.events()),
              (std::vector<std::string>{"rate", "coef", "start", "bulk", "stop", "rate", "coef",
                                        "start", "bulk", "stop"}));
    const std::vector<uint8_t> first = expectedRunBytes({sizes[0], sizes[1]}, kSmallBlock);
    std::vector<uint8_t> stream = first;
    const std::vector<uint8_t> second = expectedRunBytes({sizes[2]}, kSmallBlock);
    stream.insert(stream.end(), second.begin(), second.end());
    const auto bulk = board.bulkData();
    EXPECT_EQ(bulk.size(), stream.size() / kSmallBlock);
    EXPECT_TRUE(joined(bulk) == stream);
    // The zeros between the two files of the first run: three.
    EXPECT_EQ(
        std::vector<uint8_t>(first.begin() + long(sizes[0]), first.begin() + long(sizes[0]) + 3),
        std::vector<uint8_t>(3, 0));
    EXPECT_FALSE(board.interfaceClaimed());
}

TEST_F(UsbfsPlayTest, AtTheAudioRateTheBoardHearsNoGapBetweenTheFilesOfARun) {
    UsbfsBoard board;
    board.setCompletion(UsbfsBoard::Completion::Paced, 192000);
    WaveLayout layout;
    layout.sampleRate = 192000;
    layout.dataBytes = 20ull * kLargeBlock;
    const std::string first = dir.writeWave("first.wav", layout);
    const std::string second = dir.writeWave("second.wav", layout);
    ChildProcess::Setup setup;
    setup.args = {first, second};
    const ChildResult r = runChild(MORVANE_PLAY, setup);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(withoutStreamNotes(r.err), "file: " + first + "\nfile: " + second + "\n");
    // The second file's first frame follows the first file's last in the
    // same transfer, and every transfer came before the board ran out.
    EXPECT_EQ(board.underruns(), 0u);
    EXPECT_TRUE(board.bytesTaken() ==
                expectedRunBytes({layout.dataBytes, layout.dataBytes}, kLargeBlock));
}

TEST_F(UsbfsPlayTest, CtrlCInTheSecondFileOfARunStopsTheBoardAndNoFileAfterPlays) {
    UsbfsBoard board;
    board.setCompletion(UsbfsBoard::Completion::Paced, 4 * 48000);
    const uint64_t sizes[] = {10ull * kSmallBlock, 60ull * kSmallBlock};
    WaveLayout layout;
    layout.sampleRate = 48000;
    layout.dataBytes = sizes[0];
    const std::string first = dir.writeWave("first.wav", layout);
    layout.dataBytes = sizes[1];
    const std::string second = dir.writeWave("second.wav", layout);
    layout.sampleRate = 96000;
    const std::string third = dir.writeWave("third.wav", layout);
    ChildProcess child(MORVANE_PLAY, ChildProcess::Setup{{first, second, third}, {}, false, false});
    ASSERT_TRUE(child.started());
    // A block is queued again only once one has completed: the board is
    // playing the second file.
    ASSERT_TRUE(board.waitForBulkSubmitted(28, 10000));
    child.sendSignal(SIGINT);
    const ChildResult r = child.finish();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(withoutStreamNotes(r.err), "file: " + first + "\nfile: " + second + "\n");

    // Stopped and released as Stop does it; the third file's run never came.
    const std::vector<std::pair<int, std::vector<uint8_t>>> want = {
        {VR_CONFIG, {1}}, {VR_CONFIG, {}}, {VR_START, {}}, {VR_STOP, {}}};
    EXPECT_EQ(requestsOf(board), want);
    EXPECT_EQ(board.bulkPending(), 0u);
    EXPECT_FALSE(board.interfaceClaimed());
    const std::vector<uint8_t> taken = board.bytesTaken();
    const std::vector<uint8_t> run = expectedRunBytes({sizes[0], sizes[1]}, kSmallBlock);
    EXPECT_GT(taken.size(), sizes[0]);
    ASSERT_LT(taken.size(), run.size());
    EXPECT_TRUE(std::equal(taken.begin(), taken.end(), run.begin()));
}

TEST_F(UsbfsPlayTest, ListsTheBoardsTheDeviceLinkWouldOpen) {
    {
        UsbfsBoard board;
        const ChildResult r =
            runChild(MORVANE_PLAY, ChildProcess::Setup{{"--list"}, {}, false, false});
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.out, "0: 04b4:1004 bus 001 port 2 address 002, high speed (480 Mbit/s)\n");
    }
    {
        UsbfsBoard slow(fullSpeed());
        const ChildResult r =
            runChild(MORVANE_PLAY, ChildProcess::Setup{{"--list"}, {}, false, false});
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.out, "0: 04b4:1004 bus 001 port 2 address 002, full speed (12 Mbit/s)\n");
    }
    {
        UsbfsBoard held(heldByAnother());
        const ChildResult r =
            runChild(MORVANE_PLAY, ChildProcess::Setup{{"--list"}, {}, false, false});
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.out,
                  "0: 04b4:1004 bus 001 port 2 address 002, high speed (480 Mbit/s) (in use by "
                  "another program)\n");
    }
    {
        // A device node that cannot be opened as one.
        UsbfsBoard broken;
        std::filesystem::remove(broken.deviceNodeFile());
        std::filesystem::create_directory(broken.deviceNodeFile());
        const ChildResult r =
            runChild(MORVANE_PLAY, ChildProcess::Setup{{"--list"}, {}, false, false});
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_EQ(r.out,
                  "0: 04b4:1004 bus 001 port 2 address 002, high speed (480 Mbit/s) (cannot "
                  "open: LIBUSB_ERROR_IO)\n");
    }
    {
        UsbfsBoard none(emptyBus());
        const ChildResult r =
            runChild(MORVANE_PLAY, ChildProcess::Setup{{"--list"}, {}, false, false});
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Cannot found FX2LP device.\n");
    }
}

// RF64, as sox and ffmpeg write a file over 4 GiB: the data chunk's bytes,
// as from RIFF.
TEST_F(UsbfsPlayTest, PlaysAnRf64FileByteExact) {
    UsbfsBoard board;
    WaveLayout layout;
    layout.rf64 = true;
    layout.sampleRate = 48000;
    layout.dataBytes = 20ull * kSmallBlock + 100;
    const std::string path = dir.writeWave("image.wav", layout);
    ChildProcess::Setup setup;
    setup.args = {path};
    const ChildResult r = runChild(MORVANE_PLAY, setup);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(withoutStreamNotes(r.err), "");
    const std::vector<std::pair<int, std::vector<uint8_t>>> want = {
        {VR_CONFIG, {1}}, {VR_CONFIG, {}}, {VR_START, {}}, {VR_STOP, {}}};
    EXPECT_EQ(requestsOf(board), want);
    EXPECT_TRUE(joined(board.bulkData()) == expectedStreamBytes(layout.dataBytes, kSmallBlock));
    EXPECT_FALSE(board.interfaceClaimed());
}

}  // namespace
}  // namespace morvane::test
