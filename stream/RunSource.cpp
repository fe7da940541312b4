/*
 * Turns a list of whole files and album tracks into one byte stream. read() first gives any zeros
 * that are owed, then bytes from the current reader; once a file or track has ended, openNext()
 * takes run_[next_] and passes over entries that cannot be had. A track goes through placeTrack(),
 * placePart() and readerAt(), which keeps the open reader while the file stays the same. Starts,
 * failures and verdicts queue in marks_, placed by position_, until moveMarksTo() collects them.
 * No lock guards this state, so reads, moves and the collecting of marks must not overlap.
 */
#include "stream/RunSource.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "stream/FormatReaders.h"
#include "stream/StreamTiming.h"
#include "texts/Texts.h"
#include "wave/FileCause.h"

namespace morvane {

namespace {

// A stream whose length cannot be told: as long as any, for the read-ahead.
constexpr uint64_t kUnknownStreamBytes = uint64_t(1) << 40;

}  // namespace

uint64_t RunFile::trackFrames() const {
    uint64_t frames = 0;
    for (const RunPart& p : parts) {
        frames += p.frames;
    }
    return frames;
}

WaveInfo RunFile::shownWave() const {
    WaveInfo shown = wave;
    if (isTrack()) {
        shown.dataSize = trackFrames() * kBytesPerFrame;
        // A sample rate of zero gives a length of 0 seconds instead of a division by zero;
        // otherwise a last partial second is dropped.
        shown.totalSeconds = wave.sampleRate ? uint32_t(trackFrames() / wave.sampleRate) : 0;
    }
    return shown;
}

// The run must hold at least one file, because openFirst() takes its front. `file` must already be
// open at that file's data: the first reader is made on it without a turn check.
RunSource::RunSource(std::shared_ptr<AudioFile> file, std::vector<RunFile> run, TurnCheck check,
                     SignatureCheck signature)
    : file_(std::move(file)),
      run_(std::move(run)),
      check_(std::move(check)),
      alone_(false),
      signature_(signature) {
    openFirst();
}

RunSource::RunSource(std::shared_ptr<AudioFile> file, RunFile alone, SignatureCheck signature)
    : file_(std::move(file)), run_{std::move(alone)}, alone_(true), signature_(signature) {
    openFirst();
}

void RunSource::openFirst() {
    const RunFile& first = run_.front();
    currentWave_ = first.shownWave();
    reader_ = readerFor(*file_, first.path, first.wave, signature_);
    readerPath_ = first.path;
    ended_ = false;
    std::vector<std::string> why;
    // Nothing is thrown when the first track cannot be placed: it is marked as left out, and
    // ended_ makes the first read() go on to run_[1], or give 0 if there is none.
    if (first.isTrack() && !placeTrack(0, why)) {
        mark(StreamMark::Kind::LeftOut, 0, std::move(why));
        ended_ = true;
        return;
    }
    // This mark is built here, not by markStart(), because readerAt() sets readOn_ for a track
    // that begins at frame 0 of the open file, and markStart() would then say it continues a track
    // before it.
    if (!alone_) {
        marks_.push_back({0, StreamMark::Kind::Starts, first.path, currentWave_, {}});
        marks_.back().part = first.isTrack() && !wholeFromHere(first);
    }
}

RunSource::~RunSource() {
    closeCurrent();
}

int64_t RunSource::read(void* buffer, size_t n) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
        if (ended_ && (next_ >= run_.size() || !openNext())) {
            break;  // the run has ended; its last file stays open for a move back
        }
        const RunFile& now = run_[current_];
        const bool silence = now.isTrack() && now.parts[part_].silence;
        // Padding goes out before silence, and the reference picks which counter is lowered. With
        // 2 bytes of padding, 400 of silence and room for 100, the first round writes 2 zeros and
        // the second 98, leaving partLeft_ at 302. Zeros count in position_ like file bytes, or
        // later marks would sit too early.
        if (padding_ > 0 || (silence && partLeft_ > 0)) {
            uint64_t& zerosLeft = padding_ > 0 ? padding_ : partLeft_;
            const size_t zeros = size_t(std::min<uint64_t>(zerosLeft, n - done));
            std::memset(out + done, 0, zeros);
            zerosLeft -= zeros;
            done += zeros;
            position_ += zeros;
            continue;
        }
        if (now.isTrack() && partLeft_ == 0) {
            nextPart();
            continue;
        }
        // The reader knows nothing of parts, so a track's read is cut to what its part has left;
        // otherwise it would run on into the audio of the next track in the same file.
        const size_t want =
            now.isTrack() ? size_t(std::min<uint64_t>(partLeft_, n - done)) : n - done;
        const int64_t got = reader_->read(out + done, want);
        if (got > 0) {
            // One read of the file a call, so that the reads stay as large as
            // the read-ahead asks for.
            done += size_t(got);
            position_ += uint64_t(got);
            readerAt_ += uint64_t(got);
            partLeft_ -= now.isTrack() ? uint64_t(got) : 0;
            break;
        }
        if (got == 0 && now.isTrack()) {
            partLeft_ = 0;  // its file has ended before the part
            continue;
        }
        if (got < 0) {
            // A lone file reports the error as the stream's own, but zeros already written in this
            // call are returned first. In a run the error only becomes a mark: the file, or the
            // whole track and not just its part, ends here and the loop opens the next.
            if (alone_) {
                error_ = reader_->error();
                return done > 0 ? int64_t(done) : -1;
            }
            mark(StreamMark::Kind::ReadFailed, current_,
                 {formatMessage(kMsgCantReadFile, readerPath_, reader_->error())});
        }
        endCurrent();
    }
    return int64_t(done);
}

