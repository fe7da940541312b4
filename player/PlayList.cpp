/*
 * Keeps the list's entries and what refers to them by place: the run streaming, the entry playing
 * and the one loaded. A change that shifts places therefore has to forget or correct these. A run
 * found by runFrom becomes current in startRun, and the stream's reports then name files by their
 * index in that run, which is turned into a place in the list before an entry is marked. Changes
 * of entries are told to the watch as a reset, marks as a changed row.
 */
#include "player/PlayList.h"

#include <algorithm>
#include <utility>

namespace morvane {

ListEntry PlayList::joined(QueuedFile file) {
    ListEntry e;
    // Only the base part is assigned. ListEntry's own `verdict` hides the base's bool of that
    // name, which stays as the checks left it.
    static_cast<QueuedFile&>(e) = std::move(file);
    // The counter is not set back by replace, so an entry that joins later never takes the id of
    // one that has gone.
    e.id = nextId_++;
    e.leftOut = !e.passes;
    e.notes = e.messages;
    e.verdict = e.passes ? Verdict::None : Verdict::LeftOut;
    return e;
}

void PlayList::replace(std::vector<QueuedFile> files) {
    if (watch_.beforeReset) {
        watch_.beforeReset();
    }
    entries_.clear();
    for (QueuedFile& f : files) {
        entries_.push_back(joined(std::move(f)));
    }
    run_ = ListRun{};
    playing_.reset();
    loaded_.reset();
    if (watch_.afterReset) {
        watch_.afterReset();
    }
}

// Joining at the end moves no entry, so the run, the playing and the loaded places still hold. A
// run whose `end` was the old size now goes on at the first file joined.
size_t PlayList::append(std::vector<QueuedFile> files) {
    const size_t first = entries_.size();
    if (watch_.beforeReset) {
        watch_.beforeReset();
    }
    for (QueuedFile& f : files) {
        entries_.push_back(joined(std::move(f)));
    }
    if (watch_.afterReset) {
        watch_.afterReset();
    }
    return first;
}

void PlayList::remove(std::vector<size_t> indices) {
    std::sort(indices.begin(), indices.end());
    // A place given twice would otherwise also erase the entry that moved into it.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    if (watch_.beforeReset) {
        watch_.beforeReset();
    }
    // Going from the highest place down keeps the lower ones valid. With 5 loaded and 2 and 4
    // removed, the loaded place becomes 4, then 3.
    for (size_t k = indices.size(); k-- > 0;) {
        const size_t i = indices[k];
        if (i >= entries_.size()) {
            continue;
        }
        entries_.erase(entries_.begin() + std::ptrdiff_t(i));
        if (loaded_ == i) {
            loaded_.reset();
        } else if (loaded_ && *loaded_ > i) {
            --*loaded_;
        }
    }
    run_ = ListRun{};
    playing_.reset();
    if (watch_.afterReset) {
        watch_.afterReset();
    }
}

// With entries at rates 1, 1 (failed), 1, 2 and `from` 0, the members are 0 and 2 and `end` is 3.
// When no other rate follows, `end` is the list's size.
std::optional<ListRun> PlayList::runFrom(size_t from) const {
    size_t i = from;
    while (i < entries_.size() && !entries_[i].passes) {
        ++i;
    }
    if (i >= entries_.size()) {
        return std::nullopt;
    }
    ListRun run;
    run.rateIndex = entries_[i].rateIndex;
    for (; i < entries_.size(); ++i) {
        if (!entries_[i].passes) {
            continue;
        }
        if (entries_[i].rateIndex != run.rateIndex) {
            break;
        }
        run.members.push_back(i);
    }
    run.end = i;
    return run;
}

std::vector<RunFile> PlayList::runFiles(const ListRun& run) const {
    std::vector<RunFile> out;
    out.reserve(run.members.size());
    for (size_t i : run.members) {
        out.push_back(entries_[i].runFile());
    }
    return out;
}

void PlayList::startRun(ListRun run) {
    endRun();
    run_ = std::move(run);
}

void PlayList::endRun() {
    run_ = ListRun{};
    // The place is cleared before the row is announced, so a watch that asks playing() finds none.
    if (const std::optional<size_t> was = std::exchange(playing_, std::nullopt)) {
        changed(*was);
    }
}

// With members 2 and 4 and `end` 6, index 1 gives 4, index 2 gives 6, and -1 the nearest passing
// entry before 2. The result may equal the list's size, so check it before using it as a place.
size_t PlayList::entryOf(long long runIndex) const {
    if (run_.members.empty()) {
        return 0;
    }
    const size_t last = run_.members.size() - 1;
    if (runIndex >= 0 && size_t(runIndex) <= last) {
        return run_.members[size_t(runIndex)];
    }
    if (runIndex > 0) {
        return run_.end;
    }
    // Previous from the list's first file that passes goes back to its start.
    for (size_t i = run_.members.front(); i > 0; --i) {
        if (entries_[i - 1].passes) {
            return i - 1;
        }
    }
    return run_.members.front();
}

void PlayList::filePlays(size_t runIndex) {
    if (runIndex >= run_.members.size()) {
        return;
    }
    const size_t i = run_.members[runIndex];
    ListEntry& e = entries_[i];
    // A new turn starts clean: the marks of an earlier one are dropped.
    e.notes.clear();
    e.leftOut = false;
    e.verdict = Verdict::None;
    const std::optional<size_t> was = std::exchange(playing_, i);
    if (was && *was != i) {
        changed(*was);
    }
    changed(i);
}

void PlayList::fileLeftOut(size_t runIndex) {
    if (runIndex < run_.members.size()) {
        leaveOut(run_.members[runIndex], {});
    }
}

void PlayList::fileNote(size_t runIndex, const std::string& text) {
    if (runIndex >= run_.members.size()) {
        return;
    }
    const size_t i = run_.members[runIndex];
    ListEntry& e = entries_[i];
    // A message of the stream about a file means it was left out or could
    // not be read further.
    e.leftOut = true;
    e.verdict = Verdict::LeftOut;
    e.notes.push_back(text);
    changed(i);
}

void PlayList::fileVerdict(size_t runIndex, const std::string& text, bool damaged) {
    if (runIndex >= run_.members.size()) {
        return;
    }
    const size_t i = run_.members[runIndex];
    ListEntry& e = entries_[i];
    // Left out outranks a later verdict, whose text is still added to the notes.
    if (e.verdict != Verdict::LeftOut) {
        e.verdict = damaged ? Verdict::Damaged : Verdict::BitExact;
    }
    e.notes.push_back(text);
    changed(i);
}

// `passes` is not touched, so runFrom can still choose the entry for a later run.
void PlayList::leaveOut(size_t i, std::vector<std::string> notes) {
    if (i >= entries_.size()) {
        return;
    }
    ListEntry& e = entries_[i];
    e.leftOut = true;
    e.verdict = Verdict::LeftOut;
    e.notes = std::move(notes);
    changed(i);
}

void PlayList::runLeftOut(const std::string& note) {
    for (size_t i : run_.members) {
        leaveOut(i, {note});
    }
}

void PlayList::changed(size_t i) {
    if (watch_.rowsChanged) {
        watch_.rowsChanged(i, i);
    }
}

}  // namespace morvane
