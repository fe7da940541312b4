#include "wave/FlacDecoder.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "wave/FileCause.h"

namespace morvane {

namespace {

constexpr uint32_t kBoardBits = 24;

// libFLAC fills a gap of lost frames with silent frames of its own, each a
// copy of the last good frame's header with constant zero subframes. It
// does so in the call that reported the damage, before the good frame after
// the gap; that frame, and any other, may hold digital silence as well, so
// a frame looks like one only in such a call (FlacDecoder::Impl::endStep()).
bool isFillerFrame(const FLAC__Frame& frame) {
    for (uint32_t ch = 0; ch < frame.header.channels; ++ch) {
        const FLAC__Subframe& sub = frame.subframes[ch];
        if (sub.type != FLAC__SUBFRAME_TYPE_CONSTANT || sub.data.constant.value != 0 ||
            sub.wasted_bits != 0) {
            return false;
        }
    }
    return true;
}

// The longest gap filled with silence when the total is unknown: a frame
// number past it is taken for a damaged header, not for lost audio.
constexpr uint64_t kMaxUnknownGapSeconds = 60;

void put24(uint8_t* out, int32_t sample, uint32_t shift) {
    const uint32_t v = uint32_t(sample) << shift;
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v >> 16);
}

}  // namespace

// The decoder behind FlacDecoder's face: libFLAC's, with its callbacks, and
// what it has decoded and not given yet.
class FlacDecoder::Impl {
  public:
    Impl(AudioFile& file, uint64_t flacOffset, SignatureCheck signature);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    Opened open();
    const FlacInfo& info() const { return info_; }
    int64_t read(void* buffer, size_t n);
    uint32_t lastError() const { return cause_; }
    bool seekToSample(uint64_t sample);
    uint64_t samplePosition() const;
    FlacOutcome finish();

  private:
    struct Callbacks;

    void onFrame(const FLAC__Frame& frame, const int32_t* const buffer[]);
    void onError(int status);
    uint64_t firstSampleOf(const FLAC__Frame& frame);
    // Silence of `samples` where frames were lost, counted as damaged.
    void addSilence(uint64_t samples, uint64_t frames);
    // Silence that is no damage: the frames of a file the board cannot take.
    void padSilence(uint64_t samples);
    // One libFLAC call that decodes: a step, or a seek to `sample`.
    bool decodeStep();
    bool seekDecoder(uint64_t sample);
    // After a call: the frame taken for libFLAC's silence that was its last.
    void endStep();
    void appendFrame(const FLAC__Frame& frame, const int32_t* const buffer[], uint32_t skip,
                     uint32_t count);
    // Decodes again the frame after libFLAC's silence for lost frames.
    void refetch();
    void endOfStream();
    size_t giveHeld(uint8_t* out, size_t n);
    void dropHeld();

    AudioFile& file_;
    const uint64_t flacOffset_;
    const SignatureCheck signature_;
    FLAC__StreamDecoder* decoder_ = nullptr;
    FlacInfo info_;
    bool haveInfo_ = false;

    // The file as libFLAC reads it.
    uint64_t position_ = 0;  // from flacOffset_
    bool atEnd_ = false;
    uint32_t cause_ = 0;
    bool readFailed_ = false;

    // The audio decoded and not given yet, in this order: silence, one
    // frame's bytes, silence.
    uint64_t silenceBefore_ = 0;  // bytes
    std::vector<uint8_t> held_;
    size_t heldAt_ = 0;
    uint64_t silenceAfter_ = 0;  // bytes

