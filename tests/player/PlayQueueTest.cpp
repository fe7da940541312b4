// The list of files both front ends play: how its files group into runs, the
// one text about those that failed, playlists, and the window's list as the
// user-interface thread drives it (joining, removing, Play's start).

#include <gtest/gtest.h>

#include "fixtures/WaveFixture.h"
#include "player/PlayQueue.h"
#include "player/Playlist.h"
#include "player/QueuePlayer.h"
#include "tests/fixtures/PlayerRig.h"
#include "tests/fixtures/StreamExpect.h"
#include "texts/Texts.h"

namespace morvane::test {
namespace {

QueuedFile file(bool passes, int32_t rate) {
    QueuedFile f;
    f.passes = passes;
    f.rateIndex = rate;
    return f;
}

// Every run of `files` from the first on, as a front end plays them.
std::vector<std::vector<size_t>> runsOf(const std::vector<QueuedFile>& files) {
    std::vector<std::vector<size_t>> runs;
    for (std::optional<QueueRun> run = runFrom(files, 0); run; run = runFrom(files, run->end)) {
        runs.push_back(run->members);
    }
    return runs;
}

TEST(PlayQueueTest, ConsecutiveFilesAtOneRateButtonFormARunThatFailuresDoNotBreak) {
    const QueuedFile at48 = file(true, 4), at96 = file(true, 2), failed = file(false, 4);
    const struct {
        const char* name;
        std::vector<QueuedFile> files;
        std::vector<std::vector<size_t>> runs;
    } cases[] = {
        {"none", {}, {}},
        {"only failures", {failed, failed}, {}},
        {"one rate", {at48, at48, at48}, {{0, 1, 2}}},
        {"a change of rate", {at48, at48, at96}, {{0, 1}, {2}}},
        {"back again", {at48, at96, at48}, {{0}, {1}, {2}}},
        {"a failure inside a run", {at48, failed, at48, at96}, {{0, 2}, {3}}},
        {"failures at the ends", {failed, at96, at96, failed}, {{1, 2}}},
        // A failed file at another rate is passed over, not a change of rate.
        {"a failure at another rate", {at96, file(false, 4), at96}, {{0, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runsOf(c.files), c.runs);
    }
    // From a place inside the list: the run begins at the first that passes.
    const std::vector<QueuedFile> list = {at48, failed, at48, at96};
    EXPECT_EQ(runFrom(list, 1)->members, (std::vector<size_t>{2}));
    EXPECT_EQ(runFrom(list, 1)->end, size_t(3));
}

TEST(PlayQueueTest, FailuresAreToldInOneTextEachFileNamedBeforeItsMessages) {
    QueuedFile good = file(true, 4);
    good.path = "/music/good.wav";
    QueuedFile mono = file(false, 0);
    mono.path = "/music/mono.wav";
    mono.messages = {kMsgNotStereo};
    QueuedFile odd = file(false, 0);
    odd.path = "/music/odd.wav";
    odd.messages = {"first", "second"};
    EXPECT_EQ(failuresText(std::vector<QueuedFile>{good, mono, good, odd}),
              "These files cannot be played:\n\nmono.wav\nThis file is not a STEREO data!"
              "\n\nodd.wav\nfirst\nsecond");
    EXPECT_EQ(failuresText(std::vector<QueuedFile>{good}), "");
}

TEST(PlayQueueTest, APlaylistListsItsPathsFromItsFolderWithoutCommentsOrBlankLines) {
    const std::string text =
        "\xEF\xBB\xBF#EXTM3U\r\n"
        "#EXTINF:123,Artist - Title\r\n"
        "01 - Ouverture.wav\r\n"
        "\r\n"
        "  \n"
        "../other/Caf\xC3\xA9 d\xC3\xA9j\xC3\xA0.flac\n"
        "/abs/track.wav\n"
        "# the end\n"
        "last.wav";
    EXPECT_EQ(playlistEntries("/music/album/list.m3u8", text),
              (std::vector<std::string>{"/music/album/01 - Ouverture.wav",
                                        "/music/album/../other/Caf\xC3\xA9 d\xC3\xA9j\xC3\xA0.flac",
                                        "/abs/track.wav", "/music/album/last.wav"}));
    // A playlist named without its folder lists from the current one.
    EXPECT_EQ(playlistEntries("list.m3u", "a.wav\n"), std::vector<std::string>{"a.wav"});
    EXPECT_TRUE(isPlaylistPath("/x/List.M3U"));
    EXPECT_TRUE(isUtf8PlaylistPath("/x/list.m3u8"));
    EXPECT_FALSE(isUtf8PlaylistPath("/x/list.m3u"));
    EXPECT_FALSE(isPlaylistPath("/x/m3u.wav"));
}

// What the window's list shows, as the display hears it.
struct ListSeen final : QueueDisplay {
    size_t shown = 0;
    void showQueue(const QueueState&) override { ++shown; }
};

class QueuePlayerTest : public ::testing::Test {
  protected:
    TempDir dir;
    PlayerRig rig;
    ListSeen display;
    QueueState queue{rig.state, display};

    std::string wave(const std::string& name, uint32_t hz, uint64_t blocks = 20) {
        WaveLayout layout;
        layout.sampleRate = hz;
        layout.dataBytes = blocks * kSmallBlock;
        return dir.writeWave(name, layout);
    }
    std::string mono(const std::string& name) {
        WaveLayout layout;
        layout.channels = 1;
        layout.dataBytes = 600;
        return dir.writeWave(name, layout);
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const QueueEntry& e : queue.entries) {
            out.push_back(e.path);
        }
        return out;
    }
};

TEST_F(QueuePlayerTest, OneFileIsOpenFileAsEverWithItsOwnBoxes) {
    const std::string bad = mono("mono.wav");
    openQueue(queue, {bad}, false);
    // Open File's own message, not the list's text about failures.
    EXPECT_EQ(rig.screen.messages, std::vector<std::string>{kMsgNotStereo});
    EXPECT_FALSE(rig.screen.enabled[Button::Play]);
    EXPECT_EQ(paths(), std::vector<std::string>{bad});
    EXPECT_FALSE(queue.loaded);
}

TEST_F(QueuePlayerTest, SeveralAreCheckedThenTheFirstThatPassesIsLoaded) {
    const std::string bad = mono("mono.wav");
    const std::string a = wave("a.wav", 96000);
    const std::string b = wave("b.wav", 44100);
    openQueue(queue, {bad, a, b}, false);
    EXPECT_EQ(rig.screen.messages,
              std::vector<std::string>{"These files cannot be played:\n\nmono.wav\n" +
                                       std::string(kMsgNotStereo)});
    EXPECT_EQ(queue.loaded, size_t(1));
    EXPECT_EQ(rig.screen.controls.path, a);
    EXPECT_EQ(rig.screen.controls.rateIndex, 2);
    EXPECT_TRUE(rig.screen.enabled[Button::Play]);
    // One rate request, for the file loaded.
    ASSERT_EQ(rig.board.controlRequests().size(), size_t(1));
    EXPECT_EQ(rig.board.controlRequests()[0].data, std::vector<uint8_t>{3});
    EXPECT_TRUE(queue.entries[0].leftOut);
    EXPECT_EQ(queue.entries[0].notes, std::vector<std::string>{kMsgNotStereo});

    // Added at the end: checked from the rate button the list joined at.
    const std::string c = wave("c.wav", 32000);
    openQueue(queue, {c}, true);
    EXPECT_EQ(paths(), (std::vector<std::string>{bad, a, b, c}));
    EXPECT_EQ(queue.entries[3].rateIndex, 0);  // 192k, as at start-up
    EXPECT_EQ(queue.loaded, size_t(1));

    // Removing shifts what is loaded; removing it leaves Play to open one.
    removeFromQueue(queue, {0});
    EXPECT_EQ(queue.loaded, size_t(0));
    removeFromQueue(queue, {0, 2});
    EXPECT_EQ(paths(), (std::vector<std::string>{b}));
    EXPECT_FALSE(queue.loaded);
    EXPECT_TRUE(rig.screen.enabled[Button::Play]);
    removeFromQueue(queue, {0});
    EXPECT_FALSE(rig.screen.enabled[Button::Play]);
}

TEST_F(QueuePlayerTest, NothingThatPassesLeavesPlayDisabledWithoutTheBoard) {
    openQueue(queue, {mono("a.wav"), dir.file("missing.wav")}, false);
    EXPECT_EQ(rig.screen.messages,
              std::vector<std::string>{
                  "These files cannot be played:\n\na.wav\n" + std::string(kMsgNotStereo) +
                  "\n\nmissing.wav\nCan't open file " + dir.file("missing.wav") + ", error = 2"});
    EXPECT_FALSE(rig.screen.enabled[Button::Play]);
    EXPECT_TRUE(rig.board.controlRequests().empty());
    EXPECT_FALSE(playQueueFrom(queue, 0));
}

TEST_F(QueuePlayerTest, TheFileToGoOnAtFollowsTheRunPlaying) {
    openQueue(queue,
              {wave("a.wav", 48000), mono("m.wav"), wave("b.wav", 48000), wave("c.wav", 96000)},
              false);
    ASSERT_TRUE(playQueueFrom(queue, 2));  // b alone: c needs another button
    EXPECT_EQ(queue.runMembers, std::vector<size_t>{2});
    EXPECT_EQ(queueIndexOfRunFile(queue, 0), size_t(2));
    EXPECT_EQ(queueIndexOfRunFile(queue, 1), size_t(3));   // Next past the run
    EXPECT_EQ(queueIndexOfRunFile(queue, -1), size_t(0));  // Previous over m.wav
    stop(rig.state);
    ASSERT_TRUE(rig.waitForStreamEnd());
    queueStreamEnded(queue, rig.state.streamEnd.load());
    EXPECT_TRUE(rig.state.workerThread.exited());  // Stop ends the list too
}

}  // namespace
}  // namespace morvane::test
