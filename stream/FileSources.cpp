/*
 * Turns audio files into the bytes of one stream: a WAVE data chunk read as it lies, a FLAC file
 * decoded, or a run of both kinds played one after another. FlacReading does the decoding for both
 * FlacSource and RunSource, and opens its decoder only when a read or a move first needs it.
 * RunSource takes each further file through its check, puts zeros before it where frames would be
 * out of step, and turns a failure into a mark, so that the run goes on. Marks carry stream
 * positions and wait in order until moveMarksTo() takes them; a move drops those still waiting and
 * counts on from the caller's position.
 */
#include "stream/FileSources.h"

#include <algorithm>
#include <cstring>

#include "stream/StreamTiming.h"
#include "texts/Texts.h"
#include "wave/FileCause.h"
#include "wave/FlacDamageReport.h"

namespace morvane {

int64_t ChunkSource::read(void* buffer, size_t n) {
    // The minimum is taken in 64 bits and is at most n, so the cast loses nothing even where
    // size_t has 32 bits.
    const size_t want = size_t(std::min<uint64_t>(n, left_));
    if (want == 0) {
        return 0;
    }
    const int64_t got = file_->read(buffer, want);
    // A short read lowers left_ by what came; 0 or a failure leaves it, so the next call asks the
    // file again.
    if (got > 0) {
        left_ -= uint64_t(got);
    }
    return got;
}

bool ChunkSource::tooSmall(uint32_t blockSize) {
    return fileTooSmall(file_->size(), dataOffset_, blockSize);
}

uint32_t ChunkSource::lastError() const {
    return seekFailed_ ? uint32_t(kCauseBadSeek) : file_->lastError();
}

// A place past the end becomes the end: with 1000 bytes of data, a move to 1200 leaves left_ at 0
// and the next read gives 0. left_ changes only once the seek has succeeded.
bool ChunkSource::moveTo(size_t /*index*/, uint64_t from, uint64_t /*at*/) {
    from = std::min(from, dataSize_);
    if (!file_->seek(uint64_t(dataOffset_) + from)) {
        seekFailed_ = true;
        return false;
    }
    left_ = dataSize_ - from;
    return true;
}

// The first call opens the decoder, later ones repeat its result. Since read() stores its failure
// in cause_ too, this also returns false after a failed read, and so moveTo() refuses.
bool FlacReading::openOnce() {
    if (opened_) {
        return cause_ == 0;
    }
    opened_ = true;
    const FlacDecoder::Opened opened = decoder_->open();
    if (opened != FlacDecoder::Opened::Ok) {
        // Changed since its check into a file libFLAC cannot open.
        ended_ = true;
        cause_ = opened == FlacDecoder::Opened::ReadError ? decoder_->lastError()
                                                          : uint32_t(kCauseInvalidFile);
        return false;
    }
    return true;
}

bool FlacReading::moveTo(uint64_t sample) {
    if (finished_ && cause_ == 0) {
        // Decoded to its end: libFLAC seeks no more in a finished stream.
        decoder_.reset();
        decoder_.emplace(file_, offset_);
        opened_ = false;
        finished_ = false;
        // The former pass's verdict must not stand for the new one, which sets its own when it
        // reaches the end.
        outcome_ = FlacOutcome{};
    }
    if (!openOnce()) {
        return false;
    }
    // A seek libFLAC cannot make goes on from the next frame it finds.
    (void)decoder_->seekToSample(sample);
    // Cleared only after the open succeeded: where moveTo() returns false ended_ is already true,
    // and read() goes on giving 0.
    ended_ = false;
    return true;
}

// A failure is returned once as -1, and the calls after it give 0. Only a true end calls finish()
// and sets finished_, which tells moveTo() that it needs a new decoder.
int64_t FlacReading::read(void* buffer, size_t n) {
    if (ended_) {
        return 0;
    }
    if (!openOnce()) {
        return -1;
    }
    const int64_t got = decoder_->read(buffer, n);
    if (got < 0) {
        ended_ = true;
        cause_ = decoder_->lastError();
    } else if (got == 0) {
        ended_ = true;
        outcome_ = decoder_->finish();
        finished_ = true;
    }
    return got;
}

std::optional<StreamMark> flacVerdictMark(uint64_t at, const std::string& path,
                                          const FlacOutcome& outcome) {
    StreamMark mark{at, StreamMark::Kind::Verdict, path, {}, {}};
    switch (outcome.verdict) {
        case FlacOutcome::Verdict::BitExact:
            mark.messages.push_back(formatMessage(kMsgFlacBitExact, path, 0));
            return mark;
        case FlacOutcome::Verdict::Damaged:
            mark.damaged = true;
            mark.messages.push_back(flacDamageReport(path, outcome));
            return mark;
        case FlacOutcome::Verdict::Unverifiable:
        case FlacOutcome::Verdict::Unchecked:
            break;
    }
    return std::nullopt;
}

int64_t FlacSource::read(void* buffer, size_t n) {
    // read() gives 0 again at each call past the end, and after a failure; looking at ended()
    // beforehand adds the verdict once, and none after a failed read.
    const bool endedBefore = reading_.ended();
    const int64_t got = reading_.read(buffer, n);
    if (got > 0) {
        position_ += uint64_t(got);
    } else if (got == 0 && !endedBefore) {
        if (std::optional<StreamMark> verdict =
                flacVerdictMark(position_, path_, reading_.outcome())) {
            marks_.push_back(std::move(*verdict));
        }
    }
    return got;
}

void FlacSource::moveMarksTo(std::deque<StreamMark>& into) {
    while (!marks_.empty()) {
        into.push_back(std::move(marks_.front()));
        marks_.pop_front();
    }
}

// A dataSize of 0 means the length is unknown, which is no reason to refuse the file. The size is
// that of the decoded audio, so no header offset is taken off.
bool FlacSource::tooSmall(uint32_t blockSize) {
    return wave_.dataSize != 0 && fileTooSmall(int64_t(wave_.dataSize), 0, blockSize);
}

namespace {

// A stream whose length STREAMINFO does not give: as long as any.
constexpr uint64_t kUnknownStreamBytes = uint64_t(1) << 40;

uint64_t flacStreamBytes(const WaveInfo& wave) {
    return wave.dataSize != 0 ? wave.dataSize : kUnknownStreamBytes;
}

}  // namespace

uint64_t FlacSource::expectedBytes() const {
    return flacStreamBytes(wave_);
}

// The place is rounded down to a whole frame: with frames of 6 bytes, byte 100 becomes sample 16.
bool FlacSource::moveTo(size_t /*index*/, uint64_t from, uint64_t at) {
    marks_.clear();
    position_ = at;
    return reading_.moveTo(from / kBytesPerFrame);
}

// The run must hold at least one file, and `file` must already be open on the first. That file's
// start is marked here, at position 0; openNext() marks the later ones.
RunSource::RunSource(std::shared_ptr<AudioFile> file, std::vector<RunFile> run, TurnCheck check)
    : file_(std::move(file)), run_(std::move(run)), check_(std::move(check)) {
    left_ = run_.front().wave.dataSize;
    currentWave_ = run_.front().wave;
    if (run_.front().wave.flac) {
        flac_ = std::make_unique<FlacReading>(*file_, run_.front().wave.dataOffset);
    }
    marks_.push_back({0, StreamMark::Kind::Starts, run_.front().path, run_.front().wave, {}});
}

// Does not return -1: a file that fails is marked and ended, and the loop opens the next within
// the same call. For n above 0, a result of 0 therefore means that the run is over.
int64_t RunSource::read(void* buffer, size_t n) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
        if (!reading_ && !openNext()) {
            break;  // the run has ended
        }
        if (padding_ > 0) {
            const size_t zeros = std::min<size_t>(padding_, n - done);
            std::memset(out + done, 0, zeros);
            // Padding longer than the room left in the buffer goes on in the next call. It counts
            // in position_, as the file's start mark was placed after it.
            padding_ -= uint32_t(zeros);
            done += zeros;
            position_ += zeros;
            continue;
        }
        const int64_t got = readCurrent(out + done, n - done);
        if (got > 0) {
            // One read of the file a call, so that the reads stay as large as
            // the read-ahead asks for.
            done += size_t(got);
            position_ += uint64_t(got);
            break;
        }
        if (got < 0) {
            // The cause is fetched before endCurrent(), which drops the decoder and closes the
            // file that hold it.
            mark(StreamMark::Kind::ReadFailed, run_[current_].path,
                 {formatMessage(kMsgCantReadFile, run_[current_].path, currentError())});
        }
        endCurrent();
    }
    return int64_t(done);
}