    uint64_t next_ = 0;               // sample number of the next sample to give
    bool positionKnown_ = true;       // false after a failed seek, until a frame says
    bool errorSeen_ = false;          // libFLAC reported damage in this call, before a good frame
    bool fillerSeen_ = false;         // and filled lost frames with silence
    uint64_t lastFillerSamples_ = 0;  // what the last of them added
    bool refetch_ = false;            // the frame after that silence is to be decoded again
    uint64_t refetchSamples_ = 0;
    uint64_t framesFromStart_ = 0;   // good frames decoded in order from the first
    uint32_t firstBlockSize_ = 0;    // the first frame's samples
    bool numbersAreFrames_ = false;  // the frames' numbers count frames, not samples
    uint64_t framesEnd_ = 0;         // the furthest sample any frame reached
    bool ended_ = false;
    bool broken_ = false;  // libFLAC gave up before the end
    bool seeked_ = false;
    bool finished_ = false;
    uint64_t damagedFrames_ = 0;
    uint64_t damagedSamples_ = 0;
};

// libFLAC's callbacks, each handing on to the decoder object.
struct FlacDecoder::Impl::Callbacks {
    static Impl& self(void* data) { return *static_cast<Impl*>(data); }

    static FLAC__StreamDecoderReadStatus read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                              size_t* bytes, void* data) {
        Impl& d = self(data);
        if (*bytes == 0) {
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        const int64_t got = d.file_.read(buffer, *bytes);
        if (got < 0) {
            d.readFailed_ = true;
            d.cause_ = d.file_.lastError();
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        *bytes = size_t(got);
        d.position_ += uint64_t(got);
        if (got == 0) {
            d.atEnd_ = true;
            return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        }
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderSeekStatus seek(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                              void* data) {
        Impl& d = self(data);
        if (offset > UINT64_MAX - d.flacOffset_ || !d.file_.seek(d.flacOffset_ + offset)) {
            return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        }
        d.position_ = offset;
        d.atEnd_ = false;
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }

    static FLAC__StreamDecoderTellStatus tell(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                              void* data) {
        *offset = self(data).position_;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus length(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                  void* data) {
        Impl& d = self(data);
        const int64_t size = d.file_.size();
        if (size < 0) {
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
        }
        *length = uint64_t(size) > d.flacOffset_ ? uint64_t(size) - d.flacOffset_ : 0;
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eof(const FLAC__StreamDecoder*, void* data) { return self(data).atEnd_; }

    static FLAC__StreamDecoderWriteStatus write(const FLAC__StreamDecoder*,
                                                const FLAC__Frame* frame,
                                                const FLAC__int32* const buffer[], void* data) {
        self(data).onFrame(*frame, buffer);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block,
                         void* data) {
        Impl& d = self(data);
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO || d.haveInfo_) {
            return;
        }
        const FLAC__StreamMetadata_StreamInfo& si = block->data.stream_info;
        FlacInfo& info = d.info_;
        info.flacOffset = d.flacOffset_;
        info.sampleRate = si.sample_rate;
        info.channels = si.channels;
        info.bitsPerSample = si.bits_per_sample;
        info.totalSamples = si.total_samples;
        info.minBlockSize = si.min_blocksize;
        info.maxBlockSize = si.max_blocksize;
        std::memcpy(info.md5.data(), si.md5sum, info.md5.size());
        info.streamBytes = info.totalSamples * kBytesPerFrame;
        info.totalSeconds = info.sampleRate ? uint32_t(info.totalSamples / info.sampleRate) : 0;
        d.haveInfo_ = true;
    }

    static void error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status,
                      void* data) {
        self(data).onError(int(status));
    }
};

FlacDecoder::Impl::Impl(AudioFile& file, uint64_t flacOffset, SignatureCheck signature)
    : file_(file), flacOffset_(flacOffset), signature_(signature) {}

FlacDecoder::Impl::~Impl() {
    if (decoder_) {
        FLAC__stream_decoder_delete(decoder_);
    }
}

FlacDecoder::Opened FlacDecoder::Impl::open() {
    if (!decoder_) {
        decoder_ = FLAC__stream_decoder_new();
        if (!decoder_) {
            return Opened::Damaged;
        }
    }
    // Off for a caller that hashes the audio itself, so that it is hashed
    // once: libFLAC's MD5 of every sample is a good part of the decoding.
    FLAC__stream_decoder_set_md5_checking(decoder_, signature_ == SignatureCheck::Decoder);
    if (!file_.seek(flacOffset_)) {
        cause_ = kCauseBadSeek;
        return Opened::ReadError;
    }
    position_ = 0;
    if (FLAC__stream_decoder_init_stream(decoder_, Callbacks::read, Callbacks::seek,
                                         Callbacks::tell, Callbacks::length, Callbacks::eof,
                                         Callbacks::write, Callbacks::metadata, Callbacks::error,
                                         this) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        return Opened::Damaged;
    }
    // STREAMINFO is the first block: one step reads "fLaC", the next that
    // block. The blocks after it are read with the first frame.
    for (int step = 0; step < 2 && !haveInfo_; ++step) {
        if (!FLAC__stream_decoder_process_single(decoder_)) {
            break;
        }
        const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder_);
        if (state != FLAC__STREAM_DECODER_SEARCH_FOR_METADATA &&
            state != FLAC__STREAM_DECODER_READ_METADATA) {
            break;
        }
    }
    if (readFailed_) {
        return Opened::ReadError;
    }
    if (!haveInfo_ || info_.sampleRate == 0 || info_.channels == 0) {
        haveInfo_ = false;
        return Opened::Damaged;
    }
    held_.reserve(size_t(std::max<uint32_t>(info_.maxBlockSize, 4096)) * kBytesPerFrame);
    return Opened::Ok;
}

void FlacDecoder::Impl::onError(int status) {
    (void)status;  // every kind is damage: a lost sync, a bad header, a CRC
    errorSeen_ = true;
}

void FlacDecoder::Impl::padSilence(uint64_t samples) {
    // A frame is decoded only once everything before it was given, so silence
    // comes either before the one frame a decoding step holds (lost frames
    // before it) or after it (lost at the end of the stream).
    (held_.size() > heldAt_ ? silenceAfter_ : silenceBefore_) += samples * kBytesPerFrame;
    next_ += samples;
}

void FlacDecoder::Impl::addSilence(uint64_t samples, uint64_t frames) {
    if (samples == 0) {
        return;  // lost past the total: nothing is missing from the stream
    }
    padSilence(samples);
    damagedSamples_ += samples;
    damagedFrames_ += frames;
}

void FlacDecoder::Impl::appendFrame(const FLAC__Frame& frame, const int32_t* const buffer[],
                                    uint32_t skip, uint32_t count) {
    if (held_.size() == heldAt_) {
        held_.clear();
        heldAt_ = 0;
    }
    const size_t at = held_.size();
    held_.resize(at + size_t(count) * kBytesPerFrame);
    uint8_t* out = held_.data() + at;
    const uint32_t shift = kBoardBits - frame.header.bits_per_sample;
    for (uint32_t i = skip; i < skip + count; ++i) {
        put24(out, buffer[0][i], shift);
        put24(out + 3, buffer[1][i], shift);
        out += kBytesPerFrame;
    }
    next_ += count;
}

uint64_t FlacDecoder::Impl::firstSampleOf(const FLAC__Frame& frame) {
    const FLAC__FrameHeader& header = frame.header;
    if (header.number_type != FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER) {
        return uint64_t(header.number.frame_number) * header.blocksize;
    }
    const uint64_t number = header.number.sample_number;
    // When STREAMINFO's smallest and largest block sizes differ, libFLAC
    // reads the number of a frame of the fixed-size kind as a sample number,
    // though it counts frames: frame 1 then says sample 1. The frames played
    // in order from the first tell it.
    if (!numbersAreFrames_ && !seeked_ && framesFromStart_ > 0 &&
        info_.minBlockSize != info_.maxBlockSize && number == framesFromStart_ &&
        next_ == framesFromStart_ * firstBlockSize_ && number != next_) {
        numbersAreFrames_ = true;
    }
    return numbersAreFrames_ ? number * firstBlockSize_ : number;
}

void FlacDecoder::Impl::onFrame(const FLAC__Frame& frame, const int32_t* const buffer[]) {
    const uint32_t blockSize = frame.header.blocksize;
    const bool known = info_.totalKnown();
    const bool filler = errorSeen_ && isFillerFrame(frame);
    uint64_t first = firstSampleOf(frame);
    if (!positionKnown_) {
        next_ = first;
        positionKnown_ = true;
    }
    framesEnd_ = std::max(framesEnd_, first + blockSize);
    const auto toTotal = [&] {
        return known ? info_.totalSamples - std::min(next_, info_.totalSamples) : UINT64_MAX;
    };
    // Frames lost before this one, beyond what libFLAC filled.
    if (first > next_) {
        uint64_t gap = std::min(first - next_, toTotal());
        if (!known && gap > kMaxUnknownGapSeconds * info_.sampleRate) {
            gap = 0;  // taken for a damaged frame number: the frame follows on
        }
        const uint64_t perFrame = std::max<uint64_t>(blockSize, 1);
        addSilence(gap, (gap + perFrame - 1) / perFrame);
        first = std::min(first, next_);  // past the total: dropped below
    }
    // A frame that overlaps audio already given (or sought past) is given
    // from where that ends; libFLAC's silence the same way.
    const uint64_t skip = std::min<uint64_t>(next_ - first, blockSize);
    const uint64_t count = std::min<uint64_t>(blockSize - skip, toTotal());
    if (filler) {
        addSilence(count, count ? 1 : 0);
        fillerSeen_ = true;
        lastFillerSamples_ = count;
        return;
    }
    errorSeen_ = false;
    if (fillerSeen_) {
        // libFLAC makes its silence in the buffers that hold this frame, so
        // what it gives here is zeros: the frame is decoded again by a seek
        // to it once this decoding step is over.
        fillerSeen_ = false;
        refetch_ = count > 0;
        refetchSamples_ = count;
        return;
    }
    if (framesFromStart_ == 0) {
        firstBlockSize_ = blockSize;
    }
    ++framesFromStart_;
    const bool boardFrame =
        frame.header.channels == 2 && frame.header.bits_per_sample <= kBoardBits;
    if (!boardFrame && !info_.boardCanTake()) {
        padSilence(count);  // a file the board is never given: only its signature counts
    } else if (!boardFrame) {
        // Not the board's kind of frame in a file that is: it plays as
        // silence of its length.
        addSilence(count, count ? 1 : 0);
    } else if (count > 0) {
        appendFrame(frame, buffer, uint32_t(skip), uint32_t(count));
    }
}

void FlacDecoder::Impl::endStep() {
    if (!fillerSeen_) {
        return;
    }
    // The call ended on a frame taken for libFLAC's silence: it was the good
    // frame after the gap, and digital silence. It is taken back and
    // decoded again, as any frame after libFLAC's silence.
    fillerSeen_ = false;
    errorSeen_ = false;
    const uint64_t samples = lastFillerSamples_;
    if (samples == 0) {
        return;
    }
    uint64_t& silence = held_.size() > heldAt_ ? silenceAfter_ : silenceBefore_;
    silence -= samples * kBytesPerFrame;
    next_ -= samples;
    damagedSamples_ -= samples;
    damagedFrames_ -= 1;
    refetch_ = true;
    refetchSamples_ = samples;
}

bool FlacDecoder::Impl::decodeStep() {
    errorSeen_ = false;
    fillerSeen_ = false;
    const bool stepped = FLAC__stream_decoder_process_single(decoder_);
    endStep();
    return stepped;
}

bool FlacDecoder::Impl::seekDecoder(uint64_t sample) {
    errorSeen_ = false;
    fillerSeen_ = false;
    if (FLAC__stream_decoder_seek_absolute(decoder_, sample)) {
        endStep();
        return true;
    }
    fillerSeen_ = false;
    if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_SEEK_ERROR) {
        FLAC__stream_decoder_flush(decoder_);
    }
    return false;
}

