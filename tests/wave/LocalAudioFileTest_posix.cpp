// The file layer on POSIX: links, permissions and named pipes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "tests/wave/LocalAudioFileCases.h"

namespace morvane {
namespace {

TEST(LocalAudioFile, MissingFolderIsFileNotFoundAndTooLongANameABadPath) {
    test::TempDir dir;
    EXPECT_EQ(causeOfOpening(dir.file("no-folder/missing.wav")), kCauseFileNotFound);
    EXPECT_EQ(causeOfOpening(dir.file(std::string(5000, 'n'))), kCauseBadPath);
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
