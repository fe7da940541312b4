#include "stream/RunSource.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "stream/FormatReaders.h"
#include "stream/StreamTiming.h"
#include "texts/Texts.h"

namespace morvane {

namespace {

// A stream whose length cannot be told: as long as any, for the read-ahead.
constexpr uint64_t kUnknownStreamBytes = uint64_t(1) << 40;

}  // namespace

RunSource::RunSource(std::shared_ptr<AudioFile> file, std::vector<RunFile> run, TurnCheck check)
    : file_(std::move(file)), run_(std::move(run)), check_(std::move(check)), alone_(false) {
    currentWave_ = run_.front().wave;
    reader_ = readerFor(*file_, run_.front().path, currentWave_);
    marks_.push_back({0, StreamMark::Kind::Starts, run_.front().path, currentWave_, {}});
}

RunSource::RunSource(std::shared_ptr<AudioFile> file, RunFile alone)
    : file_(std::move(file)), run_{std::move(alone)}, alone_(true) {
    currentWave_ = run_.front().wave;
    reader_ = readerFor(*file_, run_.front().path, currentWave_);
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
        if (padding_ > 0) {
            const size_t zeros = std::min<size_t>(padding_, n - done);
            std::memset(out + done, 0, zeros);
            padding_ -= uint32_t(zeros);
            done += zeros;
            position_ += zeros;
            continue;
        }
        const int64_t got = reader_->read(out + done, n - done);
        if (got > 0) {
            // One read of the file a call, so that the reads stay as large as
            // the read-ahead asks for.
            done += size_t(got);
            position_ += uint64_t(got);
            break;
        }
        if (got < 0) {
            const std::string& path = run_[current_].path;
            if (alone_) {
                error_ = reader_->error();
                return done > 0 ? int64_t(done) : -1;
            }
            mark(StreamMark::Kind::ReadFailed, current_,
                 {formatMessage(kMsgCantReadFile, path, reader_->error())});
        }
        endCurrent();
    }
    return int64_t(done);
}

void RunSource::endCurrent() {
    if (std::optional<FileVerdict> verdict = reader_->verdict()) {
        StreamMark m{position_, StreamMark::Kind::Verdict, run_[current_].path, {}, {}};
        m.index = current_;
        m.messages.push_back(std::move(verdict->sentence));
        m.damaged = verdict->damaged;
        marks_.push_back(std::move(m));
    }
    ended_ = true;
}

void RunSource::closeCurrent() {
    reader_.reset();
    file_->close();
    ended_ = true;
}

bool RunSource::moveTo(size_t index, uint64_t from, uint64_t at) {
    marks_.clear();
    position_ = at;
    padding_ = 0;
    error_ = 0;
    if (reader_ && index == current_) {
        seekCurrent(from);
        return error_ == 0;
    }
    // Another file: checked again and opened as at its turn.
    closeCurrent();
    next_ = std::min(index, run_.size());
    openNext(from);
    return true;
}

void RunSource::seekCurrent(uint64_t from) {
    // A file that cannot go there ends, as one that cannot be read further,
    // and the run goes on with the next.
    ended_ = false;
    if (!reader_->seekToFrame(from / kBytesPerFrame)) {
        const std::string& path = run_[current_].path;
        if (alone_) {
            error_ = reader_->error();
        } else {
            mark(StreamMark::Kind::ReadFailed, current_,
                 {formatMessage(kMsgCantReadFile, path, reader_->error())});
        }
        endCurrent();
        return;
    }
    markStart(from - from % kBytesPerFrame);
}

bool RunSource::openNext(uint64_t from) {
    closeCurrent();
    while (next_ < run_.size()) {
        // Only the file moved to plays from a place of its own.
        const uint64_t start = from - from % kBytesPerFrame;
        from = 0;
        const size_t i = next_++;
        const std::string& path = run_[i].path;
        FileAtTurn now = check_ ? check_(*file_, path) : FileAtTurn{};
        if (!now.plays) {
            file_->close();
            mark(StreamMark::Kind::LeftOut, i, std::move(now.messages));
            continue;
        }
        std::unique_ptr<FileReader> reader = readerFor(*file_, path, now.wave);
        if (!reader->seekToFrame(start / kBytesPerFrame)) {
            const uint32_t cause = reader->error();
            reader.reset();
            file_->close();
            mark(StreamMark::Kind::LeftOut, i, {formatMessage(kMsgCantOpenFile, path, cause)});
            continue;
        }
        // The file before may have ended inside a frame.
        padding_ = uint32_t((kBytesPerFrame - position_ % kBytesPerFrame) % kBytesPerFrame);
        current_ = i;
        currentWave_ = now.wave;
        reader_ = std::move(reader);
        ended_ = false;
        markStart(start);
        return true;
    }
    return false;
}

void RunSource::markStart(uint64_t from) {
    marks_.push_back({position_ + padding_,
                      StreamMark::Kind::Starts,
                      run_[current_].path,
                      currentWave_,
                      {},
                      false,
                      current_,
                      from});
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
    std::optional<uint64_t> total = reader_->expectedBytes();
    for (size_t i = 1; i < run_.size() && total; ++i) {
        const std::optional<uint64_t> bytes = expectedBytesOf(run_[i].wave, run_[i].fileSize);
        total = bytes ? std::optional<uint64_t>(*total + *bytes) : std::nullopt;
    }
    return tooSmallToStream(total, blockSize);
}

uint64_t RunSource::expectedBytes() const {
    uint64_t total = 0;
    for (size_t i = 0; i < run_.size(); ++i) {
        const std::optional<uint64_t> bytes = i == 0 && reader_
                                                  ? reader_->expectedBytes()
                                                  : expectedBytesOf(run_[i].wave, run_[i].fileSize);
        total += std::min(bytes.value_or(kUnknownStreamBytes), kUnknownStreamBytes);
    }
    return total;
}

}  // namespace morvane