void FlacDecoder::Impl::refetch() {
    refetch_ = false;
    const uint64_t at = next_;
    const uint64_t samples = refetchSamples_;
    // The write callback takes the frame again, from `at` on.
    errorSeen_ = false;
    if (FLAC__stream_decoder_seek_absolute(decoder_, at) && next_ == at + samples) {
        return;
    }
    if (readFailed_) {
        return;  // the stream ends here, with the read error
    }
    if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_SEEK_ERROR) {
        FLAC__stream_decoder_flush(decoder_);
    }
    if (next_ == at) {
        addSilence(samples, 1);  // could not be had again: silence of its length
    }
}

void FlacDecoder::Impl::endOfStream() {
    ended_ = true;
    if (!info_.totalKnown() || next_ >= info_.totalSamples) {
        return;
    }
    // The samples the total says are missing: a last frame lost is silence
    // of its length; more than a frame missing, the file was cut short and
    // ends where its frames end.
    const uint64_t missing = info_.totalSamples - next_;
    const uint64_t perFrame = std::max<uint64_t>(info_.maxBlockSize, 1);
    if (missing <= perFrame) {
        addSilence(missing, 1);
    } else {
        damagedSamples_ += missing;
        damagedFrames_ += (missing + perFrame - 1) / perFrame;
    }
}

