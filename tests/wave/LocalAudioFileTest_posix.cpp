// The file layer on POSIX: links, permissions, pipes and block devices.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#ifdef __linux__
#include "tests/fixtures/LoopDevice.h"
#endif
#include "tests/wave/LocalAudioFileCases.h"

namespace morvane {
namespace {

TEST(LocalAudioFile, MissingFolderIsFileNotFoundAndTooLongANameABadPath) {
    test::TempDir dir;
    // On POSIX a missing folder and a missing file give the same error, ENOENT.
    EXPECT_EQ(causeOfOpening(dir.file("no-folder/missing.wav")), kCauseFileNotFound);
    // 5000 characters exceed the usual limit of 255 for one name, so the system refuses the name
    // before looking for a file.
    EXPECT_EQ(causeOfOpening(dir.file(std::string(5000, 'n'))), kCauseBadPath);
}

TEST(LocalAudioFile, LoopingLinkIsABadPath) {
    test::TempDir dir;
    // The target is relative to the link's own folder, so the link leads to itself and resolving
    // it never reaches a file.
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

#ifdef __linux__
TEST(LocalAudioFile, BlockDeviceIsAsLongAsItsEnd) {
    // A block device's st_size is 0; its length is where its end lies.
    test::TempDir dir;
    // 64 sectors of 512 bytes, 32768 in all: a block device holds whole sectors, so its end falls
    // exactly on the last byte.
    const std::vector<uint8_t> bytes = pattern(size_t{64} * 512);
    const test::LoopDevice device(dir.write("disk.img", bytes));
    if (!device.attached()) {
        GTEST_SKIP() << "no loop device: " << device.why();
    }

    LocalAudioFile file;
    uint32_t cause = 0;
    ASSERT_TRUE(file.open(device.path(), cause)) << cause;
    uint8_t head[10];
    ASSERT_EQ(file.read(head, sizeof head), 10);
    EXPECT_EQ(file.size(), int64_t(bytes.size()));
    // Asking leaves the position where it was.
    uint8_t next[4];
    ASSERT_EQ(file.read(next, sizeof next), 4);
    EXPECT_EQ(std::vector<uint8_t>(next, next + 4),
              std::vector<uint8_t>(bytes.begin() + 10, bytes.begin() + 14));

    // From 32766 only two bytes are left, so the read of four comes back short with 2 and next[1]
    // is the last one.
    ASSERT_TRUE(file.seek(bytes.size() - 2));
    EXPECT_EQ(file.size(), int64_t(bytes.size()));
    ASSERT_EQ(file.read(next, sizeof next), 2);
    EXPECT_EQ(next[1], bytes.back());
}

#endif

TEST(LocalAudioFile, PipeHasNoLength) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Opening this path gives the file a descriptor of its own on the pipe, so the test still has
    // to close both ends itself.
    const std::string path = "/dev/fd/" + std::to_string(ends[0]);
    LocalAudioFile file;
    uint32_t cause = 0;
    ASSERT_TRUE(file.open(path, cause)) << cause;
    EXPECT_EQ(file.size(), -1);
    EXPECT_FALSE(file.seek(0));
    file.close();
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(LocalAudioFile, NamedPipeDoesNotHoldTheCaller) {
    test::TempDir dir;
    const std::string path = dir.file("pipe.wav");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);

    // A plain blocking open for reading waits until a writer appears, hence the second thread. The
    // future's destructor waits for that thread, so the captured path outlives its use.
    auto opened = std::async(std::launch::async, [&path] {
        LocalAudioFile file;
        uint32_t cause = 0;
        if (!file.open(path, cause)) {
            // A failed open gives -100 or less, for example -102 for cause 2, which cannot pass
            // for the expected 0 and still shows the cause.
            return int64_t(-100) - cause;
        }
        uint8_t b[4];
        return file.read(b, sizeof b);  // no writer: the end at once
    });
    if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Let the stuck open go on, so the test ends with a failure and not a hang.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK this open fails when nobody has the pipe open for reading, instead of
        // blocking in its turn.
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
