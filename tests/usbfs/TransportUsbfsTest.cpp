#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "device/LibusbUsbLayer.h"
#include "doubles/FaultyAudioFile.h"
#include "doubles/ScriptedView.h"
#include "doubles/UsbfsBoard.h"
#include "fixtures/FlacFixture.h"
#include "fixtures/WaveFixture.h"
#include "player/Commands.h"
#include "player/FileCheck.h"
#include "player/PlayerState.h"
#include "player/Transport.h"
#include "player/UiCallQueue.h"
#include "stream/StreamTiming.h"
#include "tests/fixtures/HeardStream.h"
#include "tests/fixtures/StreamExpect.h"
#include "texts/Texts.h"
#include "wave/LocalAudioFile.h"

// Pause, resume and seek on the real libusb layer, to a board emulated at the
// usbfs level: the board is never stopped for them, and what it hears is the
// file's data in order, with silence put in and moves to frames.

namespace morvane::test {
namespace {

// The files of a run as their checks at the 192k button found them.
std::vector<RunFile> checkedRun(const std::vector<std::string>& paths) {
    std::vector<RunFile> run;
    for (const std::string& path : paths) {
        WaveInfo wave;
        LocalAudioFile file;
        const FileCheck check = checkFile(file, path, 0, wave);
        run.push_back({path, wave, check.fileSize});
    }
    return run;
}

using Event = UsbfsBoard::Event;

struct TransportPlayer {
    TransportPlayer() { initialise(state); }
    ~TransportPlayer() {
        if (!state.workerThread.exited()) {
            stop(state);
            waitForStreamEnd();
        }
    }

    void openFileWith(const std::string& path) {
        screen.fileAnswers.push_back(path);
        openFile(state);
    }
    bool serveUntil(const std::function<bool()>& done, unsigned timeoutMs = 20000) {
        return queue.serveUntil(done, timeoutMs);
    }
    bool waitForStreamEnd() {
        return serveUntil([this] { return state.workerThread.exited(); });
    }
    // Serves the worker until file `index` of the stream plays, `micros`
    // into it, with no move pending.
    bool playsFor(size_t index, uint64_t micros) {
        const Playback& shown = playback(state);
        return serveUntil([&] {
            return !shown.moving && shown.runIndex == index && shown.positionMicros >= micros;
        });
    }
    // Serves the worker until the board has been given `blocks` more.
    bool serveWhileBoardGets(size_t blocks) {
        const size_t until = board.bulkSubmitted() + blocks;
        return serveUntil([&] { return board.bulkSubmitted() >= until; });
    }
    size_t requests(uint8_t request) const {
        const std::vector<Event> events = board.controlRequests();
        return size_t(std::count_if(events.begin(), events.end(),
                                    [&](const Event& e) { return e.setup.bRequest == request; }));
    }

    UsbfsBoard board;
    LibusbUsbLayer usb;
    FaultyAudioFile file;
    ScriptedView screen;
    UiCallQueue queue{screen};
    PlayerState state{queue, usb, file};
};

std::vector<uint8_t> chunk(uint64_t bytes) {
    std::vector<uint8_t> out(bytes);
    for (uint64_t i = 0; i < bytes; ++i) {
        out[i] = sampleByte(i);
    }
    return out;
}

constexpr uint32_t kHz = 192000;
constexpr uint64_t kBytesPerSecond = uint64_t(kHz) * kBytesPerFrame;

class TransportUsbfsTest : public ::testing::Test {
  protected:
    std::string writeWave(uint32_t hz, uint64_t dataBytes) {
        WaveLayout layout;
        layout.sampleRate = hz;
        layout.dataBytes = dataBytes;
        return dir.writeWave("stream.wav", layout);
    }
    // A file whose data is every test chunk's bytes with `mask` on them, so
    // that files of a run differ: its path, and its data. With `listBytes`,
    // a "LIST" chunk before its data.
    std::pair<std::string, std::vector<uint8_t>> maskedWave(const std::string& name, uint32_t hz,
                                                            uint64_t dataBytes, uint8_t mask,
                                                            uint32_t listBytes = 0) {
        WaveLayout layout;
        layout.sampleRate = hz;
        layout.dataBytes = dataBytes;
        layout.listBytesBefore = listBytes;
        return writeMaskedWave(dir, name, layout, mask);
    }

