// The read-ahead between the worker and a real file on disk: what the worker
// reads through it is what it would have read from the file itself.

#include "stream/ReadAhead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "doubles/FaultyAudioFile.h"
#include "doubles/WaveFixture.h"
#include "stream/FileSources.h"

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

class ReadAheadTest : public ::testing::Test {
  protected:
    TempDir dir;
    FaultyAudioFile file;

    std::vector<uint8_t> openFileOf(size_t size, uint64_t offset) {
        std::vector<uint8_t> bytes = pattern(size);
        uint32_t cause = 0;
        EXPECT_TRUE(file.open(dir.write("data.bin", bytes), cause));
        EXPECT_TRUE(file.seek(offset));
        return bytes;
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
        ChunkSource chunk(file, uint32_t(c.offset), c.limit);
        ReadAhead ahead(chunk);
        ASSERT_TRUE(ahead.allocate(c.capacity, c.readSize));
        ASSERT_TRUE(ahead.start());
        const Reading r = readAll(ahead, c.step);
        const uint64_t end =
            std::min<uint64_t>(c.fileSize, c.offset + std::min<uint64_t>(c.limit, c.fileSize));
        EXPECT_EQ(r.bytes,
                  std::vector<uint8_t>(bytes.begin() + long(c.offset), bytes.begin() + long(end)));
        EXPECT_EQ(r.last, 0);
        EXPECT_EQ(ahead.read(nullptr, 0), 0) << "the end repeats";
        file.close();
    }
}

TEST_F(ReadAheadTest, AReadErrorComesOnlyAfterEveryByteBeforeIt) {
    const std::vector<uint8_t> bytes = openFileOf(100000, 0);
    file.failReadsAt = 10017;
    file.readErrorCause = 23;
    ChunkSource chunk(file, 0, UINT64_MAX);
    ReadAhead ahead(chunk);
    ASSERT_TRUE(ahead.allocate(65536, 4096));
    ASSERT_TRUE(ahead.start());
    // The reader has met the error long before the worker gets there.
    ASSERT_TRUE(waitForBuffered(ahead, 10017));
    ASSERT_TRUE(ahead.wait(0));
    const Reading r = readAll(ahead, 4096);
    EXPECT_EQ(r.bytes, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10017));
    EXPECT_EQ(r.last, -1);
    EXPECT_EQ(r.cause, 23u);
}

TEST_F(ReadAheadTest, AFileCutShorterEndsWhereItNowEnds) {
#ifdef _WIN32
    GTEST_SKIP() << "the file is held with no sharing: nobody can cut it while it is read";
#endif
    const std::vector<uint8_t> bytes = openFileOf(100000, 0);
    ChunkSource chunk(file, 0, UINT64_MAX);
    ReadAhead ahead(chunk);
    ASSERT_TRUE(ahead.allocate(65536, 4096));
    ASSERT_TRUE(ahead.start());
    ASSERT_TRUE(waitForBuffered(ahead, 65536));
    std::filesystem::resize_file(dir.file("data.bin"), 30000);
    const Reading r = readAll(ahead, 4096);
    EXPECT_EQ(r.bytes, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 30000));
    EXPECT_EQ(r.last, 0);
}

TEST_F(ReadAheadTest, AFileOfARunCutShorterEndsWhereItNowEndsAndTheRunGoesOn) {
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
    RunSource source(file, run);
    ReadAhead ahead(source);
    ASSERT_TRUE(ahead.allocate(65536, 4096));
    ASSERT_TRUE(ahead.start());
    // The reader waits for room, inside the first file, far past the cut.
    ASSERT_TRUE(waitForBuffered(ahead, 65536));
    std::filesystem::resize_file(run[0].path, 30001);  // inside a frame
    const Reading r = readAll(ahead, 4096);

    std::vector<uint8_t> want(first.begin(), first.begin() + 30001);
    want.resize(30006, 0);  // to the next frame
    want.insert(want.end(), second.begin(), second.end());
    EXPECT_EQ(r.bytes, want);
    EXPECT_EQ(r.last, 0);
    const std::optional<StreamMark> one = source.takeMark(UINT64_MAX);
    const std::optional<StreamMark> two = source.takeMark(UINT64_MAX);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(two->file, 1u);
    EXPECT_EQ(two->at, 30006u);
    EXPECT_FALSE(source.takeMark(UINT64_MAX));
    EXPECT_FALSE(file.isOpen());
}

TEST_F(ReadAheadTest, StopsWhateverTheReaderIsDoing) {
    // Waiting for room in a full buffer, and held in a read that hangs.
    openFileOf(200000, 0);
    {
        ChunkSource chunk(file, 0, UINT64_MAX);
        ReadAhead ahead(chunk);
        ASSERT_TRUE(ahead.allocate(8192, 4096));
        ASSERT_TRUE(ahead.start());
        ASSERT_TRUE(waitForBuffered(ahead, 8192));
        ahead.stop();
    }
    file.close();  // Windows lets nobody write a file held without sharing
    openFileOf(200000, 0);
    file.setStalls({{9000, std::chrono::milliseconds(60000)}});
    ChunkSource chunk(file, 0, UINT64_MAX);
    ReadAhead ahead(chunk);
    ASSERT_TRUE(ahead.allocate(65536, 4096));
    ASSERT_TRUE(ahead.start());
    ASSERT_TRUE(waitForBuffered(ahead, 8192));
    std::thread stopper([&] { ahead.stop(); });
    // stop() lets the read finish: it returns once the file gives it back.
    while (!file.stalled()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    file.releaseStalls();
    stopper.join();
    EXPECT_FALSE(file.stalled());
}

}  // namespace
}  // namespace morvane::test