void RunSource::nextPart() {
    // Has to come before part_ moves on, since it looks at the part just finished.
    partEnded();
    const RunFile& now = run_[current_];
    std::vector<std::string> why;
    if (part_ + 1 >= now.parts.size()) {
        endCurrent();
    } else if (++part_, !placePart(0, why)) {
        mark(StreamMark::Kind::ReadFailed, current_, std::move(why));
        endCurrent();
    }
}

void RunSource::partEnded() {
    const RunPart& p = run_[current_].parts[part_];
    // Only a range that reaches the last frame of the FLAC file being read goes further. In a file
    // of 1000 frames, a part of 400 from frame 600 ends at 1000 and reads on; one of 300 ends at
    // 900 and returns here.
    if (p.silence || !p.wave.flac || !reader_ || readerPath_ != p.path ||
        p.firstFrame + p.frames < p.wave.dataSize / kBytesPerFrame) {
        return;
    }
    // The part ends where its FLAC file does: one more read finds the end of
    // the stream, and with it the file's verdict.
    uint8_t rest[kBytesPerFrame];
    const int64_t got = reader_->read(rest, sizeof rest);
    readerAt_ += got > 0 ? uint64_t(got) : 0;
}

void RunSource::endCurrent() {
    sayVerdict();
    ended_ = true;
}

// Uses both reader_ and current_, so openNext() calls it before closing the reader or moving
// current_. May be called repeatedly: verdictSaid_ keeps a second mark from being made for the
// same pass through the file, and a reader with no verdict to give leaves no mark.
void RunSource::sayVerdict() {
    if (!reader_ || verdictSaid_ || !run_[current_].verdict) {
        return;
    }
    if (std::optional<FileVerdict> verdict = reader_->verdict()) {
        StreamMark m{position_, StreamMark::Kind::Verdict, readerPath_, {}, {}};
        m.index = current_;
        m.messages.push_back(std::move(verdict->sentence));
        m.damaged = verdict->damaged;
        marks_.push_back(std::move(m));
        verdictSaid_ = true;
    }
}

// The reader works on file_, so it is released before the file is closed.
void RunSource::dropReader() {
    reader_.reset();
    readerPath_.clear();
    readerAt_ = 0;
    verdictSaid_ = false;
    file_->close();
}

void RunSource::closeCurrent() {
    dropReader();
    ended_ = true;
}

bool RunSource::moveToByte(size_t index, uint64_t from, uint64_t at) {
    // Marks not yet collected belong to positions before the move, so they go along with any
    // padding and error. Counting then restarts at `at`, which the marks made below rely on.
    marks_.clear();
    position_ = at;
    padding_ = 0;
    error_ = 0;
    if (index < run_.size() && run_[index].isTrack()) {
        // The reader of the track's file reads on or seeks, whichever
        // track it read before.
        next_ = index;
        ended_ = !openNext(from);
        return true;
    }
    // The reader is kept after its file's end, so moving back into the last file is a seek as
    // well. next_ needs no change, as it already names the file after current_.
    if (reader_ && index == current_) {
        seekCurrentToByte(from);
        // Only a lone file's failed seek sets error_; in a run that failure becomes a mark and the
        // move still succeeds.
        return error_ == 0;
    }
    // Another file: checked again and opened as at its turn.
    closeCurrent();
    next_ = std::min(index, run_.size());
    openNext(from);
    return true;
}