    TempDir dir;
};

// Paused mid-stream, the board gets silence and keeps its start; resumed, it
// hears the rest of the file from the first byte it had not taken.
TEST_F(TransportUsbfsTest, APauseMidStreamPutsSilenceInAndLosesNoByte) {
    TransportPlayer player;
    constexpr uint64_t kData = 50ull * kLargeBlock + 6ull * 1001;
    const std::string path = writeWave(kHz, kData);
    player.openFileWith(path);
    player.board.setCompletion(UsbfsBoard::Completion::Paced, kHz);
    play(player.state);
    ASSERT_TRUE(player.serveWhileBoardGets(20));

    pause(player.state);
    EXPECT_EQ(playback(player.state).state, TransportMode::Paused);
    const std::string frozen = player.screen.controls.timeText;
    // The ring is queued again at once; then eight blocks of silence.
    ASSERT_TRUE(player.serveWhileBoardGets(kRingDepth + 8));
    EXPECT_EQ(player.screen.controls.timeText, frozen) << "the time stands while paused";
    resume(player.state);
    EXPECT_EQ(playback(player.state).state, TransportMode::Playing);
    ASSERT_TRUE(player.waitForStreamEnd());

    const Heard heard = hearFrames(player.board.bytesTaken(), chunk(kData));
    ASSERT_EQ(heard.fault, "");
    ASSERT_EQ(heard.stretches.size(), 2u);
    EXPECT_EQ(heard.stretches[0].from + heard.stretches[0].bytes, heard.stretches[1].from);
    EXPECT_GE(heard.silence, 7ull * kLargeBlock);
    EXPECT_EQ(player.requests(VR_START), 1u);
    EXPECT_EQ(player.requests(VR_STOP), 1u);
    EXPECT_TRUE(player.screen.messages.empty());
    EXPECT_EQ(playback(player.state).state, TransportMode::Stopped);
    // The silence is none of the file's: the board took the file whole.
    EXPECT_EQ(player.screen.verdicts,
              std::vector<std::string>{formatMessage(kMsgReachedBoardWave, path, 0)});
}

// Forward past the middle, then back near the start: the board hears each
// place from its frame, and the file to its end from the last.
TEST_F(TransportUsbfsTest, SeeksForwardAndBackLandOnTheFramesOfTheirTimes) {
    TransportPlayer player;
    constexpr uint64_t kData = 6ull * kBytesPerSecond;
    player.openFileWith(writeWave(kHz, kData));
    player.board.setCompletion(UsbfsBoard::Completion::Paced, 4 * kHz);
    play(player.state);
    ASSERT_TRUE(player.serveWhileBoardGets(12));

    constexpr uint64_t kForward = 4123457;  // micros
    constexpr uint64_t kBack = 1000001;
    seekTo(player.state, kForward);
    EXPECT_EQ(playback(player.state).positionMicros, kForward);
    ASSERT_TRUE(player.serveUntil([&] {
        return playback(player.state).positionMicros > kForward + 100000 &&
               !playback(player.state).moving;
    }));
    seekTo(player.state, kBack);
    ASSERT_TRUE(player.waitForStreamEnd());

    auto frameAt = [](uint64_t micros) { return micros * kHz / 1000000 * kBytesPerFrame; };
    const Heard heard =
        hearFrames(player.board.bytesTaken(), chunk(kData), {frameAt(kForward), frameAt(kBack)});
    ASSERT_EQ(heard.fault, "");
    EXPECT_EQ(heard.starts(), (std::vector<uint64_t>{0, frameAt(kForward), frameAt(kBack)}));
    EXPECT_EQ(heard.stretches.back().from + heard.stretches.back().bytes, kData);
    EXPECT_EQ(player.requests(VR_START), 1u);
    EXPECT_EQ(player.requests(VR_STOP), 1u);
}

// A seek to the end of a file whose length is no whole number of
// microseconds (the time shown, and the clamp of a seek, are truncated):
// the board gets the file's last block, not its last frame.
TEST_F(TransportUsbfsTest, ASeekToTheTimeShownAsTheEndPlaysTheLastBlock) {
    TransportPlayer player;
    constexpr uint32_t kRate = 44100;
    constexpr uint64_t kData = (3ull * kRate + 7) * kBytesPerFrame;
    player.openFileWith(writeWave(kRate, kData));
    player.board.setCompletion(UsbfsBoard::Completion::Paced, 4 * kRate);
    play(player.state);
    ASSERT_TRUE(player.serveWhileBoardGets(8));
    const uint64_t end = playback(player.state).lengthMicros;
    ASSERT_EQ(end, kData * 1000000 / (uint64_t(kRate) * kBytesPerFrame));
    seekBy(player.state, 60000000);  // morvane-play's up arrow
    EXPECT_EQ(playback(player.state).positionMicros, end);
    ASSERT_TRUE(player.waitForStreamEnd());

    const uint64_t lastBlock = (kData - 1) / kSmallBlock * kSmallBlock;
    const Heard heard = hearFrames(player.board.bytesTaken(), chunk(kData), {lastBlock});
    ASSERT_EQ(heard.fault, "");
    EXPECT_EQ(heard.starts(), (std::vector<uint64_t>{0, lastBlock}));
}

// A seek in a later file of a run, on a board that plays at the audio rate:
// the board goes from the last frame it had of the stream straight to the
// place sought, with no silence between, as a file played alone does. Back
// to the start of the run's last WAVE file (the read-ahead has read the run
// to its end); and to the end of a FLAC file, which plays its last block,
// then the file after it.
TEST_F(TransportUsbfsTest, ASeekInARunPlaysThePlaceSoughtWithNoSilenceBefore) {
    constexpr uint32_t kRate = 48000;
    constexpr uint64_t kRateBytes = uint64_t(kRate) * kBytesPerFrame;
    struct Case {
        const char* name;
        bool toTheEnd;  // the up arrow in a FLAC file; else back to a WAVE file's start
        uint32_t pace;  // times the audio rate
    };
    for (const Case& c : {Case{"back in the last WAVE file", false, 1},
                          Case{"to the end of a FLAC file", true, 10}}) {
        SCOPED_TRACE(c.name);
        TransportPlayer player;
        std::vector<std::string> paths;
        std::vector<uint8_t> all;
        uint64_t to = 0;
        size_t sought = 0;
        uint64_t after = 0;
        if (c.toTheEnd) {
            FlacLayout layout;
            layout.sampleRate = kRate;
            layout.frames = 20ull * kRate + 321;
            const FlacFile flac = encodeFlac(layout);
            ASSERT_FALSE(flac.bytes.empty());
            paths.push_back(dir.write("B.flac", flac.bytes));
            all = boardBytes(flac.samples, 24);
            const auto [a, aData] = maskedWave("a.wav", kRate, 3 * kRateBytes, 0x5A);
            paths.push_back(a);
            to = (all.size() - 1) / kSmallBlock * kSmallBlock;
            all.insert(all.end(), aData.begin(), aData.end());
            after = 3000000;
        } else {
            const auto [a, aData] = maskedWave("a.wav", kRate, 3 * kRateBytes, 0x00);
            const auto [b, bData] = maskedWave("b.wav", kRate, 2 * kRateBytes, 0xA5);
            paths = {a, b};
            all = aData;
            all.insert(all.end(), bData.begin(), bData.end());
            to = aData.size();
            sought = 1;
            after = 500000;
        }
        player.openFileWith(paths.front());
        player.board.setCompletion(UsbfsBoard::Completion::Paced, c.pace * kRate);
        playRun(player.state, checkedRun(paths), 0);
        ASSERT_TRUE(player.playsFor(sought, after));
        seekBy(player.state, c.toTheEnd ? 60000000 : -10000000);  // morvane-play's arrows
        ASSERT_TRUE(player.waitForStreamEnd());

        const Heard heard = hearFrames(player.board.bytesTaken(), all, {to});
        ASSERT_EQ(heard.fault, "");
        EXPECT_EQ(heard.starts(), (std::vector<uint64_t>{0, to}));
        EXPECT_EQ(heard.silence, 0u) << "zeros before the place sought";
        EXPECT_TRUE(player.screen.messages.empty());
    }
}

// A pause of 20 s of the board's time (a board running ten times fast, so
// the test takes two): the board is started once and stopped once, at the
// end, and the file goes on whole after it.
TEST_F(TransportUsbfsTest, ALongPauseNeverStopsTheBoard) {
    TransportPlayer player;
    constexpr uint32_t kFast = 10;
    constexpr uint64_t kData = 40ull * kLargeBlock;
    player.openFileWith(writeWave(kHz, kData));
    player.board.setCompletion(UsbfsBoard::Completion::Paced, kFast * kHz);
    play(player.state);
    ASSERT_TRUE(player.serveWhileBoardGets(20));
    pause(player.state);
    ASSERT_TRUE(player.serveWhileBoardGets(20 * kBytesPerSecond / kLargeBlock + 2ull * kRingDepth));
    EXPECT_EQ(player.requests(VR_STOP), 0u);
    resume(player.state);
    ASSERT_TRUE(player.waitForStreamEnd());

    const Heard heard = hearFrames(player.board.bytesTaken(), chunk(kData));
    ASSERT_EQ(heard.fault, "");
    EXPECT_EQ(heard.stretches.size(), 2u);
    EXPECT_GE(heard.silence, 20 * kBytesPerSecond);
    EXPECT_EQ(player.requests(VR_START), 1u);
    EXPECT_EQ(player.requests(VR_STOP), 1u);
    EXPECT_TRUE(player.screen.messages.empty());
}

// A run of two files at one rate: Next goes to the second's first frame,
// Previous after 3 s back to its start and before that to the first file;
// Next from the run's last file ends the stream, and the file at the other
// rate plays as a stream of its own.
TEST_F(TransportUsbfsTest, NextAndPreviousMoveInsideARunAndNextOutOfItEndsTheStream) {
    TransportPlayer player;
    const auto [a, aData] = maskedWave("a.wav", kHz, 2 * kBytesPerSecond, 0x00);
    const auto [b, bData] = maskedWave("b.wav", kHz, 5 * kBytesPerSecond, 0xA5);
    constexpr uint64_t kOther = 20ull * kSmallBlock + 600;
    const std::string c = writeWave(96000, kOther);
    const std::vector<RunFile> run = checkedRun({a, b});
    player.openFileWith(a);
    player.board.setCompletion(UsbfsBoard::Completion::Paced, 4 * kHz);
    playRun(player.state, run, 0);
    const Playback& shown = playback(player.state);
    EXPECT_EQ(shown.runCount, 2u);

    ASSERT_TRUE(player.playsFor(0, 500000));
    EXPECT_EQ(next(player.state), Move::InStream);
    ASSERT_TRUE(player.playsFor(1, 3500000));
    EXPECT_EQ(shown.path, b);
    EXPECT_EQ(previous(player.state), Move::InStream);
    EXPECT_EQ(shown.positionMicros, 0u);
    ASSERT_TRUE(player.playsFor(1, 500000));
    EXPECT_EQ(previous(player.state), Move::InStream);
    ASSERT_TRUE(player.playsFor(1, 1000000));  // the first file again, then into the second
    EXPECT_EQ(next(player.state), Move::EndsStream);
    ASSERT_TRUE(player.waitForStreamEnd());

    std::vector<uint8_t> both = aData;
    both.insert(both.end(), bData.begin(), bData.end());
    const std::vector<uint8_t> firstStream = player.board.bytesTaken();
    const Heard heard = hearFrames(firstStream, both, {0, aData.size()}, true);
    ASSERT_EQ(heard.fault, "");
    EXPECT_EQ(heard.starts(), (std::vector<uint64_t>{0, aData.size(), aData.size(), 0}));
    EXPECT_EQ(player.requests(VR_START), 1u);
    EXPECT_EQ(player.requests(VR_STOP), 1u);

    // The front end's queue goes on at the other rate.
    player.openFileWith(c);
    play(player.state);
    ASSERT_TRUE(player.waitForStreamEnd());
    const std::vector<uint8_t> all = player.board.bytesTaken();
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + std::ptrdiff_t(firstStream.size()), all.end()),
              expectedStreamBytes(kOther, kSmallBlock));
    EXPECT_EQ(player.requests(VR_START), 2u);
    EXPECT_EQ(player.requests(VR_STOP), 2u);
    EXPECT_TRUE(player.screen.messages.empty());
}

