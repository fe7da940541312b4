#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "tests/support/WaveFixture.h"
#include "wave/LocalAudioFile.h"

namespace morvane {
namespace {

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = test::sampleByte(i);
    }
    return bytes;
}

uint32_t causeOfOpening(const std::string& path) {
    LocalAudioFile file;
    uint32_t cause = 0;
    EXPECT_FALSE(file.open(path, cause)) << path;
    EXPECT_FALSE(file.isOpen());
    return cause;
}

TEST(LocalAudioFile, CauseCodesOfFailedOpens) {
    test::TempDir dir;
    const std::string plain = dir.write("plain.wav", pattern(16));

    EXPECT_EQ(causeOfOpening(dir.file("missing.wav")), kCauseFileNotFound);
    EXPECT_EQ(causeOfOpening(dir.file("no-folder/missing.wav")), kCauseFileNotFound);
    // What a multiple selection in the file dialog leaves in the path field.
    EXPECT_EQ(causeOfOpening(dir.path()), kCauseAccessDenied);
    EXPECT_EQ(causeOfOpening(plain + "/inside.wav"), kCauseBadPath);
    EXPECT_EQ(causeOfOpening(dir.file(std::string(5000, 'n'))), kCauseBadPath);
    const uint32_t empty = causeOfOpening("");
    EXPECT_TRUE(empty == kCauseFileNotFound || empty == kCauseBadPath) << empty;
}

TEST(LocalAudioFile, LoopingLinkIsABadPath) {
    test::TempDir dir;
    ASSERT_EQ(symlink("loop.wav", dir.file("loop.wav").c_str()), 0);
    EXPECT_EQ(causeOfOpening(dir.file("loop.wav")), kCauseBadPath);
}

TEST(LocalAudioFile, UnreadableFileIsAccessDenied) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    test::TempDir dir;
    const std::string path = dir.write("locked-away.wav", pattern(16));
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    EXPECT_EQ(causeOfOpening(path), kCauseAccessDenied);
}

TEST(LocalAudioFile, HeldFileCannotBeOpenedAgainUntilClosed) {
    test::TempDir dir;
    const std::string path = dir.write("held.wav", pattern(16));
    const std::string next = dir.write("next.wav", pattern(16));

    LocalAudioFile holder;
    uint32_t cause = 99;
    ASSERT_TRUE(holder.open(path, cause));
    EXPECT_EQ(cause, kCauseNone);
    EXPECT_EQ(causeOfOpening(path), kCauseSharingViolation);

    // Reopening the holder on another file lets go of the first.
    ASSERT_TRUE(holder.open(next, cause));
    LocalAudioFile other;
    EXPECT_TRUE(other.open(path, cause)) << cause;
    EXPECT_EQ(causeOfOpening(next), kCauseSharingViolation);

    other.close();
    EXPECT_FALSE(other.isOpen());
    holder.close();
    EXPECT_TRUE(other.open(path, cause)) << cause;
    EXPECT_TRUE(holder.open(next, cause)) << cause;

    // The destructor lets go too.
    { LocalAudioFile scoped; }
    {
        LocalAudioFile scoped;
        other.close();
        ASSERT_TRUE(scoped.open(path, cause));
    }
    EXPECT_TRUE(other.open(path, cause)) << cause;
}

TEST(LocalAudioFile, ReadSeekAndSize) {
    test::TempDir dir;
    const std::vector<uint8_t> bytes = pattern(100000);
    const std::string path = dir.write("data.wav", bytes);

    LocalAudioFile file;
    uint32_t cause = 0;
    ASSERT_TRUE(file.open(path, cause));
    EXPECT_EQ(file.size(), 100000);

    std::vector<uint8_t> buf(70000);
    ASSERT_EQ(file.read(buf.data(), 10), 10);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 10),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10));

    ASSERT_TRUE(file.seek(40000));
    ASSERT_EQ(file.read(buf.data(), buf.size()), 60000);  // only what is left
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 60000),
              std::vector<uint8_t>(bytes.begin() + 40000, bytes.end()));
    EXPECT_EQ(file.read(buf.data(), buf.size()), 0);

    ASSERT_TRUE(file.seek(99999));
    ASSERT_EQ(file.read(buf.data(), 4), 1);
    EXPECT_EQ(buf[0], bytes[99999]);

    // Past the end is a valid position with nothing to read.
    ASSERT_TRUE(file.seek(0xFFFFFFFFull));
    EXPECT_EQ(file.read(buf.data(), 8), 0);
    EXPECT_FALSE(file.seek(~0ull));

    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.read(buf.data(), 3), 3);
    EXPECT_EQ(buf[2], bytes[2]);

    file.close();
    EXPECT_EQ(file.read(buf.data(), 3), -1);
    EXPECT_NE(file.lastError(), kCauseNone);
    EXPECT_FALSE(file.seek(0));
    EXPECT_EQ(file.size(), -1);
}

TEST(LocalAudioFile, NamedPipeDoesNotHoldTheCaller) {
    test::TempDir dir;
    const std::string path = dir.file("pipe.wav");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);

    auto opened = std::async(std::launch::async, [&path] {
        LocalAudioFile file;
        uint32_t cause = 0;
        if (!file.open(path, cause)) {
            return int64_t(-100) - cause;
        }
        uint8_t b[4];
        return file.read(b, sizeof b);  // no writer: the end at once
    });
    if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Let the stuck open go on, so the test ends with a failure and not a hang.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            const uint8_t some[4] = {};
            EXPECT_EQ(::write(writer, some, sizeof some), 4);
            ::close(writer);
        }
        opened.wait();
        FAIL() << "opening a named pipe blocked";
    }
    EXPECT_EQ(opened.get(), 0);
}

}  // namespace
}  // namespace morvane
