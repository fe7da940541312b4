// The list of files both front ends play: how its files group into runs, the
// one text about those that failed, playlists, and the window's list as the
// user-interface thread drives it (joining, removing, Play's start).

#include <gtest/gtest.h>

#include "base/BoardFrame.h"
#include "fixtures/WaveFixture.h"
#include "player/ListOpen.h"
#include "player/ListPlayer.h"
#include "player/PlayList.h"
#include "player/PlayQueue.h"
#include "player/Playlist.h"
#include "player/Transport.h"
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

PlayList listOf(const std::vector<QueuedFile>& files) {
    PlayList list;
    list.replace(files);
    return list;
}

// Every run of `files` from the first on, as a front end plays them.
std::vector<std::vector<size_t>> runsOf(const std::vector<QueuedFile>& files) {
    const PlayList list = listOf(files);
    std::vector<std::vector<size_t>> runs;
    for (std::optional<ListRun> run = list.runFrom(0); run; run = list.runFrom(run->end)) {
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
    const PlayList list = listOf({at48, failed, at48, at96});
    EXPECT_EQ(list.runFrom(1)->members, (std::vector<size_t>{2}));
    EXPECT_EQ(list.runFrom(1)->end, size_t(3));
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

class QueuePlayerTest : public ::testing::Test {
  protected:
    TempDir dir;
    PlayerRig rig;
    ListPlayer player{rig.state};
    const PlayList& list = player.list();

    void open(const std::vector<std::string>& paths, bool append) {
        std::vector<ListPath> given;
        for (const std::string& p : paths) {
            given.push_back({p, {}});
        }
        openList(player, given, append);
    }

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
        for (const ListEntry& e : list.entries()) {
            out.push_back(e.path);
        }
        return out;
    }
};

TEST_F(QueuePlayerTest, OneFileIsOpenFileAsEverWithItsOwnBoxes) {
    const std::string bad = mono("mono.wav");
    open({bad}, false);
    // Open File's own message, not the list's text about failures.
    EXPECT_EQ(rig.screen.messages, std::vector<std::string>{kMsgNotStereo});
    EXPECT_FALSE(rig.screen.enabled[Button::Play]);
    EXPECT_EQ(paths(), std::vector<std::string>{bad});
    EXPECT_FALSE(list.loaded());
}

TEST_F(QueuePlayerTest, SeveralAreCheckedThenTheFirstThatPassesIsLoaded) {
    const std::string bad = mono("mono.wav");
    const std::string a = wave("a.wav", 96000);
    const std::string b = wave("b.wav", 44100);
    open({bad, a, b}, false);
    EXPECT_EQ(rig.screen.messages,
              std::vector<std::string>{"These files cannot be played:\n\nmono.wav\n" +
                                       std::string(kMsgNotStereo)});
    EXPECT_EQ(list.loaded(), size_t(1));
    EXPECT_EQ(rig.screen.controls.path, a);
    EXPECT_EQ(rig.screen.controls.rateIndex, 2);
    EXPECT_TRUE(rig.screen.enabled[Button::Play]);
    // One rate request, for the file loaded.
    ASSERT_EQ(rig.board.controlRequests().size(), size_t(1));
    EXPECT_EQ(rig.board.controlRequests()[0].data, std::vector<uint8_t>{3});
    EXPECT_TRUE(list[0].leftOut);
    EXPECT_EQ(list[0].notes, std::vector<std::string>{kMsgNotStereo});

    // Added at the end: checked from the rate button the list joined at.
    const std::string c = wave("c.wav", 32000);
    open({c}, true);
    EXPECT_EQ(paths(), (std::vector<std::string>{bad, a, b, c}));
    EXPECT_EQ(list[3].rateIndex, 0);  // 192k, as at start-up
    EXPECT_EQ(list.loaded(), size_t(1));

    // Removing shifts what is loaded; removing it leaves Play to open one.
    removeFromList(player, {0});
    EXPECT_EQ(list.loaded(), size_t(0));
    removeFromList(player, {0, 2});
    EXPECT_EQ(paths(), (std::vector<std::string>{b}));
    EXPECT_FALSE(list.loaded());
    EXPECT_TRUE(rig.screen.enabled[Button::Play]);
    removeFromList(player, {0});
    EXPECT_FALSE(rig.screen.enabled[Button::Play]);
}

TEST_F(QueuePlayerTest, NothingThatPassesLeavesPlayDisabledWithoutTheBoard) {
    open({mono("a.wav"), dir.file("missing.wav")}, false);
    EXPECT_EQ(rig.screen.messages,
              std::vector<std::string>{
                  "These files cannot be played:\n\na.wav\n" + std::string(kMsgNotStereo) +
                  "\n\nmissing.wav\nCan't open file " + dir.file("missing.wav") + ", error = 2"});
    EXPECT_FALSE(rig.screen.enabled[Button::Play]);
    EXPECT_TRUE(rig.board.controlRequests().empty());
    EXPECT_FALSE(player.playFrom(0));
}

TEST_F(QueuePlayerTest, TheFileToGoOnAtFollowsTheRunPlaying) {
    open({wave("a.wav", 48000), mono("m.wav"), wave("b.wav", 48000), wave("c.wav", 96000)}, false);
    ASSERT_TRUE(player.playFrom(2));  // b alone: c needs another button
    EXPECT_EQ(list.run().members, std::vector<size_t>{2});
    EXPECT_EQ(list.entryOf(0), size_t(2));
    EXPECT_EQ(list.entryOf(1), size_t(3));   // Next past the run
    EXPECT_EQ(list.entryOf(-1), size_t(0));  // Previous over m.wav
    EXPECT_TRUE(list.fileBeforeRun());
    EXPECT_TRUE(list.fileAfterRun());
    stop(rig.state);
    ASSERT_TRUE(rig.waitForStreamEnd());
    EXPECT_FALSE(player.streamEnded(rig.state.requests.lastEnd()).from);  // Stop ends the list too
    EXPECT_TRUE(rig.state.workerThread.exited());
}

// The list's entries are told apart by their place: one file three times
// over (a, b, a at one rate), and the stream back on the first entry after
// Next and Previous.
TEST(PlayListTest, EntriesAreTheirPlacesNotTheirPaths) {
    QueuedFile a = file(true, 4), b = file(true, 4);
    a.path = "/music/a.wav";
    b.path = "/music/b.wav";
    PlayList list = listOf({a, b, a});
    std::vector<size_t> changed;
    list.setWatch({{}, {}, [&](size_t first, size_t) { changed.push_back(first); }});
    list.startRun(*list.runFrom(0));
    list.filePlays(0);
    list.filePlays(1);  // Next
    list.filePlays(0);  // Previous: the first entry, not the third
    EXPECT_EQ(list.playing(), size_t(0));
    EXPECT_EQ(changed, (std::vector<size_t>{0, 0, 1, 1, 0}));  // only the rows that changed
    // Each entry keeps its own id, and the same file twice has two.
    EXPECT_NE(list[0].id, list[2].id);
    const uint64_t id = list[0].id;
    list.filePlays(2);
    EXPECT_EQ(list[0].id, id);

    // A message and a verdict stay on their own entry.
    list.fileVerdict(2, "a.wav is damaged", true);
    EXPECT_EQ(list[2].verdict, Verdict::Damaged);
    EXPECT_EQ(list[0].verdict, Verdict::None);
    EXPECT_EQ(list[2].notes, std::vector<std::string>{"a.wav is damaged"});
}

// Where Next and Previous go out of the run, written once for both front ends.
TEST(PlayListTest, NextAndPreviousOutOfTheRunGoOnInTheList) {
    const QueuedFile at48 = file(true, 4), at96 = file(true, 2), failed = file(false, 4);
    PlayList list = listOf({at96, failed, at48, at48, at96});
    list.startRun(*list.runFrom(1));
    EXPECT_EQ(list.run().members, (std::vector<size_t>{2, 3}));
    EXPECT_EQ(list.entryOf(2), size_t(4));   // Next at the run's last file
    EXPECT_EQ(list.entryOf(-1), size_t(0));  // Previous over the failure
    EXPECT_TRUE(list.fileBeforeRun());
    list.startRun(*list.runFrom(4));
    EXPECT_FALSE(list.fileAfterRun());  // Next at the list's last entry: nowhere
    list.startRun(*list.runFrom(0));
    EXPECT_FALSE(list.fileBeforeRun());
    EXPECT_EQ(list.entryOf(-1), size_t(0));  // the first file again
}

// The transport's rules on a stream as the player's state shows it.
class TransportRulesTest : public ::testing::Test {
  protected:
    PlayerRig rig;

    void playing(size_t runIndex, size_t runCount, uint64_t atMicros) {
        rig.state.requests.startStream();
        Playback& p = rig.state.playing;
        p.state = TransportMode::Playing;
        p.runIndex = runIndex;
        p.runCount = runCount;
        p.positionMicros = atMicros;
        p.lengthMicros = 60'000'000;
        p.canSeek = true;
    }
};

TEST_F(TransportRulesTest, PreviousGoesToTheFilesStartAfterThreeSecondsElseToTheFileBefore) {
    const struct {
        size_t runIndex;
        uint64_t at;
        bool fileBefore;
        Move move;
        size_t to;
    } cases[] = {
        {1, 3'000'001, true, Move::InStream, 1},    // past 3 s: its own start
        {1, 3'000'000, true, Move::InStream, 0},    // at 3 s: the file before
        {0, 1'000'000, false, Move::InStream, 0},   // the list's first file: its start
        {0, 1'000'000, true, Move::EndsStream, 0},  // the file before is outside the run
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runIndex * 10 + c.at);
        playing(c.runIndex, 2, c.at);
        EXPECT_EQ(previous(rig.state, c.fileBefore), c.move);
        if (c.move == Move::InStream) {
            EXPECT_EQ(rig.state.playing.runIndex, c.to);
            EXPECT_EQ(rig.state.playing.positionMicros, 0u);
        }
    }
}