// Next in the last seconds of a file, when the read-ahead already reads the
// next one: the board goes to that file's first frame, the file is named,
// its time and length are shown, a seek in it lands on its frame, and a
// FLAC file played on from its start to its end keeps its verdict.
TEST_F(TransportUsbfsTest, NextWhileTheReadAheadReadsTheNextFileFollowsIt) {
    for (const bool flac : {false, true}) {
        SCOPED_TRACE(flac ? "to a FLAC file" : "to a WAVE file");
        TransportPlayer player;
        // The read-ahead holds 10 s: 3 s into a, it reads b.
        const auto [a, aData] = maskedWave("a.wav", kHz, 12 * kBytesPerSecond, 0x00);
        std::string b;
        std::vector<uint8_t> bData;
        if (flac) {
            FlacLayout layout;
            layout.sampleRate = kHz;
            layout.frames = 4ull * kHz;
            const FlacFile file = encodeFlac(layout);
            ASSERT_FALSE(file.bytes.empty());
            b = dir.write("b.flac", file.bytes);
            bData = boardBytes(file.samples, 24);
        } else {
            std::tie(b, bData) = maskedWave("b.wav", kHz, 4 * kBytesPerSecond, 0xA5);
        }
        const auto [c, cData] = maskedWave("c.wav", kHz, kBytesPerSecond, 0x3C);
        player.openFileWith(a);
        player.board.setCompletion(UsbfsBoard::Completion::Paced, 4 * kHz);
        playRun(player.state, checkedRun({a, b, c}), 0);
        const Playback& shown = playback(player.state);

        ASSERT_TRUE(player.playsFor(0, 3000000));
        EXPECT_EQ(next(player.state), Move::InStream);
        ASSERT_TRUE(player.playsFor(1, 500000));
        EXPECT_EQ(shown.path, b);
        EXPECT_EQ(shown.lengthMicros, 4000000u);
        constexpr uint64_t kTo = 2500000;
        const uint64_t bStarts = aData.size();
        std::vector<uint64_t> moves = {bStarts};
        if (!flac) {
            seekTo(player.state, kTo);
            moves.push_back(bStarts + kTo * kHz / 1000000 * kBytesPerFrame);
        }
        ASSERT_TRUE(player.waitForStreamEnd());

        EXPECT_EQ(player.screen.runFiles, (std::vector<std::string>{a, b, c}));
        std::vector<uint8_t> all = aData;
        all.insert(all.end(), bData.begin(), bData.end());
        all.insert(all.end(), cData.begin(), cData.end());
        const Heard heard = hearFrames(player.board.bytesTaken(), all, moves);
        ASSERT_EQ(heard.fault, "");
        moves.insert(moves.begin(), 0);
        EXPECT_EQ(heard.starts(), moves);
        if (flac) {
            const std::vector<std::string>& verdicts = player.screen.verdicts;
            EXPECT_NE(std::find(verdicts.begin(), verdicts.end(),
                                formatMessage(kMsgReachedBoardFlac, b, 0)),
                      verdicts.end());
        }
    }
}

