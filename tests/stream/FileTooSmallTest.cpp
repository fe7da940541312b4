#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/ChildProcess.h"
#include "tests/support/PlayerRig.h"
#include "tests/support/StreamExpect.h"
#include "tests/support/WaveFixture.h"

// A stream whose file cannot fill the ring ends the whole program, so each
// case plays in a child: this test program run again with the one child test
// selected and the file named in the environment.

namespace morvane::test {
namespace {

constexpr char kChildFileVariable[] = "MORVANE_TOO_SMALL_PLAY";

// Exit statuses of the child when its stream ended normally.
constexpr int kPlayed = 3;
constexpr int kSentNothing = 4;

TEST(FileTooSmallChild, PlaysTheFileNamedInTheEnvironment) {
    const char* path = std::getenv(kChildFileVariable);
    if (path == nullptr) {
        GTEST_SKIP() << "runs only as the child of the FileTooSmall tests";
    }
    PlayerRig child;
    child.openFileWith(path);
    play(child.state);
    child.waitForStreamEnd();
    std::fflush(stdout);
    std::_Exit(child.board.bulkTransfers().empty() ? kSentNothing : kPlayed);
}

// Plays `path` in a child process and returns its exit status
// and what it wrote to standard output.
std::pair<int, std::string> playInChild(const std::string& path) {
    ChildProcess::Setup setup;
    setup.args = {"--gtest_filter=FileTooSmallChild.*"};
    setup.env[kChildFileVariable] = path;
    const ChildResult r = runChild(selfExecutable(), setup);
    return {r.exitStatus, r.out};
}

TEST(FileTooSmall, FifteenBlocksFromTheDataOffsetEndTheProgramSixteenDoNot) {
    TempDir dir;
    WaveLayout small;
    small.dataBytes = 15ull * kSmallBlock;
    auto [status, text] = playInChild(dir.writeWave("small.wav", small));
    EXPECT_EQ(status, 0);
    // The last thing the child wrote, after the test runner's own lines.
    const std::string said = "File is too small.\n";
    ASSERT_GE(text.size(), said.size()) << text;
    EXPECT_EQ(text.substr(text.size() - said.size()), said);

    // A short chunk in a longer file plays: what counts is the file's length.
    WaveLayout enough;
    enough.dataBytes = 2ull * kSmallBlock;
    enough.trailingBytes = 14ull * kSmallBlock;
    std::tie(status, text) = playInChild(dir.writeWave("enough.wav", enough));
    EXPECT_EQ(status, kPlayed);
    EXPECT_EQ(text.find("File is too small"), std::string::npos) << text;

    WaveLayout oneByteMore;
    oneByteMore.dataBytes = 15ull * kSmallBlock + 1;
    std::tie(status, text) = playInChild(dir.writeWave("more.wav", oneByteMore));
    EXPECT_EQ(status, kPlayed);
    EXPECT_EQ(text.find("File is too small"), std::string::npos) << text;
}

}  // namespace
}  // namespace morvane::test
