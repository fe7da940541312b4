#include "stream/FileSources.h"

#include <algorithm>
#include <cstring>

#include "stream/StreamTiming.h"
#include "texts/Texts.h"
#include "wave/FileCause.h"

namespace morvane {

int64_t ChunkSource::read(void* buffer, size_t n) {
    const size_t want = size_t(std::min<uint64_t>(n, left_));
    if (want == 0) {
        return 0;
    }
    const int64_t got = file_->read(buffer, want);
    if (got > 0) {
        left_ -= uint64_t(got);
    }
    return got;
}

bool ChunkSource::tooSmall(uint32_t blockSize) {
    return fileTooSmall(file_->size(), dataOffset_, blockSize);
}

RunSource::RunSource(std::shared_ptr<AudioFile> file, std::vector<RunFile> run, TurnCheck check)
    : file_(std::move(file)), run_(std::move(run)), check_(std::move(check)) {
    left_ = run_.front().wave.dataSize;
    marks_.push_back({0, StreamMark::Kind::Starts, run_.front().path, run_.front().wave, {}});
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
        const size_t want = size_t(std::min<uint64_t>(left_, n - done));
        const int64_t got = want > 0 ? file_->read(out + done, want) : 0;
        if (got > 0) {
            // One read of the file a call, so that the reads stay as large as
            // the read-ahead asks for.
            done += size_t(got);
            position_ += uint64_t(got);
            left_ -= uint64_t(got);
            break;
        }
        if (got < 0) {
            mark(StreamMark::Kind::ReadFailed, run_[current_].path,
                 {formatMessage(kMsgCantReadFile, run_[current_].path, file_->lastError())});
        }
        file_->close();
        reading_ = false;
    }
    return int64_t(done);
}

bool RunSource::openNext() {
    while (next_ < run_.size()) {
        const size_t i = next_++;
        const std::string& path = run_[i].path;
        FileAtTurn now = check_(*file_, path);
        if (!now.plays) {
            file_->close();
            mark(StreamMark::Kind::LeftOut, path, std::move(now.messages));
            continue;
        }
        if (!file_->seek(now.wave.dataOffset)) {
            file_->close();
            mark(StreamMark::Kind::LeftOut, path,
                 {formatMessage(kMsgCantOpenFile, path, kCauseBadSeek)});
            continue;
        }
        // The file before may have ended inside a frame.
        padding_ = uint32_t((kBytesPerFrame - position_ % kBytesPerFrame) % kBytesPerFrame);
        current_ = i;
        left_ = now.wave.dataSize;
        reading_ = true;
        marks_.push_back({position_ + padding_, StreamMark::Kind::Starts, path, now.wave, {}});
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

bool RunSource::tooSmall(uint32_t blockSize) {
    uint64_t total = 0;
    for (size_t i = 0; i < run_.size(); ++i) {
        // The first file is open; the others are as their checks found them.
        const int64_t size = i == 0 ? file_->size() : run_[i].fileSize;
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
        // A file still being written at its check may have grown since.
        const uint64_t size =
            std::max<uint64_t>(f.wave.dataSize, uint64_t(std::max<int64_t>(f.fileSize, 0)));
        total += size + kBytesPerFrame;  // a chunk's size field has 32 bits
    }
    return total;
}

}  // namespace morvane