// A seek inside a later file of a run goes by that file's own header: its
// data offset and its length, here other than the first file's. Whether
// the read-ahead still reads the file or has gone on to the next.
TEST_F(TransportUsbfsTest, ASeekInALaterFileLandsOnTheFrameOfItsOwnData) {
    for (const bool another : {false, true}) {
        SCOPED_TRACE(another ? "with a file after it" : "the run's last");
        TransportPlayer player;
        const auto [a, aData] = maskedWave("a.wav", kHz, 2 * kBytesPerSecond, 0x00);
        const auto [b, bData] = maskedWave("b.wav", kHz, 5 * kBytesPerSecond + 600, 0xA5, 1002);
        const auto [c, cData] = maskedWave("c.wav", kHz, kBytesPerSecond, 0x3C);
        std::vector<std::string> paths = {a, b};
        std::vector<uint8_t> all = aData;
        all.insert(all.end(), bData.begin(), bData.end());
        if (another) {
            paths.push_back(c);
            all.insert(all.end(), cData.begin(), cData.end());
        }
        player.openFileWith(a);
        player.board.setCompletion(UsbfsBoard::Completion::Paced, 4 * kHz);
        playRun(player.state, checkedRun(paths), 0);
        const Playback& shown = playback(player.state);
        ASSERT_TRUE(player.serveUntil(
            [&] { return shown.runIndex == 1 && shown.positionMicros >= 500000; }));
        constexpr uint64_t kTo = 3456789;
        seekTo(player.state, kTo);
        ASSERT_TRUE(player.waitForStreamEnd());

        const uint64_t to = aData.size() + kTo * kHz / 1000000 * kBytesPerFrame;
        const Heard heard = hearFrames(player.board.bytesTaken(), all, {to});
        ASSERT_EQ(heard.fault, "");
        EXPECT_EQ(heard.starts(), (std::vector<uint64_t>{0, to}));
        EXPECT_TRUE(player.screen.messages.empty());
    }
}