int64_t RunSource::readCurrent(void* buffer, size_t n) {
    if (flac_) {
        return flac_->read(buffer, n);
    }
    // left_ bounds WAVE data only; at 0 the file is not asked, and the 0 returned makes read() end
    // it. A FLAC file ends when its decoder does.
    const size_t want = size_t(std::min<uint64_t>(left_, n));
    const int64_t got = want > 0 ? file_->read(buffer, want) : 0;
    if (got > 0) {
        left_ -= uint64_t(got);
    }
    return got;
}

uint32_t RunSource::currentError() const {
    return flac_ ? flac_->lastError() : file_->lastError();
}

// The verdict is taken while the decoder still exists, and the decoder goes before the file it
// reads is closed. current_ stays, but with reading_ false the next read opens another file.
void RunSource::endCurrent() {
    if (flac_ && flac_->ended()) {
        if (std::optional<StreamMark> verdict =
                flacVerdictMark(position_, run_[current_].path, flac_->outcome())) {
            marks_.push_back(std::move(*verdict));
        }
    }
    flac_.reset();
    file_->close();
    reading_ = false;
}

bool RunSource::moveTo(size_t index, uint64_t from, uint64_t at) {
    marks_.clear();
    position_ = at;
    padding_ = 0;
    // Within the open file there is no new check and no new start mark, and next_ still names the
    // file after it.
    if (reading_ && index == current_) {
        return seekCurrent(from);
    }
    // Another file, or the one just read to its end: checked again and
    // opened as at its turn.
    flac_.reset();
    file_->close();
    reading_ = false;
    // Setting next_ back is what lets a move go to an earlier file. An index past the run leaves
    // nothing to open, so reads then give 0.
    next_ = std::min(index, run_.size());
    reading_ = openNext(from);
    return true;
}

