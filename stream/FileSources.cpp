#include "stream/FileSources.h"

#include <algorithm>
#include <cstring>

#include "stream/StreamTiming.h"
#include "texts/Texts.h"
#include "wave/FileCause.h"

namespace morvane {

namespace {

// Where bytes read of a file from `dataOffset` on, starting at stream position
// `start`, end as the file of `length` bytes is now.
uint64_t endAsHeld(int64_t length, uint64_t start, uint32_t dataOffset) {
    if (length < 0) {
        return UINT64_MAX;
    }
    return start + (uint64_t(length) > dataOffset ? uint64_t(length) - dataOffset : 0);
}

}  // namespace

int64_t ChunkSource::read(void* buffer, size_t n) {
    const size_t want = size_t(std::min<uint64_t>(n, left_));
    if (want == 0) {
        return 0;
    }
    const int64_t got = file_.read(buffer, want);
    if (got > 0) {
        left_ -= uint64_t(got);
    }
    return got;
}

uint64_t ChunkSource::heldEnd() const {
    return endAsHeld(file_.currentLength(), 0, dataOffset_);
}

bool ChunkSource::tooSmall(uint32_t blockSize) {
    return fileTooSmall(file_.size(), dataOffset_, blockSize);
}

RunSource::RunSource(AudioFile& file, const std::vector<RunFile>& run) : file_(file), run_(run) {
    left_ = run.front().wave.dataSize;
    dataOffset_ = run.front().wave.dataOffset;
    marks_.push_back({0, StreamMark::Kind::Starts, 0, {}});
}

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
            padding_ -= uint32_t(zeros);
            done += zeros;
            position_ += zeros;
            continue;
        }
        const size_t want = cut_ ? 0 : size_t(std::min<uint64_t>(left_, n - done));
        const int64_t got = want > 0 ? file_.read(out + done, want) : 0;
        if (got > 0) {
            // One read of the file a call, so that the reads stay as large as
            // the read-ahead asks for.
            done += size_t(got);
            position_ += uint64_t(got);
            left_ -= uint64_t(got);
            break;
        }
        if (got < 0) {
            mark(StreamMark::Kind::ReadFailed, current_, position_,
                 formatMessage(kMsgCantReadFile, run_[current_].path, file_.lastError()));
        }
        endFile();
    }
    return int64_t(done);
}

bool RunSource::openNext() {
    while (next_ < run_.size()) {
        const size_t i = next_++;
        const RunFile& f = run_[i];
        uint32_t cause = 0;
        if (!file_.open(f.path, cause)) {
            mark(StreamMark::Kind::LeftOut, i, position_,
                 formatMessage(kMsgCantOpenFile, f.path, cause));
            continue;
        }
        if (!file_.seek(f.wave.dataOffset)) {
            file_.close();
            mark(StreamMark::Kind::LeftOut, i, position_,
                 formatMessage(kMsgCantOpenFile, f.path, kCauseBadSeek));
            continue;
        }
        // The file before may have ended inside a frame.
        padding_ = uint32_t((kBytesPerFrame - position_ % kBytesPerFrame) % kBytesPerFrame);
        current_ = i;
        left_ = f.wave.dataSize;
        cut_ = false;
        reading_ = true;
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
        fileStart_ = position_ + padding_;
        dataOffset_ = f.wave.dataOffset;
        marks_.push_back({fileStart_, StreamMark::Kind::Starts, i, {}});
        return true;
    }
    return false;
}

void RunSource::endFile() {
    {
        // heldEnd() asks the file no more before it is closed.
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    file_.close();
    reading_ = false;
}

void RunSource::mark(StreamMark::Kind kind, size_t file, uint64_t at, std::string message) {
    std::lock_guard<std::mutex> lock(mutex_);
    marks_.push_back({at, kind, file, std::move(message)});
}

uint64_t RunSource::heldEnd() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_ ? endAsHeld(file_.currentLength(), fileStart_, dataOffset_) : UINT64_MAX;
}

void RunSource::cutAt(uint64_t at) {
    // The file now ends at `at`; the next read closes it and goes on.
    position_ = at;
    cut_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
}

bool RunSource::tooSmall(uint32_t blockSize) {
    uint64_t total = 0;
    for (size_t i = 0; i < run_.size(); ++i) {
        // The first file is open; the others are as their checks found them.
        const int64_t size = i == 0 ? file_.size() : run_[i].fileSize;
        if (size < 0) {
            return false;  // as for one file whose size cannot be told
        }
        const uint32_t offset = run_[i].wave.dataOffset;
        total += uint64_t(size) > offset ? uint64_t(size) - offset : 0;
    }
    return fileTooSmall(int64_t(std::min<uint64_t>(total, INT64_MAX)), 0, blockSize);
}

uint64_t RunSource::expectedBytes() const {
    uint64_t total = 0;
    for (const RunFile& f : run_) {
        total += f.wave.dataSize + kBytesPerFrame;  // a chunk's size field has 32 bits
    }
    return total;
}

std::optional<StreamMark> RunSource::takeMark(uint64_t before) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (marks_.empty() || marks_.front().at >= before) {
        return std::nullopt;
    }
    StreamMark mark = std::move(marks_.front());
    marks_.pop_front();
    return mark;
}

}  // namespace morvane