// The file Next goes to is checked again at its turn, as the run's files
// are: one gone since is left out, with the message why, and the run goes
// on with the file after it.
TEST_F(TransportUsbfsTest, NextToAFileGoneSinceItsCheckLeavesItOut) {
    TransportPlayer player;
    const auto [a, aData] = maskedWave("a.wav", kHz, 2 * kBytesPerSecond, 0x00);
    const auto [b, bData] = maskedWave("b.wav", kHz, 2 * kBytesPerSecond, 0xA5);
    const auto [c, cData] = maskedWave("c.wav", kHz, kBytesPerSecond, 0x3C);
    const std::vector<RunFile> run = checkedRun({a, b, c});
    player.openFileWith(a);
    player.board.setCompletion(UsbfsBoard::Completion::Paced, 4 * kHz);
    playRun(player.state, run, 0);
    ASSERT_TRUE(player.serveWhileBoardGets(20));
    ASSERT_TRUE(std::filesystem::remove(b));
    EXPECT_EQ(next(player.state), Move::InStream);
    ASSERT_TRUE(player.waitForStreamEnd());

    EXPECT_EQ(player.screen.runFiles, (std::vector<std::string>{a, b + " left out", c}));
    ASSERT_EQ(player.screen.messages.size(), 1u);
    EXPECT_NE(player.screen.messages[0].find(b), std::string::npos);
    std::vector<uint8_t> all = aData;
    all.insert(all.end(), bData.begin(), bData.end());
    all.insert(all.end(), cData.begin(), cData.end());
    const uint64_t cStarts = aData.size() + bData.size();
    const Heard heard = hearFrames(player.board.bytesTaken(), all, {cStarts});
    ASSERT_EQ(heard.fault, "");
    EXPECT_EQ(heard.starts(), (std::vector<uint64_t>{0, cStarts}));
}

