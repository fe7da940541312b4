/*
 * Plays the list as a chain of runs, each a group of entries streamed together. playFrom() finds
 * the next run, loads its first file and hands it to startRun(); when the stream ends,
 * streamEnded() tells the caller which entry to go on from, if any. Two members link these calls:
 * listStream_ says that the stream belongs to the list, and startAfter_ holds an entry chosen
 * while a stream was still running.
 */
#include "player/ListPlayer.h"

#include <array>
#include <utility>

#include "player/Commands.h"
#include "texts/Texts.h"

namespace morvane {

ListPlayer::ListPlayer(PlayerState& player) : player_(player) {
    // The lambda keeps a reference to `player`, which must outlive this object.
    openEntry = [&player](const std::string& path) { return loadFile(player, path); };
}

bool ListPlayer::playFrom(size_t index) {
    if (!openFileAvailable(player_)) {
        // A running stream is only asked to stop here; streamEnded() later hands the index back as
        // the place to go on from. It is stored before stop(), so it is there whenever the end is
        // reported.
        startAfter_ = index;
        stop(player_);
        return true;
    }
    startAfter_.reset();
    listStream_ = false;
    list_.endRun();
    for (;;) {
        const std::optional<ListRun> run = list_.runFrom(index);
        if (!run) {
            return false;
        }
        const size_t first = run->members.front();
        if (list_.loaded() != first) {
            // Cleared before the open, so that a refused file does not leave the earlier entry
            // marked as loaded.
            list_.setLoaded(std::nullopt);
            if (!openEntry(list_[first].path)) {
                // Open File has said why; the list marks it and goes on.
                list_.leaveOut(
                    first,
                    checkQueuedFile(player_.file, list_[first].path, selectedRate_).messages);
                if (player_.boardRefused) {
                    return false;  // every file after would say the same
                }
                // The search resumes behind the refused entry: if entry 3 fails, the next run is
                // looked for from 4.
                index = first + 1;
                continue;
            }
            list_.setLoaded(first);
        }
        return startRun(*run);
    }
}

bool ListPlayer::startRun(const ListRun& run) {
    if (beforePlay) {
        beforePlay();
    }
    list_.startRun(run);
    listStream_ = true;
    if (oneFileAsPlay && list_.size() == 1 && !list_[0].track) {
        play(player_);
    } else {
        playRun(player_, list_.runFiles(run), selectedRate_);
    }
    // Whether the run started is read from the request state, and the marks set above are taken
    // back when it did not.
    if (!player_.requests.streaming()) {
        list_.endRun();  // Play failed, and has said why
        listStream_ = false;
    }
    return player_.requests.streaming();
}

ListPlayer::GoesOn ListPlayer::streamEnded(StreamEnd end) {
    GoesOn on;
    if (!listStream_) {
        return on;
    }
    listStream_ = false;
    // Read before endRun() closes the run. It is one past the run's last entry, hence also where
    // the next run would begin.
    const size_t runEnd = list_.run().end;
    const bool stopped = player_.requests.stopRequested();
    if (end == StreamEnd::FileTooSmall && list_.size() > 1) {
        on.runTooSmall = true;
        list_.runLeftOut(kMsgRunTooSmall);
    }
    list_.endRun();
    // A chosen entry wins even over a stop, since playFrom() itself stops the stream to get there.
    // The exchange empties it, so it is used once.
    if (startAfter_) {
        on.from = std::exchange(startAfter_, std::nullopt);
    } else if (!stopped && (end == StreamEnd::PlayedOut || on.runTooSmall) &&
               runEnd < list_.size()) {
        on.from = runEnd;
    }
    return on;
}

void ListPlayer::forgetStream() {
    startAfter_.reset();
    listStream_ = false;
}

Move ListPlayer::next() {
    // The position is taken before the move, which may change it. It is signed so that previous()
    // at the run's first file asks for -1 instead of wrapping round.
    const auto at = static_cast<long long>(playback(player_).runIndex);
    const Move move = morvane::next(player_);
    if (move == Move::EndsStream && list_.streaming()) {
        startAfter_ = list_.entryOf(at + 1);
    }
    return move;
}

Move ListPlayer::previous() {
    const auto at = static_cast<long long>(playback(player_).runIndex);
    const Move move = morvane::previous(player_, list_.fileBeforeRun());
    if (move == Move::EndsStream && list_.streaming()) {
        startAfter_ = list_.entryOf(at - 1);
    }
    return move;
}

bool ListPlayer::canGoNext() const {
    const Playback& now = playback(player_);
    if (now.state == TransportMode::Stopped) {
        return false;
    }
    // There is a next file inside the run (index 1 of 3, as 2 < 3) or in the list behind it.
    return now.runIndex + 1 < now.runCount || list_.fileAfterRun();
}

std::optional<std::string> ListPlayer::statusText() const {
    const std::optional<size_t> i = list_.playing();
    if (!i || list_.size() < 2) {
        return std::nullopt;
    }
    const std::string name = entryName(list_[*i]);
    if (playback(player_).state == TransportMode::Paused) {
        return pausedInListText(*i + 1, list_.size(), name);
    }
    return playingText(*i + 1, list_.size(), name);
}

std::optional<std::string> ListPlayer::summaryText() const {
    if (list_.size() < 2) {
        return std::nullopt;
    }
    // One row a kind of verdict, in the order the summary names them; a
    // kind whose files are named lists them after its count.
    struct Kind {
        Verdict verdict;
        const char* phrase;
        bool named;
    };
    static constexpr std::array<Kind, 3> kKinds = {{
        {Verdict::BitExact, kSummaryBitExact, false},
        {Verdict::Damaged, kSummaryDamaged, true},
        {Verdict::LeftOut, kSummaryLeftOut, true},
    }};
    std::vector<SummaryPart> parts;
    for (const Kind& kind : kKinds) {
        SummaryPart part{kind.phrase, 0, {}};
        for (const ListEntry& e : list_.entries()) {
            if (e.verdict == kind.verdict) {
                ++part.count;
                if (kind.named) {
                    part.names.push_back(e.track ? entryRowText(e) : fileNameOf(e.path));
                }
            }
        }
        // A kind with no files gets no part: 8 bit-exact and 2 left out make two parts, with names
        // only in the second.
        if (part.count > 0) {
            parts.push_back(std::move(part));
        }
    }
    if (parts.empty()) {
        return std::nullopt;  // no file said how it played
    }
    return listSummaryText(list_.size(), parts);
}

}  // namespace morvane