namespace {

size_t giveSilence(uint64_t& silence, uint8_t* out, size_t n) {
    const size_t zeros = size_t(std::min<uint64_t>(silence, n));
    std::memset(out, 0, zeros);
    silence -= zeros;
    return zeros;
}

}  // namespace

size_t FlacDecoder::Impl::giveHeld(uint8_t* out, size_t n) {
    size_t done = giveSilence(silenceBefore_, out, n);
    const size_t bytes = std::min(held_.size() - heldAt_, n - done);
    std::memcpy(out + done, held_.data() + heldAt_, bytes);
    heldAt_ += bytes;
    done += bytes;
    if (heldAt_ == held_.size()) {
        done += giveSilence(silenceAfter_, out + done, n - done);
    }
    return done;
}

int64_t FlacDecoder::Impl::read(void* buffer, size_t n) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
        done += giveHeld(out + done, n - done);
        if (done == n || ended_ || !haveInfo_ || finished_) {
            break;
        }
        if (readFailed_) {
            ended_ = true;
            return done > 0 ? int64_t(done) : -1;
        }
        const bool stepped = decodeStep();
        if (stepped && refetch_ && !readFailed_) {
            refetch();
        }
        if (readFailed_) {
            continue;  // the bytes held so far first, then -1
        }
        const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder_);
        if (!stepped || state == FLAC__STREAM_DECODER_END_OF_STREAM ||
            state == FLAC__STREAM_DECODER_ABORTED) {
            broken_ = !stepped || state == FLAC__STREAM_DECODER_ABORTED;
            endOfStream();
        }
    }
    if (readFailed_ && done == 0) {
        return -1;
    }
    return int64_t(done);
}