// A FLAC file seeks with libFLAC to the sample of the time asked, also once
// the read-ahead has decoded it to its end.
TEST_F(TransportUsbfsTest, AFlacFileSeeksToTheSampleOfTheTime) {
    TransportPlayer player;
    FlacLayout layout;
    layout.sampleRate = kHz;
    layout.frames = 4ull * kHz;
    const FlacFile flac = encodeFlac(layout);
    ASSERT_FALSE(flac.bytes.empty());
    player.openFileWith(dir.write("file.flac", flac.bytes));
    player.board.setCompletion(UsbfsBoard::Completion::Paced, 4 * kHz);
    play(player.state);
    // A quarter of a second at four times the rate: the file is read.
    ASSERT_TRUE(player.serveWhileBoardGets(24));
    constexpr uint64_t kTo = 2345678;
    seekTo(player.state, kTo);
    ASSERT_TRUE(player.waitForStreamEnd());

    const uint64_t sample = kTo * kHz / 1000000;
    const Heard heard = hearFrames(player.board.bytesTaken(), boardBytes(flac.samples, 24),
                                   {sample * kBytesPerFrame});
    ASSERT_EQ(heard.fault, "");
    EXPECT_EQ(heard.starts(), (std::vector<uint64_t>{0, sample * kBytesPerFrame}));
    EXPECT_TRUE(player.screen.messages.empty());
    EXPECT_TRUE(player.screen.verdicts.empty()) << "a file sought in gets no verdict";
}