bool RunSource::seekCurrent(uint64_t from) {
    // A file that cannot go there ends, as one that cannot be read further,
    // and the run goes on with the next.
    const std::string& path = run_[current_].path;
    if (flac_) {
        if (!flac_->moveTo(from / kBytesPerFrame)) {
            mark(StreamMark::Kind::ReadFailed, path,
                 {formatMessage(kMsgCantReadFile, path, flac_->lastError())});
            endCurrent();
        }
        return true;
    }
    from = std::min(from, currentWave_.dataSize);
    if (!file_->seek(uint64_t(currentWave_.dataOffset) + from)) {
        mark(StreamMark::Kind::ReadFailed, path,
             {formatMessage(kMsgCantReadFile, path, kCauseBadSeek)});
        endCurrent();
        return true;
    }
    left_ = currentWave_.dataSize - from;
    return true;
}

bool RunSource::openNext(uint64_t from) {
    while (next_ < run_.size()) {
        // Only the file moved to plays from a place of its own.
        const uint64_t start = from;
        from = 0;
        // Advanced before the check, so a file left out is not tried again and the loop comes to
        // an end.
        const size_t i = next_++;
        const std::string& path = run_[i].path;
        FileAtTurn now = check_(*file_, path);
        if (!now.plays) {
            file_->close();
            mark(StreamMark::Kind::LeftOut, path, std::move(now.messages));
            continue;
        }
        // A FLAC file is first set to the start of its stream; its place is a sample, which only
        // the decoder can find.
        const uint64_t skip = now.wave.flac ? 0 : std::min(start, now.wave.dataSize);
        if (!file_->seek(now.wave.dataOffset + skip)) {
            file_->close();
            mark(StreamMark::Kind::LeftOut, path,
                 {formatMessage(kMsgCantOpenFile, path, kCauseBadSeek)});
            continue;
        }
        // The file before may have ended inside a frame.
        padding_ = uint32_t((kBytesPerFrame - position_ % kBytesPerFrame) % kBytesPerFrame);
        current_ = i;
        currentWave_ = now.wave;
        left_ = now.wave.dataSize - skip;
        uint64_t played = skip;
        if (now.wave.flac) {
            flac_ = std::make_unique<FlacReading>(*file_, now.wave.dataOffset);
            // From its start, the decoder is left unopened until the first read, so a failure to
            // open is then marked ReadFailed rather than LeftOut.
            if (start > 0 && !flac_->moveTo(start / kBytesPerFrame)) {
                mark(StreamMark::Kind::LeftOut, path,
                     {formatMessage(kMsgCantOpenFile, path, flac_->lastError())});
                flac_.reset();
                file_->close();
                continue;
            }
            // The decoder starts on a whole frame, so the mark must name that byte: a move to 1000
            // plays from 996.
            played = start - start % kBytesPerFrame;
        }
        reading_ = true;
        marks_.push_back(
            {position_ + padding_, StreamMark::Kind::Starts, path, now.wave, {}, false, i, played});
        return true;
    }
    return false;
}

