#include "stream/DeliveryCheck.h"

#include <algorithm>
#include <utility>

#include "base/BoardFrame.h"
#include "stream/BlockSum.h"
#include "texts/Texts.h"
#include "wave/FlacInfo.h"

namespace morvane {

namespace {

bool hasSignature(const WaveInfo& wave) {
    return std::any_of(wave.md5.begin(), wave.md5.end(), [](uint8_t b) { return b != 0; });
}

}  // namespace

void DeliveryCheck::fileStarts(uint64_t at, const std::string& path, const WaveInfo& wave,
                               uint64_t from, size_t index, bool continues, bool part) {
    // The next track of an album image, read on from the one before: one
    // file to the check, which ends with the last track.
    if (continues && !files_.empty() && files_.back()->path == path) {
        File& f = *files_.back();
        f.end = wave.dataSize > 0 ? at + wave.dataSize : UINT64_MAX;
        f.index = index;
        f.eligible = f.eligible && !part;
        return;
    }
    // A stream of several files names its first one again at 0.
    if (!files_.empty() && files_.back()->start == at && files_.back()->takenBytes == 0 &&
        files_.back()->readBytes == 0) {
        files_.pop_back();
    }
    if (!files_.empty()) {
        files_.back()->end = std::min(files_.back()->end, at);
    }
    // Made on the heap: the hash thread may hold on to its hashes.
    auto made = std::make_unique<File>();
    File& f = *made;
    f.start = at;
    f.path = path;
    f.index = index;
    f.wave = wave;
    f.eligible = from == 0 && !part;
    if (wave.dataSize > 0) {
        f.end = at + wave.dataSize;
    }
    if (wave.flac) {
        f.samples = std::make_unique<SignatureSamples>(wave.bitsPerSample);
    }
    files_.push_back(std::move(made));
    readFile_ = files_.size() - 1;
}

void DeliveryCheck::read(const uint8_t* bytes, size_t n) {
    (void)bytes;  // the queued block's hash stands for what was read (see taken())
    const uint64_t at = readAt_;
    readAt_ += n;
    if (readFile_ >= files_.size()) {
        return;
    }
    File& f = *files_[readFile_];
    if (!f.eligible || f.wave.flac || at < f.start || at >= f.end) {
        return;  // a FLAC file is held against its signature, not its reading
    }
    if (at != f.start + f.readBytes) {
        f.eligible = false;
        return;
    }
    f.readBytes += std::min<uint64_t>(n, f.end - at);
}

void DeliveryCheck::moved(uint64_t at) {
    for (const std::unique_ptr<File>& f : files_) {
        f->eligible = false;
    }
    readAt_ = at;
    readFile_ = files_.size();
}

void DeliveryCheck::taken(uint64_t at, const uint8_t* bytes, uint32_t n, uint64_t queued,
                          uint32_t queuedBytes) {
    // The whole block, taken part and the part to be sent again alike: a
    // change to the second in flight would otherwise be queued, and summed,
    // anew.
    if (blockSum(bytes, queuedBytes) != queued) {
        differs(at, at + queuedBytes);
    }
    const uint64_t end = at + n;
    while (at < end && boardFile_ < files_.size()) {
        // The board takes the stream in order: the file that holds `at` is
        // the one before or one after it.
        while (boardFile_ + 1 < files_.size() && files_[boardFile_ + 1]->start <= at) {
            ++boardFile_;
        }
        File& f = *files_[boardFile_];
        const bool inFile = at >= f.start;
        uint64_t next = inFile ? end : std::min(end, f.start);
        if (inFile && boardFile_ + 1 < files_.size()) {
            next = std::min(next, files_[boardFile_ + 1]->start);
        }
        if (inFile) {
            takenBy(f, at, bytes, uint32_t(next - at));
        }
        bytes += next - at;
        at = next;
    }
}

void DeliveryCheck::differs(uint64_t at, uint64_t end) {
    for (size_t i = boardFile_; i < files_.size() && files_[i]->start < end; ++i) {
        File& f = *files_[i];
        if (at < f.end && !f.firstDifference) {
            f.firstDifference = std::max(at, f.start);
        }
    }
}

void DeliveryCheck::takenBy(File& f, uint64_t at, const uint8_t* bytes, uint32_t n) {
    if (at >= f.end) {
        return;  // zeros after a file that is no whole number of frames
    }
    const uint32_t inFile = uint32_t(std::min<uint64_t>(n, f.end - at));
    if (at != f.start + f.takenBytes) {
        f.inOrder = false;
    }
    if (f.samples) {
        hash(f, *f.samples, bytes, inFile);
    }
    f.takenBytes += inFile;
    if (!f.wave.flac && f.end != UINT64_MAX && f.start + f.takenBytes == f.end) {
        judgeWave(f);
    }
}

void DeliveryCheck::hash(File& f, ByteSink& sink, const uint8_t* bytes, size_t n) {
    if (thread_ == nullptr) {
        sink.update(bytes, n);
    } else if (!thread_->hand(sink, bytes, n)) {
        f.whole = false;
    }
}

void DeliveryCheck::catchUp() {
    if (thread_ != nullptr) {
        thread_->catchUp();
    }
}

void DeliveryCheck::judgeWave(File& f) {
    if (!f.eligible || f.readBytes != f.takenBytes) {
        return;
    }
    const bool exact = f.inOrder && !f.firstDifference;
    verdicts_.push_back(verdict(f, f.end, exact));
}

StreamMark DeliveryCheck::verdict(File& f, uint64_t at, bool exact) {
    StreamMark mark{at, StreamMark::Kind::Verdict, f.path, {}, {}};
    mark.index = f.index;
    if (exact) {
        mark.messages.push_back(
            formatMessage(f.wave.flac ? kMsgReachedBoardFlac : kMsgReachedBoardWave, f.path, 0));
        return mark;
    }
    const uint64_t from = f.firstDifference.value_or(f.start) - f.start;
    const uint64_t bytesPerSecond = uint64_t(f.wave.sampleRate) * kBytesPerFrame;
    const uint64_t tenths = bytesPerSecond ? from * 10 / bytesPerSecond : 0;
    mark.damaged = true;  // it fails the file, as damage does
    mark.messages.push_back(notReachedText(f.path, tenths));
    return mark;
}

StreamMark DeliveryCheck::judge(StreamMark decoded) {
    if (decoded.damaged) {
        return decoded;  // the decoding's damage is said as it is
    }
    // The decoding's own bit-exact sentence is no claim about the board.
    decoded.messages.clear();
    const auto last =
        std::find_if(files_.rbegin(), files_.rend(),
                     [&](const std::unique_ptr<File>& f) { return f->start < decoded.at; });
    if (last == files_.rend()) {
        return decoded;
    }
    File& f = **last;
    // No verdict: nothing is said, of the board's way nor of the signature.
    if (!f.wave.flac || !f.eligible || !f.whole || !hasSignature(f.wave) ||
        f.start + f.takenBytes != decoded.at) {
        return decoded;
    }
    catchUp();
    f.eligible = false;  // judged once
    if (!f.inOrder || f.firstDifference) {
        return verdict(f, decoded.at, false);
    }
    // Every block the board took was as it was queued: audio that is not
    // the signature's, or a low bit the shift up leaves zero set, came so
    // from the decoding.
    if (f.samples->digest() != f.wave.md5 || !f.samples->clean()) {
        decoded.damaged = true;
        decoded.messages.push_back(formatMessage(kMsgFlacSignatureMismatch, f.path, 0));
        return decoded;
    }
    return verdict(f, decoded.at, true);
}

std::vector<StreamMark> DeliveryCheck::takeVerdicts() {
    return std::exchange(verdicts_, {});
}

}  // namespace morvane