// A pause is no seek: the FLAC file is decoded from its start to its end,
// and what the board took of it is held against its signature. Samples of
// 16 bits go to the board shifted up with zero low bits and are shifted back
// for the signature.
TEST_F(TransportUsbfsTest, AFlacFilePausedAndResumedStillReachesTheBoardBitExact) {
    const struct {
        uint32_t bits;
        uint64_t frames;
        const char* name;
    } cases[] = {{24, 2ull * kHz, "file.flac"}, {16, 2ull * kHz + 333, "cd.flac"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransportPlayer player;
        FlacLayout layout;
        layout.sampleRate = kHz;
        layout.bitsPerSample = c.bits;
        layout.frames = c.frames;
        const FlacFile flac = encodeFlac(layout);
        ASSERT_FALSE(flac.bytes.empty());
        const std::string path = dir.write(c.name, flac.bytes);
        player.openFileWith(path);
        player.board.setCompletion(UsbfsBoard::Completion::Paced, 4 * kHz);
        play(player.state);
        ASSERT_TRUE(player.serveWhileBoardGets(20));
        pause(player.state);
        ASSERT_TRUE(player.serveWhileBoardGets(kRingDepth + 4));
        resume(player.state);
        ASSERT_TRUE(player.waitForStreamEnd());

        const Heard heard = hearFrames(player.board.bytesTaken(), boardBytes(flac.samples, c.bits));
        ASSERT_EQ(heard.fault, "");
        EXPECT_EQ(heard.starts().size(), 2u);
        EXPECT_GT(heard.silence, 0u);
        EXPECT_EQ(player.screen.verdicts,
                  std::vector<std::string>{formatMessage(kMsgReachedBoardFlac, path, 0)});
        EXPECT_TRUE(player.screen.messages.empty());
    }
}

}  // namespace
}  // namespace morvane::test
