// The progress line of morvane-play on terminals of 80 and of 40 columns,
// and on one resized while it plays: the program in a pseudo-terminal of
// that size, on the simulated board, and what it writes fed to a screen that
// wraps as a terminal does.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "fixtures/WaveFixture.h"
#include "tests/cli/TerminalChild.h"
#include "tests/cli/TerminalScreen.h"

namespace morvane::test {
namespace {

const std::string kSimPlayer = MORVANE_PLAY_SIM;

constexpr uint64_t kBytesPerSecond = uint64_t{48000} * 6;

// A name of 84 characters, and one of 61 characters (87 columns: its
// Japanese characters take two) in 117 bytes.
const std::string kLongAscii =
    "01 - A Song Whose Name Goes On And On Past The Width Of Any Terminal - Remastered.wav";
const std::string kLongUtf8 =
    "02 - Ñandú café – Οδύσσεια – 日本語の曲名はとても長いです – Kölsch-Édition.wav";

class ProgressWidthTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Twice the audio rate: every block is there to be drawn.
        setenv("MORVANE_SIM_PACED_BPS", std::to_string(2 * kBytesPerSecond).c_str(), 1);
    }
    void TearDown() override { unsetenv("MORVANE_SIM_PACED_BPS"); }

    std::vector<std::string> album(double seconds) {
        WaveLayout layout;
        layout.dataBytes = uint64_t(seconds * kBytesPerSecond) / 6 * 6;
        return {dir.writeWave(kLongAscii, layout), dir.writeWave(kLongUtf8, layout)};
    }

    TempDir dir;
};

// The terminal's output less the text of its message lines: a message is
// written once, and may wrap like any line a program writes; the line that
// is redrawn may not. A message follows a carriage return (the progress
// line taken off) and ends with the terminal's "\r\n".
std::string withoutMessages(std::string out) {
    for (size_t end = out.find("\r\n"); end != std::string::npos; end = out.find("\r\n", end + 2)) {
        const size_t start = end == 0 ? std::string::npos : out.rfind('\r', end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        out.erase(from, end - from);
        end = from;
    }
    return out;
}

// Each name is said once: on the line, shortened in the middle to its start
// and its end; no "file:" line names it again.
void expectNamedOnceOnTheLine(const std::string& out) {
    EXPECT_EQ(out.find("file: "), std::string::npos) << out;
    for (const std::string& name : {kLongAscii, kLongUtf8}) {
        const std::string start = name.substr(0, 5);
        const std::string end = name.substr(name.size() - 6);
        EXPECT_NE(out.find(" " + start), std::string::npos) << name;
        EXPECT_NE(out.find("\xE2\x80\xA6"), std::string::npos) << out;
        EXPECT_NE(out.find(end), std::string::npos) << name;
    }
}

class ProgressWidthOf : public ProgressWidthTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ProgressWidthOf, TheLineNeverWrapsAndRedrawsInPlace) {
    const size_t columns = GetParam();
    TerminalChild child(kSimPlayer, album(1.5), static_cast<unsigned short>(columns));
    ASSERT_TRUE(child.started());
    const TerminalChild::End end = child.finish();
    EXPECT_EQ(end.exitStatus, 0) << child.output();

    TerminalScreen screen(columns);
    screen.feed(withoutMessages(child.output()));
    // At most one column short of the width: a line of the whole width
    // leaves the cursor waiting to wrap.
    EXPECT_LE(screen.widestRow(), columns - 1) << child.output();
    EXPECT_EQ(screen.wraps(), 0u) << child.output();
    expectNamedOnceOnTheLine(child.output());
}

INSTANTIATE_TEST_SUITE_P(Columns, ProgressWidthOf, ::testing::Values(80, 40));

// Made narrower while paused (so that only the resize can redraw it), then
// played on: the line follows the new width at once.
TEST_F(ProgressWidthTest, ALineFollowsTheTerminalMadeNarrowerAsItPlays) {
    TerminalChild child(kSimPlayer, album(3), 80);
    ASSERT_TRUE(child.started());
    ASSERT_NE(child.waitForOutput("] 00:00:0", 10000), std::string::npos) << child.output();
    child.type(" ");
    const size_t paused = child.waitForOutput(" paused", 5000);
    ASSERT_NE(paused, std::string::npos) << child.output();
    const size_t resized = child.output().size();
    child.resize(40);
    ASSERT_NE(child.waitForOutput(" paused", 5000, resized), std::string::npos) << child.output();
    child.type(" ");
    const TerminalChild::End end = child.finish();
    EXPECT_EQ(end.exitStatus, 0) << child.output();

    const std::string out = withoutMessages(child.output().substr(0, resized)) +
                            withoutMessages(child.output().substr(resized));
    const size_t resizedAt = withoutMessages(child.output().substr(0, resized)).size();
    TerminalScreen screen(80);
    screen.feed(out.substr(0, resizedAt));
    EXPECT_LE(screen.widestRow(), 79u) << out;
    screen.resize(40);
    screen.feed(out.substr(resizedAt));
    EXPECT_LE(screen.widestRow(), 39u) << out.substr(resizedAt);
    EXPECT_EQ(screen.wraps(), 0u) << out;
    expectNamedOnceOnTheLine(child.output());
}

}  // namespace
}  // namespace morvane::test
