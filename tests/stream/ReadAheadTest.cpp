// The read-ahead between the worker and a real file on disk: what the worker
// reads through it is what it would have read from the file itself.

#include "stream/ReadAhead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "doubles/FaultyAudioFile.h"
#include "fixtures/WaveFixture.h"
#include "stream/RunSource.h"
#include "tests/fixtures/StreamExpect.h"

namespace morvane::test {
namespace {

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = uint8_t(i * 7 + i / 251);
    }
    return bytes;
}

struct Reading {
    std::vector<uint8_t> bytes;
    int64_t last = 0;  // what the read that ended it returned
    uint32_t cause = 0;
};

// Reads through `ahead` in steps of `step` bytes until it gives 0 or -1.
Reading readAll(ReadAhead& ahead, size_t step) {
    Reading r;
    std::vector<uint8_t> buffer(step);
    for (;;) {
        const int64_t n = ahead.read(buffer.data(), step);
        if (n <= 0) {
            r.last = n;
            // Only after an error: at a cut the reader may still be running
            // and still set it.
            if (n < 0) {
                r.cause = ahead.lastError();
            }
            return r;
        }
        r.bytes.insert(r.bytes.end(), buffer.begin(), buffer.begin() + n);
    }
}

// Until the reader has put `n` bytes ahead (it waits for room, not for us).
bool waitForBuffered(ReadAhead& ahead, size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ahead.buffered() < n) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A run's later file at its turn as the front end checks it, here the whole
// file as its data.
FileAtTurn wholeFileAtTurn(AudioFile& file, const std::string& path) {
    FileAtTurn turn;
    uint32_t cause = 0;
    turn.plays = file.open(path, cause);
    turn.wave.dataSize = turn.plays ? uint64_t(file.size()) : 0;
    return turn;
}

class ReadAheadTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::shared_ptr<FaultyAudioFile> file = std::make_shared<FaultyAudioFile>();

    std::vector<uint8_t> openFileOf(size_t size, uint64_t offset) {
        std::vector<uint8_t> bytes = pattern(size);
        uint32_t cause = 0;
        EXPECT_TRUE(file->open(dir.write("data.bin", bytes), cause));
        EXPECT_TRUE(file->seek(offset));
        return bytes;
    }

    // The data chunk of the file opened, as Play streams one file: a run of one.
    std::shared_ptr<StreamSource> chunk(uint32_t offset, uint64_t size) {
        WaveInfo wave;
        wave.dataOffset = offset;
        wave.dataSize = size;
        return std::make_shared<RunSource>(file, RunFile{"data.bin", wave},
                                           SignatureCheck::Decoder);
    }
};

TEST_F(ReadAheadTest, GivesTheFilesBytesInOrderThenItsEnd) {
    const struct {
        const char* name;
        size_t fileSize;
        uint64_t offset, limit;
        size_t capacity, readSize, step;
    } cases[] = {
        {"the buffer wraps many times", 1000003, 0, UINT64_MAX, 3 * size_t(4096), 4096, 1000},
        {"from an offset up to a limit", 100000, 44, 50000, 8192, 4096, 24576},
        {"a limit past the file's end", 10000, 44, 1000000, 8192, 4096, 777},
        {"a buffer larger than the file", 5000, 0, UINT64_MAX, 65536, 65536, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = openFileOf(c.fileSize, c.offset);
        ReadAhead ahead(chunk(uint32_t(c.offset), c.limit));
        ASSERT_TRUE(ahead.allocate(c.capacity, c.readSize));
        ASSERT_TRUE(ahead.start());
        const Reading r = readAll(ahead, c.step);
        const uint64_t end =
            std::min<uint64_t>(c.fileSize, c.offset + std::min<uint64_t>(c.limit, c.fileSize));
        EXPECT_EQ(firstDifference(r.bytes, std::vector<uint8_t>(bytes.begin() + long(c.offset),
                                                                bytes.begin() + long(end))),
                  "");
        EXPECT_EQ(r.last, 0);
        EXPECT_EQ(ahead.read(nullptr, 0), 0) << "the end repeats";
    }
}

TEST_F(ReadAheadTest, AReadErrorComesOnlyAfterEveryByteBeforeIt) {
    const std::vector<uint8_t> bytes = openFileOf(100000, 0);
    file->failReadsAt = 10017;
    file->readErrorCause = 23;
    ReadAhead ahead(chunk(0, UINT64_MAX));
    ASSERT_TRUE(ahead.allocate(65536, 4096));
    ASSERT_TRUE(ahead.start());
    // The reader has met the error long before the worker gets there.
    ASSERT_TRUE(waitForBuffered(ahead, 10017));
    ASSERT_TRUE(ahead.wait(0));
    const Reading r = readAll(ahead, 4096);
    EXPECT_EQ(firstDifference(r.bytes, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10017)),
              "");
    EXPECT_EQ(r.last, -1);
    EXPECT_EQ(r.cause, 23u);
}

