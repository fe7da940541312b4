// The file layer on Windows: the no-sharing open and how the system's error
// codes become the cause codes the messages show.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/wave/LocalAudioFileCases.h"

namespace morvane {
namespace {

std::wstring wide(const std::string& path) {
    return std::wstring(path.begin(), path.end());  // the test folders are ASCII
}

// Another program's open, with the sharing an editor or a player would allow.
HANDLE openAsAnotherProgram(const std::string& path) {
    return CreateFileW(wide(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(LocalAudioFileWindows, PathsThatCannotNameAFileAreBadPaths) {
    test::TempDir dir;
    EXPECT_EQ(causeOfOpening(dir.file("no-folder/missing.wav")), kCauseBadPath);
    EXPECT_EQ(causeOfOpening(dir.file("no<such>name?.wav")), kCauseBadPath);
    EXPECT_EQ(causeOfOpening("Q:/nothing/here.wav"), kCauseBadPath);
    // Windows calls a name past its length limit a bad name; Wine says the
    // file is not there.
    const uint32_t tooLong = causeOfOpening(dir.file(std::string(5000, 'n')));
    EXPECT_TRUE(tooLong == kCauseBadPath || tooLong == kCauseFileNotFound) << tooLong;
}

TEST(LocalAudioFileWindows, FileAnotherProgramHoldsIsASharingViolation) {
    test::TempDir dir;
    const std::string path = dir.write("held.wav", pattern(16));
    HANDLE other = openAsAnotherProgram(path);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(causeOfOpening(path), kCauseSharingViolation);
    CloseHandle(other);

    LocalAudioFile file;
    uint32_t cause = 99;
    EXPECT_TRUE(file.open(path, cause));
    EXPECT_EQ(cause, kCauseNone);
}

TEST(LocalAudioFileWindows, NoOtherProgramOpensOrChangesTheFileWhileItIsHeld) {
    test::TempDir dir;
    const std::string path = dir.write("mine.wav", pattern(64));
    LocalAudioFile file;
    uint32_t cause = 0;
    ASSERT_TRUE(file.open(path, cause));

    EXPECT_EQ(openAsAnotherProgram(path), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    HANDLE writer = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFileW(wide(path).c_str()));

    file.close();
    HANDLE after = openAsAnotherProgram(path);
    EXPECT_NE(after, INVALID_HANDLE_VALUE);
    CloseHandle(after);
}

}  // namespace
}  // namespace morvane