uint64_t FlacDecoder::Impl::samplePosition() const {
    // next_ counts what is held too; a sample partly given counts as not yet.
    const uint64_t held = silenceBefore_ + (held_.size() - heldAt_) + silenceAfter_;
    return next_ - (held + kBytesPerFrame - 1) / kBytesPerFrame;
}

bool FlacDecoder::Impl::seekToSample(uint64_t sample) {
    if (!haveInfo_ || readFailed_) {
        return false;
    }
    if (info_.totalKnown()) {
        sample = std::min(sample, info_.totalSamples);
    }
    seeked_ = true;
    dropHeld();
    ended_ = false;
    refetch_ = false;
    next_ = sample;
    positionKnown_ = true;
    if (info_.totalKnown() && sample == info_.totalSamples) {
        ended_ = true;
        return true;
    }
    // libFLAC cannot land in damaged frames. From a good frame before them
    // the frames up to `sample` are dropped as they come, and the damaged
    // ones after it play as silence: the stream goes on at `sample`.
    const uint64_t step = std::max<uint64_t>(info_.maxBlockSize, 1);
    const uint64_t damagedFrames = damagedFrames_;
    const uint64_t damagedSamples = damagedSamples_;
    for (uint64_t back = 0;; back = std::max(step, back * 2)) {
        const uint64_t from = sample - std::min(back, sample);
        if (seekDecoder(from)) {
            if (refetch_ && !readFailed_) {
                refetch();
            }
            return true;
        }
        // Whatever a failed seek gave is not part of the stream.
        dropHeld();
        next_ = sample;
        refetch_ = false;
        damagedFrames_ = damagedFrames;
        damagedSamples_ = damagedSamples;
        if (from == 0 || readFailed_) {
            break;
        }
    }
    // Where the stream is now, the next frame says.
    dropHeld();
    positionKnown_ = false;
    return false;
}