TEST_F(ReadAheadTest, AFileCutShorterEndsWhereTheReaderFindsItsEnd) {
#ifdef _WIN32
    GTEST_SKIP() << "the file is held with no sharing: nobody can cut it while it is read";
#endif
    // What the reader has read is played; its next read finds the end.
    const std::vector<uint8_t> bytes = openFileOf(100000, 0);
    ReadAhead ahead(chunk(0, UINT64_MAX));
    ASSERT_TRUE(ahead.allocate(65536, 4096));
    ASSERT_TRUE(ahead.start());
    ASSERT_TRUE(waitForBuffered(ahead, 65536));
    std::filesystem::resize_file(dir.file("data.bin"), 30000);
    const Reading r = readAll(ahead, 4096);
    EXPECT_EQ(firstDifference(r.bytes, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 65536)),
              "");
    EXPECT_EQ(r.last, 0);
}

TEST_F(ReadAheadTest, AFileOfARunCutShorterEndsWhereTheReaderFindsItsEndAndTheRunGoesOn) {
#ifdef _WIN32
    GTEST_SKIP() << "the file is held with no sharing: nobody can cut it while it is read";
#endif
    const std::vector<uint8_t> first = openFileOf(100000, 0);
    const std::vector<uint8_t> second = pattern(5000);
    std::vector<RunFile> run(2);
    run[0].path = dir.file("data.bin");
    run[0].wave.dataSize = first.size();
    run[1].path = dir.write("next.bin", second);
    run[1].wave.dataSize = second.size();
    ReadAhead ahead(
        std::make_shared<RunSource>(file, run, wholeFileAtTurn, SignatureCheck::Decoder));
    ASSERT_TRUE(ahead.allocate(65536, 4096));
    ASSERT_TRUE(ahead.start());
    // The reader waits for room, inside the first file, past the cut.
    ASSERT_TRUE(waitForBuffered(ahead, 65536));
    std::filesystem::resize_file(run[0].path, 30001);
    const Reading r = readAll(ahead, 4096);

    std::vector<uint8_t> want(first.begin(), first.begin() + 65536);
    want.resize(65538, 0);  // to the next frame
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(firstDifference(r.bytes, want), "");
    EXPECT_EQ(r.last, 0);
    const std::optional<StreamMark> one = ahead.takeMark(UINT64_MAX);
    const std::optional<StreamMark> two = ahead.takeMark(UINT64_MAX);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->path, run[0].path);
    EXPECT_EQ(one->at, 0u);
    EXPECT_EQ(two->path, run[1].path);
    EXPECT_EQ(two->at, 65538u);
    EXPECT_EQ(two->wave.dataSize, second.size());
    EXPECT_FALSE(ahead.takeMark(UINT64_MAX));
}

TEST_F(ReadAheadTest, AMarkIsTakenOnlyOnceTheWorkerIsPastIt) {
    const std::vector<uint8_t> first = openFileOf(10000, 0);
    std::vector<RunFile> run(2);
    run[0].path = dir.file("data.bin");
    run[0].wave.dataSize = first.size();
    run[1].path = dir.write("next.bin", pattern(3000));
    ReadAhead ahead(
        std::make_shared<RunSource>(file, run, wholeFileAtTurn, SignatureCheck::Decoder));
    ASSERT_TRUE(ahead.allocate(65536, 65536));
    ASSERT_TRUE(ahead.start());
    const Reading r = readAll(ahead, 4096);
    ASSERT_EQ(r.bytes.size(), 10002u + 3000u);
    ASSERT_TRUE(ahead.takeMark(1));  // the first file's, at 0
    EXPECT_FALSE(ahead.takeMark(10002)) << "the second file starts at 10002";
    const std::optional<StreamMark> second = ahead.takeMark(10003);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->at, 10002u);
}

