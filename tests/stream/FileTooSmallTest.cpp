#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tests/support/PlayerRig.h"
#include "tests/support/WaveFixture.h"

// A stream whose file cannot fill the ring ends the whole program, so each
// case runs in a child process. Nothing else runs threads in this one.

namespace morvane::test {
namespace {

constexpr uint32_t kSmall = 24576;

// Plays `path` in a child process and returns its exit status
// and what it wrote to standard output.
std::pair<int, std::string> playInChild(const std::string& path) {
    int out[2];
    if (pipe(out) != 0) {
        return {-1, ""};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        PlayerRig child;
        child.openFileWith(path);
        play(child.state);
        child.waitForStreamEnd();
        std::fflush(stdout);
        _exit(child.board.bulkTransfers().empty() ? 4 : 3);
    }
    close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
        text.append(buf, size_t(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

TEST(FileTooSmall, FifteenBlocksFromTheDataOffsetEndTheProgramSixteenDoNot) {
    TempDir dir;
    WaveLayout small;
    small.dataBytes = 15ull * kSmall;
    auto [status, text] = playInChild(dir.writeWave("small.wav", small));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, "File is too small.\n");

    // A short chunk in a longer file plays: what counts is the file's length.
    WaveLayout enough;
    enough.dataBytes = 2ull * kSmall;
    enough.trailingBytes = 14ull * kSmall;
    std::tie(status, text) = playInChild(dir.writeWave("enough.wav", enough));
    EXPECT_EQ(status, 3);  // played
    EXPECT_EQ(text, "");

    WaveLayout oneByteMore;
    oneByteMore.dataBytes = 15ull * kSmall + 1;
    std::tie(status, text) = playInChild(dir.writeWave("more.wav", oneByteMore));
    EXPECT_EQ(status, 3);
    EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace morvane::test