void RunSource::seekCurrentToByte(uint64_t from) {
    // A file that cannot go there ends, as one that cannot be read further,
    // and the run goes on with the next.
    ended_ = false;
    // After a seek the file can reach its end again, and whatever verdict the reader then has may
    // be said anew.
    verdictSaid_ = false;
    if (!reader_->seekToFrame(from / kBytesPerFrame)) {
        if (alone_) {
            error_ = reader_->error();
        } else {
            mark(StreamMark::Kind::ReadFailed, current_,
                 {formatMessage(kMsgCantReadFile, readerPath_, reader_->error())});
        }
        endCurrent();
        return;
    }
    readerAt_ = from - from % kBytesPerFrame;
    markStart(from - from % kBytesPerFrame);
}

// Walks the parts, taking the length of each one passed from `from`. With parts of 100, 300 and
// 200 frames, a start at frame 250 lands in the second part at offset 150, and a start at exactly
// 100 lands there at offset 0. The loop stops on the last part, where a start past the track's end
// is clamped to that part's length, leaving nothing to give.
bool RunSource::placeTrack(uint64_t from, std::vector<std::string>& why) {
    const std::vector<RunPart>& parts = run_[current_].parts;
    for (part_ = 0; part_ + 1 < parts.size(); ++part_) {
        const uint64_t bytes = parts[part_].frames * kBytesPerFrame;
        if (from < bytes) {
            break;
        }
        from -= bytes;
    }
    return placePart(std::min(from, parts[part_].frames * kBytesPerFrame), why);
}

bool RunSource::placePart(uint64_t offset, std::vector<std::string>& why) {
    const RunPart& p = run_[current_].parts[part_];
    // `offset` must not exceed the part's length, or this unsigned difference wraps; placeTrack()
    // clamps it and nextPart() passes 0.
    partLeft_ = p.frames * kBytesPerFrame - offset;
    // Silence leaves the reader where it stands, so a range after it that carries on in the same
    // file can still read on without a seek.
    if (p.silence || partLeft_ == 0) {
        return true;
    }
    return readerAt(p.path, p.wave, p.firstFrame + offset / kBytesPerFrame, why);
}

bool RunSource::readerAt(const std::string& path, const WaveInfo& wave, uint64_t frame,
                         std::vector<std::string>& why) {
    if (reader_ && readerPath_ == path) {
        // If one track ended at frame 1000 of an image and the next begins there, no seek is made
        // and the reader's pass through the file stays unbroken.
        if (readerAt_ == frame * kBytesPerFrame) {
            readOn_ = true;
            return true;  // the track goes on where the one before ended
        }
        verdictSaid_ = false;
        readerAt_ = frame * kBytesPerFrame;
        if (reader_->seekToFrame(frame)) {
            return true;
        }
        why.push_back(formatMessage(kMsgCantReadFile, path, reader_->error()));
        return false;
    }
    sayVerdict();  // of the file a track before ended in
    dropReader();
    // With no check given, as for a file played alone, the default FileAtTurn does not play, so a
    // track cannot move to another file.
    FileAtTurn turn = check_ ? check_(*file_, path) : FileAtTurn{};
    if (!turn.plays) {
        file_->close();
        why =
            turn.messages.empty()
                ? std::vector<std::string>{formatMessage(kMsgCantOpenFile, path, kCauseInvalidFile)}
                : std::move(turn.messages);
        return false;
    }
    (void)wave;  // the file as it is now, not as it joined
    reader_ = readerFor(*file_, path, turn.wave, signature_);
    readerPath_ = path;
    readerAt_ = frame * kBytesPerFrame;
    if (!reader_->seekToFrame(frame)) {
        why.push_back(formatMessage(kMsgCantOpenFile, path, reader_->error()));
        dropReader();
        return false;
    }
    return true;
}

bool RunSource::openTrack(size_t i, uint64_t start) {
    // Set before placing, because placeTrack() and placePart() find their parts through current_.
    current_ = i;
    // The file before may have ended inside a frame.
    padding_ = (kBytesPerFrame - position_ % kBytesPerFrame) % kBytesPerFrame;
    currentWave_ = run_[i].shownWave();
    ended_ = false;
    readOn_ = false;
    std::vector<std::string> why;
    if (!placeTrack(start, why)) {
        // These zeros were never given and position_ has not moved, so the next file works out its
        // own padding from the same place.
        padding_ = 0;
        mark(StreamMark::Kind::LeftOut, i, std::move(why));
        return false;
    }
    markStart(start);
    return true;
}