TEST_F(ReadAheadTest, StopsAReaderWaitingForRoom) {
    openFileOf(200000, 0);
    ReadAhead ahead(chunk(0, UINT64_MAX));
    ASSERT_TRUE(ahead.allocate(8192, 4096));
    ASSERT_TRUE(ahead.start());
    ASSERT_TRUE(waitForBuffered(ahead, 8192));
    EXPECT_TRUE(ahead.stop(std::chrono::milliseconds(5000))) << "the reader has ended";
    // Nothing is read after the stop.
    const size_t reads = file->calls().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(file->calls().size(), reads);
    EXPECT_EQ(ahead.wait(0), true) << "a stopped reader has ended";
}

TEST_F(ReadAheadTest, StoppingWaitsForTheReadUnderWay) {
    openFileOf(200000, 0);
    file->setStalls({{9000, std::chrono::milliseconds(60000)}});
    ReadAhead ahead(chunk(0, UINT64_MAX));
    ASSERT_TRUE(ahead.allocate(65536, 4096));
    ASSERT_TRUE(ahead.start());
    ASSERT_TRUE(waitForBuffered(ahead, 8192));
    while (!file->stalled()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<bool> returned{false};
    std::thread stopper([&] {
        ahead.stop();
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(file->stalled());
    EXPECT_FALSE(returned) << "stop() returned while the read was held";
    file->releaseStalls();
    stopper.join();
    EXPECT_TRUE(returned);
}

TEST_F(ReadAheadTest, AReaderHeldInAReadIsLetGoWithWhatItReads) {
    // The read-ahead goes while its reader hangs in a read: the reader keeps
    // the source, the file and the buffer, and frees them once the read ends.
    openFileOf(200000, 0);
    file->setStalls({{9000, std::chrono::milliseconds(60000)}});
    std::weak_ptr<StreamSource> source;
    {
        std::shared_ptr<StreamSource> chunkSource = chunk(0, UINT64_MAX);
        source = chunkSource;
        ReadAhead ahead(std::move(chunkSource));
        ASSERT_TRUE(ahead.allocate(65536, 4096));
        ASSERT_TRUE(ahead.start());
        while (!file->stalled()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto before = std::chrono::steady_clock::now();
        EXPECT_FALSE(ahead.stop(std::chrono::milliseconds(50)));
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
    }
    EXPECT_FALSE(source.expired()) << "the reader still holds its source";
    EXPECT_TRUE(file->isOpen());
    file->releaseStalls();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The count of owners reaches 0 before the source's destructor has closed
    // the file: both are waited for.
    while ((!source.expired() || file->isOpen()) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(source.expired()) << "the reader let its source go once the read returned";
    EXPECT_FALSE(file->isOpen());
}

// A move drops what was read ahead, and the read under way when it came;
// the worker then reads from the new place, also after the stream's end.
TEST_F(ReadAheadTest, AMoveDropsWhatWasReadAheadAndTheReadUnderWay) {
    const std::vector<uint8_t> bytes = openFileOf(200000, 0);
    ReadAhead ahead(chunk(0, 200000));
    ASSERT_TRUE(ahead.allocate(65536, 4096));
    file->setStalls({{9000, std::chrono::milliseconds(60000)}});
    ASSERT_TRUE(ahead.start());
    // Held in the read of byte 9000, with two reads ahead.
    ASSERT_TRUE(waitForBuffered(ahead, 8192));
    while (!file->stalled()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<uint8_t> first(100);
    ASSERT_EQ(ahead.read(first.data(), first.size()), 100);
    ahead.moveToByte(0, 150000, 100);
    EXPECT_FALSE(ahead.wait(0)) << "nothing is there until the reader has moved";
    file->releaseStalls();
    const Reading moved = readAll(ahead, 1000);
    EXPECT_EQ(
        firstDifference(moved.bytes, std::vector<uint8_t>(bytes.begin() + 150000, bytes.end())),
        "");
    EXPECT_EQ(moved.last, 0);

    // At its end the reader waits for a move, and reads on from there.
    ahead.moveToByte(0, 6000, 50100);
    const Reading again = readAll(ahead, 777);
    EXPECT_EQ(firstDifference(again.bytes, std::vector<uint8_t>(bytes.begin() + 6000, bytes.end())),
              "");
    EXPECT_EQ(again.last, 0);
}

}  // namespace
}  // namespace morvane::test