TEST_F(TransportRulesTest, NextAtTheRunsLastFileEndsTheStreamAndSeekByIsClamped) {
    playing(0, 2, 0);
    EXPECT_EQ(next(rig.state), Move::InStream);
    EXPECT_EQ(rig.state.playing.runIndex, 1u);
    EXPECT_EQ(next(rig.state), Move::EndsStream);
    EXPECT_TRUE(rig.state.requests.stopRequested());

    playing(0, 1, 5'000'000);
    seekBy(rig.state, -10'000'000);
    EXPECT_EQ(rig.state.playing.positionMicros, 0u);
    seekBy(rig.state, INT64_MIN);
    EXPECT_EQ(rig.state.playing.positionMicros, 0u);
    seekBy(rig.state, 120'000'000);
    EXPECT_EQ(rig.state.playing.positionMicros, 60'000'000u);
    seekBy(rig.state, INT64_MAX);
    EXPECT_EQ(rig.state.playing.positionMicros, 60'000'000u);
}

// seekBy from the position shown, at both ends of the file and past them:
// the position shown and the moves counted say where the worker is sent.
TEST_F(TransportRulesTest, SeekByLandsInsideTheFileFromWhereverItIsShown) {
    const struct {
        const char* name;
        uint64_t at;
        int64_t by;
        uint64_t to;
    } cases[] = {
        {"inside", 20'000'000, kShortSeekMicros, 30'000'000},
        {"back inside", 20'000'000, -kShortSeekMicros, 10'000'000},
        {"back past the start", 4'000'000, -kShortSeekMicros, 0},
        {"back from the start", 0, -kLongSeekMicros, 0},
        {"on past the end", 55'000'000, kShortSeekMicros, 60'000'000},
        {"on from the end", 60'000'000, kShortSeekMicros, 60'000'000},
        {"back from a place shown past the end", 61'000'000, -kShortSeekMicros, 50'000'000},
        {"nowhere", 20'000'000, 0, 20'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        playing(0, 1, c.at);
        const uint64_t seeks = rig.state.playing.seeks;
        seekBy(rig.state, c.by);
        EXPECT_EQ(rig.state.playing.positionMicros, c.to);
        EXPECT_EQ(rig.state.playing.seeks, seeks + 1);
    }

    // A file whose length is not known does not seek, nor does a stream Stop has ended.
    playing(0, 1, 5'000'000);
    rig.state.playing.lengthMicros = 0;
    rig.state.playing.canSeek = false;
    const uint64_t seeks = rig.state.playing.seeks;
    seekBy(rig.state, kShortSeekMicros);
    EXPECT_EQ(rig.state.playing.positionMicros, 5'000'000u);
    playing(0, 1, 5'000'000);
    rig.state.requests.requestStop();
    seekBy(rig.state, kShortSeekMicros);
    EXPECT_EQ(rig.state.playing.positionMicros, 5'000'000u);
    EXPECT_EQ(rig.state.playing.seeks, seeks);
}

// A move while the worker is still telling blocks from before it: the time
// and the bar stand with the place, at the move, until the worker tells a
// place from after it; then all three follow the worker.
TEST_F(TransportRulesTest, AMoveShowsNothingTheWorkerToldFromBeforeIt) {
    playing(0, 1, 20'000'000);
    uint64_t movesTaken = 0;  // the worker's
    const auto told = [&](int32_t pos, uint32_t remaining, uint64_t micros) {
        StreamPlace place;
        place.micros = micros;
        place.lengthMicros = 60'000'000;
        place.moves = movesTaken;
        rig.state.showProgress(pos, remaining, place);
        rig.queue.runPending();
    };
    told(234, 40, 20'000'000);
    ASSERT_EQ(rig.state.timeText, "00:00:40");

    seekTo(rig.state, 30'000'000);
    seekTo(rig.state, 35'000'000);
    EXPECT_TRUE(rig.state.playing.moving);
    told(235, 39, 20'085'333);  // a block the board took before the moves
    EXPECT_EQ(rig.state.playing.positionMicros, 35'000'000u);
    EXPECT_EQ(rig.state.timeText, "00:00:40");
    EXPECT_EQ(rig.screen.progressPos, 234);
    EXPECT_TRUE(rig.state.playing.moving);

    // The worker takes the newest move, and tells its place.
    movesTaken = rig.state.requests.take().moves;
    told(410, 25, 34'999'990);
    EXPECT_EQ(rig.state.playing.positionMicros, 34'999'990u);
    EXPECT_EQ(rig.state.timeText, "00:00:25");
    EXPECT_EQ(rig.screen.progressPos, 410);
    EXPECT_FALSE(rig.state.playing.moving);

    // A move asked while the worker tells the one before: that place stands
    // too, the move's own is shown.
    seekTo(rig.state, 10'000'000);
    told(411, 24, 35'085'323);
    EXPECT_EQ(rig.state.playing.positionMicros, 10'000'000u);
    EXPECT_EQ(rig.state.timeText, "00:00:25");
    movesTaken = rig.state.requests.take().moves;
    told(117, 50, 9'999'990);
    EXPECT_EQ(rig.state.playing.positionMicros, 9'999'990u);
    EXPECT_EQ(rig.state.timeText, "00:00:50");
    EXPECT_FALSE(rig.state.playing.moving);
}

// The transport's rules through the list's driver, on real streams paced as
// a board plays: Previous's 3 s rule at the run's first file, Next at the
// list's last entry, and one file twice in a run.
class ListTransportTest : public QueuePlayerTest {
  protected:
    static constexpr uint32_t kHz = 48000;

    void SetUp() override {
        rig.board.setCompletion(SimulatedBoard::Completion::Paced, kHz * kBytesPerFrame);
    }

    // Serves the worker's calls until it names a file of its run, and tells the list.
    bool servedFilePlays() {
        const size_t shown = rig.screen.runIndexes.size();
        if (!rig.serveUntil([&] { return rig.screen.runIndexes.size() > shown; })) {
            return false;
        }
        player.filePlays(rig.screen.runIndexes.back());
        return true;
    }
    // The stream ends as the transport asked: where the list goes on.
    std::optional<size_t> endedGoesOn() {
        EXPECT_TRUE(rig.waitForStreamEnd());
        return player.streamEnded(rig.state.requests.lastEnd()).from;
    }
};

TEST_F(ListTransportTest, PreviousAtTheRunsFirstFileGoesToItsStartOrToTheEntryBefore) {
    const struct {
        const char* name;
        uint64_t at;
        Move move;
        std::optional<size_t> goesOn;
    } cases[] = {
        {"after 3 s: its own start", 3'000'001, Move::InStream, std::nullopt},
        {"at 3 s: the entry before, another stream", 3'000'000, Move::EndsStream, size_t(0)},
    };
    open({wave("a.wav", 96000, 100), wave("b.wav", kHz, 100)}, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(player.playFrom(1));
        ASSERT_TRUE(servedFilePlays());
        rig.state.playing.positionMicros = c.at;
        EXPECT_EQ(player.previous(), c.move);
        if (c.move == Move::InStream) {
            EXPECT_EQ(rig.state.playing.positionMicros, 0u);
            EXPECT_EQ(list.playing(), size_t(1));
            stop(rig.state);
        }
        EXPECT_EQ(endedGoesOn(), c.goesOn);
    }
}

TEST_F(ListTransportTest, NextAtTheListsLastEntryEndsTheStreamAndNothingPlaysAfter) {
    open({wave("a.wav", kHz, 100), wave("b.wav", kHz, 100)}, false);
    ASSERT_TRUE(player.playFrom(0));
    ASSERT_TRUE(servedFilePlays());
    EXPECT_TRUE(player.canGoNext());
    EXPECT_EQ(player.next(), Move::InStream);
    ASSERT_TRUE(servedFilePlays());
    EXPECT_EQ(list.playing(), size_t(1));
    EXPECT_FALSE(player.canGoNext());
    EXPECT_EQ(player.next(), Move::EndsStream);
    const std::optional<size_t> on = endedGoesOn();
    EXPECT_FALSE(on && player.playFrom(*on));
    EXPECT_TRUE(rig.state.workerThread.exited());
}

TEST_F(ListTransportTest, TheSameFileTwiceInARunIsTwoEntriesForNextAndPrevious) {
    const std::string a = wave("a.wav", kHz, 100);
    open({a, a}, false);
    ASSERT_TRUE(player.playFrom(0));
    EXPECT_EQ(list.run().members, (std::vector<size_t>{0, 1}));
    ASSERT_TRUE(servedFilePlays());
    EXPECT_EQ(player.statusText(), std::optional<std::string>("Playing 1 of 2: a.wav"));
    EXPECT_EQ(player.next(), Move::InStream);
    ASSERT_TRUE(servedFilePlays());
    EXPECT_EQ(list.playing(), size_t(1));
    EXPECT_EQ(player.statusText(), std::optional<std::string>("Playing 2 of 2: a.wav"));
    EXPECT_EQ(player.previous(), Move::InStream);  // before 3 s: the entry before
    ASSERT_TRUE(servedFilePlays());
    EXPECT_EQ(list.playing(), size_t(0));
    EXPECT_EQ(rig.state.playing.runIndex, 0u);
    EXPECT_EQ(player.statusText(), std::optional<std::string>("Playing 1 of 2: a.wav"));
    EXPECT_EQ(rig.screen.runIndexes, (std::vector<size_t>{0, 1, 0}));
    stop(rig.state);
    EXPECT_FALSE(endedGoesOn());
}

TEST(ListSummaryTest, SaysWhatBecameOfEachKindOfFile) {
    EXPECT_EQ(
        listSummaryText(12, {{kSummaryBitExact, 11, {}}, {kSummaryDamaged, 1, {"03 - x.flac"}}}),
        "12 files: 11 reached the board bit-exact, 1 damaged (03 - x.flac)");
    EXPECT_EQ(listSummaryText(3, {}), "3 files played");
}

}  // namespace
}  // namespace morvane::test