void FlacDecoder::Impl::dropHeld() {
    silenceBefore_ = 0;
    silenceAfter_ = 0;
    held_.clear();
    heldAt_ = 0;
}

FlacOutcome FlacDecoder::Impl::finish() {
    FlacOutcome outcome;
    outcome.sampleRate = info_.sampleRate;
    if (finished_ || !decoder_) {
        return outcome;
    }
    finished_ = true;
    outcome.playedToEnd = ended_ && !broken_ && !readFailed_;
    // libFLAC compares the signature with the audio it decoded, all of it
    // only when it decoded from the start to the end without a seek.
    const bool md5Matched = FLAC__stream_decoder_finish(decoder_) != 0;
    const bool checked = outcome.playedToEnd && !seeked_ && info_.hasSignature() &&
                         signature_ == SignatureCheck::Decoder;
    outcome.md5Mismatch = checked && !md5Matched;
    outcome.damagedFrames = damagedFrames_;
    outcome.damagedSamples = damagedSamples_;
    // libFLAC's signature covers every frame it decoded, also those past the
    // total, which the board never got.
    if (info_.totalKnown() && framesEnd_ > info_.totalSamples) {
        outcome.samplesPastTotal = framesEnd_ - info_.totalSamples;
    }
    if (damagedFrames_ > 0 || outcome.md5Mismatch || broken_ || outcome.samplesPastTotal > 0) {
        outcome.verdict = FlacOutcome::Verdict::Damaged;
    } else if (!outcome.playedToEnd || seeked_) {
        outcome.verdict = FlacOutcome::Verdict::Unchecked;
    } else if (!info_.hasSignature()) {
        outcome.verdict = FlacOutcome::Verdict::Unverifiable;
    } else if (signature_ == SignatureCheck::Caller) {
        outcome.verdict = FlacOutcome::Verdict::Undamaged;
    } else {
        outcome.verdict = FlacOutcome::Verdict::BitExact;
    }
    return outcome;
}

FlacDecoder::FlacDecoder(AudioFile& file, uint64_t flacOffset, SignatureCheck signature)
    : impl_(std::make_unique<Impl>(file, flacOffset, signature)) {}

FlacDecoder::~FlacDecoder() = default;

FlacDecoder::Opened FlacDecoder::open() {
    return impl_->open();
}

const FlacInfo& FlacDecoder::info() const {
    return impl_->info();
}

int64_t FlacDecoder::read(void* buffer, size_t n) {
    return impl_->read(buffer, n);
}

uint32_t FlacDecoder::lastError() const {
    return impl_->lastError();
}

bool FlacDecoder::seekToSample(uint64_t sample) {
    return impl_->seekToSample(sample);
}

uint64_t FlacDecoder::samplePosition() const {
    return impl_->samplePosition();
}

FlacOutcome FlacDecoder::finish() {
    return impl_->finish();
}

}  // namespace morvane
