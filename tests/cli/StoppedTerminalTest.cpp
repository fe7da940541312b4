// A terminal whose output is stopped (Ctrl-S, a stalled ssh link) and a pipe
// nobody reads: what the terminal program writes waits for them, and nothing
// else does. The stream goes on through the shipped libusb layer to the board
// umockdev emulates, paced at the audio rate.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cli/ConsoleView.h"
#include "cli/ConsoleWriter.h"
#include "device/LibusbUsbLayer.h"
#include "doubles/FaultyAudioFile.h"
#include "doubles/UsbfsBoard.h"
#include "fixtures/WaveFixture.h"
#include "player/Commands.h"
#include "player/PlayerState.h"
#include "player/TimeText.h"
#include "player/UiCallQueue.h"
#include "tests/fixtures/StreamExpect.h"

namespace morvane::test {
namespace {

using cli::ConsoleView;
using cli::ConsoleWriter;
using std::chrono::milliseconds;

// Where the output goes: the write end, as a FILE, and the end a reader would
// read, which nobody reads until drain().
class BlockedOutput {
  public:
    enum class Kind { StoppedTerminal, UnreadPipe };

    explicit BlockedOutput(Kind kind) : kind_(kind) {
        int in = -1;
        int out = -1;
        if (kind == Kind::StoppedTerminal) {
            in = posix_openpt(O_RDWR | O_NOCTTY);
            if (in < 0 || grantpt(in) != 0 || unlockpt(in) != 0) {
                return;
            }
            out = open(ptsname(in), O_RDWR | O_NOCTTY);
            termios mode{};
            tcgetattr(out, &mode);
            cfmakeraw(&mode);  // the bytes as written, no "\r\n" for "\n"
            tcsetattr(out, TCSANOW, &mode);
            tcflow(out, TCOOFF);  // as Ctrl-S
        } else {
            int ends[2];
            if (pipe(ends) != 0) {
                return;
            }
            in = ends[0];
            out = ends[1];
            // Nobody reads: the pipe is full before the test writes.
            fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
            const std::string filler(4096, 'f');
            while (write(out, filler.data(), filler.size()) > 0) {
                filled_ += filler.size();
            }
            fcntl(out, F_SETFL, fcntl(out, F_GETFL) & ~O_NONBLOCK);
        }
        reader_ = in;
        writer_ = fdopen(out, "w");
    }
    ~BlockedOutput() {
        if (writer_ != nullptr) {
            std::fclose(writer_);
        }
        if (reader_ >= 0) {
            close(reader_);
        }
    }

    std::FILE* file() const { return writer_; }

    // Lets the output flow, and reads it while `until` is false; then what
    // came out, less the pipe's filling.
    template <typename Until>
    std::string drain(Until until) {
        if (kind_ == Kind::StoppedTerminal) {
            tcflow(fileno(writer_), TCOON);
        }
        fcntl(reader_, F_SETFL, fcntl(reader_, F_GETFL) | O_NONBLOCK);
        std::string got;
        char buffer[65536];
        for (bool last = false;; last = until()) {
            ssize_t n;
            while ((n = read(reader_, buffer, sizeof buffer)) > 0) {
                got.append(buffer, size_t(n));
            }
            if (last) {
                break;
            }
            std::this_thread::sleep_for(milliseconds(5));
        }
        return got.substr(std::min(got.size(), filled_));
    }