bool RunSource::openNext(uint64_t from) {
    while (next_ < run_.size()) {
        // Only the file moved to plays from a place of its own.
        const uint64_t start = from - from % kBytesPerFrame;
        from = 0;
        // Advanced before the attempt, so an entry that fails is passed over and not tried again
        // in this loop.
        const size_t i = next_++;
        if (run_[i].isTrack()) {
            if (openTrack(i, start)) {
                return true;
            }
            continue;
        }
        sayVerdict();
        closeCurrent();
        const std::string& path = run_[i].path;
        FileAtTurn now = check_ ? check_(*file_, path) : FileAtTurn{};
        if (!now.plays) {
            file_->close();
            mark(StreamMark::Kind::LeftOut, i, std::move(now.messages));
            continue;
        }
        // Held in a local until the seek succeeds; a failure then leaves the members in their
        // closed state, and the loop can try the next file.
        std::unique_ptr<FileReader> reader = readerFor(*file_, path, now.wave, signature_);
        if (!reader->seekToFrame(start / kBytesPerFrame)) {
            const uint32_t cause = reader->error();
            reader.reset();
            file_->close();
            mark(StreamMark::Kind::LeftOut, i, {formatMessage(kMsgCantOpenFile, path, cause)});
            continue;
        }
        // The file before may have ended inside a frame.
        padding_ = (kBytesPerFrame - position_ % kBytesPerFrame) % kBytesPerFrame;
        current_ = i;
        currentWave_ = now.wave;
        reader_ = std::move(reader);
        readerPath_ = path;
        readerAt_ = start;
        ended_ = false;
        markStart(start);
        return true;
    }
    sayVerdict();
    closeCurrent();
    return false;
}

void RunSource::markStart(uint64_t from) {
    // The file's first byte follows the padding, so its start is placed after the zeros, while
    // mark() uses the bare position_ for what happens at the end of the bytes given so far.
    marks_.push_back({position_ + padding_,
                      StreamMark::Kind::Starts,
                      run_[current_].path,
                      currentWave_,
                      {},
                      false,
                      current_,
                      from});
    const RunFile& now = run_[current_];
    if (now.isTrack()) {
        marks_.back().continues = readOn_;
        // A track that reads on is not a part merely for beginning inside its file. Take an image
        // whose second track starts at frame 1000: played through, that track has readOn_ set and
        // is no part; reached by a seek, it fails wholeFromHere() and is one. Silence or a
        // withheld verdict makes it a part either way.
        marks_.back().part = !now.verdict || hasSilence(now) || (!readOn_ && !wholeFromHere(now));
    }
}

bool RunSource::hasSilence(const RunFile& track) {
    return std::any_of(track.parts.begin(), track.parts.end(),
                       [](const RunPart& p) { return p.silence; });
}

// Needs a track with at least one part, since it looks at the first; callers test isTrack()
// beforehand.
bool RunSource::wholeFromHere(const RunFile& track) {
    // Its file from its first frame, and nothing but its file.
    return track.verdict && !hasSilence(track) && track.parts.front().firstFrame == 0 &&
           track.parts.front().path == track.path;
}

void RunSource::mark(StreamMark::Kind kind, size_t index, std::vector<std::string> messages) {
    StreamMark m{position_, kind, run_[index].path, {}, std::move(messages)};
    m.index = index;
    marks_.push_back(std::move(m));
}

void RunSource::moveMarksTo(std::deque<StreamMark>& into) {
    while (!marks_.empty()) {
        into.push_back(std::move(marks_.front()));
        marks_.pop_front();
    }
}

bool RunSource::tooSmall(uint32_t blockSize) {
    // The first file is open; the others are as their checks found them.
    std::optional<uint64_t> total = expectedOf(0);
    // One file of unknown length makes the whole total unknown and ends the loop, as a partial sum
    // would make the run look smaller than it is.
    for (size_t i = 1; i < run_.size() && total; ++i) {
        const std::optional<uint64_t> bytes = expectedOf(i);
        total = bytes ? std::optional<uint64_t>(*total + *bytes) : std::nullopt;
    }
    return tooSmallToStream(total, blockSize);
}

uint64_t RunSource::expectedBytes() const {
    uint64_t total = 0;
    for (size_t i = 0; i < run_.size(); ++i) {
        // Each file counts for at most 2^40 bytes, known or not, so one huge figure cannot
        // overflow the sum; two files of unknown length give 2^41.
        total += std::min(expectedOf(i).value_or(kUnknownStreamBytes), kUnknownStreamBytes);
    }
    return total;
}

std::optional<uint64_t> RunSource::expectedOf(size_t i) const {
    const RunFile& f = run_[i];
    if (f.isTrack()) {
        return f.trackFrames() * kBytesPerFrame;
    }
    // The open reader's own figure is used only while it still reads the first file; once the run
    // has moved to another path, the figures from the check stand in.
    if (i == 0 && reader_ && readerPath_ == f.path) {
        return reader_->expectedBytes();
    }
    return expectedBytesOf(f.wave, f.fileSize);
}

}  // namespace morvane
