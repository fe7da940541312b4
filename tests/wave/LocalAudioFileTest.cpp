// The audio file layer on the platform's own file system: cause codes, the
// exclusive hold, reading and seeking. What only one platform has is in
// LocalAudioFileTest_posix.cpp and LocalAudioFileTest_win32.cpp.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/wave/LocalAudioFileCases.h"
#include "wave/LocalAudioFile.h"

namespace morvane {
namespace {

TEST(LocalAudioFile, CauseCodesOfFailedOpens) {
    test::TempDir dir;
    const std::string plain = dir.write("plain.wav", pattern(16));

    EXPECT_EQ(causeOfOpening(dir.file("missing.wav")), kCauseFileNotFound);
    // What a multiple selection in the file dialog leaves in the path field.
    EXPECT_EQ(causeOfOpening(dir.path()), kCauseAccessDenied);
    EXPECT_EQ(causeOfOpening(plain + "/inside.wav"), kCauseBadPath);
    const uint32_t empty = causeOfOpening("");
    EXPECT_TRUE(empty == kCauseFileNotFound || empty == kCauseBadPath) << empty;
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

}  // namespace
}  // namespace morvane