void RunSource::mark(StreamMark::Kind kind, const std::string& path,
                     std::vector<std::string> messages) {
    marks_.push_back({position_, kind, path, {}, std::move(messages)});
}

void RunSource::moveMarksTo(std::deque<StreamMark>& into) {
    while (!marks_.empty()) {
        into.push_back(std::move(marks_.front()));
        marks_.pop_front();
    }
}

// The files count together, so short ones pass when their sum is enough.
bool RunSource::tooSmall(uint32_t blockSize) {
    uint64_t total = 0;
    for (size_t i = 0; i < run_.size(); ++i) {
        // The first file is open; the others are as their checks found them.
        // A FLAC file counts with its decoded size.
        const WaveInfo& wave = run_[i].wave;
        if (wave.flac) {
            if (wave.dataSize == 0) {
                return false;  // its length cannot be told
            }
            total += wave.dataSize;
            continue;
        }
        const int64_t size = i == 0 ? file_->size() : run_[i].fileSize;
        if (size < 0) {
            return false;  // as for one file whose size cannot be told
        }
        const uint32_t offset = wave.dataOffset;
        // A file that now ends before its data counts as 0; the plain subtraction would wrap to a
        // huge size.
        total += uint64_t(size) > offset ? uint64_t(size) - offset : 0;
    }
    return fileTooSmall(int64_t(std::min<uint64_t>(total, INT64_MAX)), 0, blockSize);
}

uint64_t RunSource::expectedBytes() const {
    uint64_t total = 0;
    for (const RunFile& f : run_) {
        if (f.wave.flac) {
            total += flacStreamBytes(f.wave);
            continue;
        }
        // A file still being written at its check may have grown since.
        const uint64_t size =
            std::max<uint64_t>(f.wave.dataSize, uint64_t(std::max<int64_t>(f.fileSize, 0)));
        // The extra frame leaves room for the zeros openNext() may put between files, which are
        // fewer than one frame.
        total += size + kBytesPerFrame;  // a chunk's size field has 32 bits
    }
    return total;
}

}  // namespace morvane