  private:
    Kind kind_;
    int reader_ = -1;
    std::FILE* writer_ = nullptr;
    size_t filled_ = 0;
};

class StoppedOutputTest : public ::testing::TestWithParam<BlockedOutput::Kind> {};

INSTANTIATE_TEST_SUITE_P(Outputs, StoppedOutputTest,
                         ::testing::Values(BlockedOutput::Kind::StoppedTerminal,
                                           BlockedOutput::Kind::UnreadPipe),
                         [](const auto& info) {
                             return info.param == BlockedOutput::Kind::StoppedTerminal
                                        ? "StoppedTerminal"
                                        : "UnreadPipe";
                         });

// Far more than any terminal or pipe holds: every message comes out, in
// order, once the output flows; of the progress lines, the newest.
TEST_P(StoppedOutputTest, EveryMessageWrittenWhileBlockedComesOutInOrder) {
    BlockedOutput output(GetParam());
    ASSERT_NE(output.file(), nullptr);
    std::string wanted;
    std::atomic<bool> done{false};
    std::thread caller([&] {
        ConsoleWriter writer(output.file());
        for (int i = 0; i < 3000; ++i) {
            const std::string text = "message " + std::to_string(i) + std::string(60, '.');
            writer.message(text, true);
            wanted += text + '\n';
            writer.progress("[" + std::to_string(i) + "]", 79);
        }
        done = true;  // every call returned while nothing could be written
        writer.progress("[newest]", 79);
    });
    // The calls return though the output takes nothing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    ASSERT_TRUE(done);
    std::atomic<bool> writerGone{false};
    std::thread joiner([&] {
        caller.join();
        writerGone = true;
    });
    const std::string got = output.drain([&] { return writerGone.load(); });
    joiner.join();

    // The messages alone, each progress line (taken off before a message
    // with "\r   \r") left out.
    std::string messages;
    for (size_t at = 0; at < got.size();) {
        if (got[at] != '\r') {
            const size_t end = got.find('\r', at);
            messages += got.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? got.size() : end;
            continue;
        }
        const size_t next = got.find_first_of("\rm", at + 1);
        at = next == std::string::npos ? got.size() : next;
    }
    EXPECT_EQ(messages, wanted);
    const std::string newest = "\r[newest]";
    ASSERT_GE(got.size(), newest.size());
    EXPECT_EQ(got.substr(got.size() - newest.size()), newest);
    // Dropped while blocked: far fewer lines than were handed over.
    size_t lines = 0;
    for (size_t at = got.find("\r["); at != std::string::npos; at = got.find("\r[", at + 1)) {
        ++lines;
    }
    EXPECT_LT(lines, 3000u);
}

// A terminal program's player, its window's view a ConsoleView on a stopped
// terminal; the test's thread is its user-interface thread.
struct ConsolePlayer {
    ConsolePlayer() { initialise(state); }
    ~ConsolePlayer() {
        if (!state.workerThread.exited()) {
            stop(state);
            queue.serveUntil([this] { return state.workerThread.exited(); }, 5000);
        }
    }

    UsbfsBoard board;
    LibusbUsbLayer usb;
    FaultyAudioFile file;
    TempDir dir;
    BlockedOutput output{BlockedOutput::Kind::StoppedTerminal};
    ConsoleView console{output.file(), true};
    UiCallQueue queue{console};
    PlayerState state{queue, usb, file};
};

struct Hold {
    uint32_t hz;
    milliseconds held;
};

class StoppedTerminalStreamTest : public ::testing::TestWithParam<Hold> {};

INSTANTIATE_TEST_SUITE_P(Rates, StoppedTerminalStreamTest,
                         ::testing::Values(Hold{48000, milliseconds(3000)},
                                           Hold{192000, milliseconds(1000)}),
                         [](const auto& info) { return std::to_string(info.param.hz); });

// Longer than the ring lasts (1.37 s at 48k, 0.68 s at 192k): the terminal
// stopped and the program's own thread held, the board hears no gap.
TEST_P(StoppedTerminalStreamTest, TheBoardHearsNoGapAndTheLineShowsTheNewestPlace) {
    const Hold hold = GetParam();
    ConsolePlayer player;
    const uint64_t bytesPerSecond = uint64_t(hold.hz) * 6;
    const uint64_t dataBytes = (uint64_t(hold.held.count()) / 1000 + 4) * bytesPerSecond + 600;
    WaveLayout layout;
    layout.sampleRate = hold.hz;
    layout.dataBytes = dataBytes;
    player.console.answerFileDialog(player.dir.writeWave("held.wav", layout));
    openFile(player.state);
    ASSERT_TRUE(player.console.enabled(Button::Play));
    player.board.setCompletion(UsbfsBoard::Completion::Paced, hold.hz);
    play(player.state);
    ASSERT_TRUE(player.queue.serveUntil([&] { return player.board.bulkSubmitted() >= 20; }, 10000));

    std::this_thread::sleep_for(hold.held);  // neither serving nor writing
    // Once free, the newest place, not a block of those missed.
    player.queue.serveUntil([] { return false; }, 100);
    const uint64_t taken = player.board.bytesTaken().size();
    const uint64_t shown = player.state.playing.positionMicros;
    const uint64_t played = taken * 1000000 / bytesPerSecond;
    const uint64_t block = uint64_t(blockSizeAtRate(hold.hz)) * 1000000 / bytesPerSecond;
    EXPECT_LE(shown, played + block);
    EXPECT_GE(shown + 3 * block, played);

    bool ended = false;
    const std::string out = player.output.drain([&] {
        ended = ended ||
                player.queue.serveUntil([&] { return player.state.workerThread.exited(); }, 20);
        return ended;
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(player.board.underruns(), 0u);
    const std::vector<uint8_t> want = expectedStreamBytes(dataBytes, blockSizeAtRate(hold.hz));
    EXPECT_TRUE(player.board.bytesTaken() == want);
    EXPECT_EQ(player.console.messagesShown(), 0u) << out;
    EXPECT_NE(out.find("00:00:00"), std::string::npos) << out;
}

}  // namespace
}  // namespace morvane::test
