#include "stream/FlacReader.h"

#include "texts/Texts.h"
#include "wave/FileCause.h"
#include "wave/FlacDamageReport.h"
#include "wave/FlacDecoder.h"

namespace morvane {

namespace {

// The sentence of a FLAC file decoded to its end: bit-exact, or damaged with
// its frames and seconds. An unverifiable file says nothing. An undamaged
// one whose signature is its caller's to compare has a verdict with no
// sentence: the caller's comparison says it.
std::optional<FileVerdict> verdictOf(const std::string& path, const FlacOutcome& outcome) {
    switch (outcome.verdict) {
        case FlacOutcome::Verdict::BitExact:
            return FileVerdict{false, formatMessage(kMsgFlacBitExact, path, 0)};
        case FlacOutcome::Verdict::Damaged:
            return FileVerdict{true, flacDamageReport(path, outcome)};
        case FlacOutcome::Verdict::Undamaged:
            return FileVerdict{false, {}};
        case FlacOutcome::Verdict::Unverifiable:
        case FlacOutcome::Verdict::Unchecked:
            break;
    }
    return std::nullopt;
}

}  // namespace

FlacReader::FlacReader(AudioFile& file, std::string path, uint64_t flacOffset, uint64_t streamBytes,
                       SignatureCheck signature)
    : file_(file),
      path_(std::move(path)),
      offset_(flacOffset),
      streamBytes_(streamBytes),
      signature_(signature),
      decoder_(std::make_unique<FlacDecoder>(file, flacOffset, signature)) {}

FlacReader::~FlacReader() = default;

bool FlacReader::openOnce() {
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

void FlacReader::decodeAfresh() {
    decoder_ = std::make_unique<FlacDecoder>(file_, offset_, signature_);
    opened_ = false;
    finished_ = false;
    ended_ = false;
    cause_ = 0;
    verdict_.reset();
}

bool FlacReader::seekToFrame(uint64_t frame) {
    if (frame == 0 || (finished_ && cause_ == 0)) {
        // libFLAC seeks no more in a finished stream.
        decodeAfresh();
        if (frame == 0) {
            return true;
        }
    }
    if (!openOnce()) {
        return false;
    }
    (void)decoder_->seekToSample(frame);
    ended_ = false;
    verdict_.reset();
    return true;
}

void FlacReader::end() {
    ended_ = true;
    verdict_ = verdictOf(path_, decoder_->finish());
    finished_ = true;
}

int64_t FlacReader::read(void* buffer, size_t n) {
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
        end();
    }
    return got;
}

}  // namespace morvane
