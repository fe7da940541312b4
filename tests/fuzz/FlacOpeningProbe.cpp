#include "tests/fuzz/FlacOpeningProbe.h"

#include <algorithm>
#include <set>
#include <vector>

#include "tests/fuzz/MemoryFile.h"
#include "texts/Texts.h"
#include "wave/AudioFormat.h"
#include "wave/FlacDecoder.h"
#include "wave/FlacHeaderReader.h"
#include "wave/WaveHeaderReader.h"

namespace morvane::test {

namespace {

constexpr const char* kName = "in.flac";
// The most each run decodes: enough for several frames of any file the
// fuzzer makes, little enough that a stream of silence does not take long.
constexpr size_t kMaxBytes = size_t(1) << 20;
constexpr size_t kMaxReads = 4096;
// A read of many frames, as the read-ahead makes them.
constexpr size_t kLargeRead = size_t(4096) * kBytesPerFrame;

struct Run {
    std::vector<uint8_t> bytes;
    bool ended = false;      // read() gave 0
    bool readError = false;  // read() gave -1
    uint32_t cause = 0;
    uint64_t samplePosition = 0;
    FlacOutcome outcome;
    std::string broken;
};

// Decodes up to kMaxBytes in reads of `chunk` bytes (a whole number of
// frames), with operation `failAt` of the file layer failing (0: none).
Run decode(const uint8_t* data, size_t size, uint64_t flacOffset, size_t chunk, uint64_t failAt) {
    Run run;
    MemoryFile file(data, size);
    file.failAt = failAt;
    FlacDecoder decoder(file, flacOffset);
    if (decoder.open() != FlacDecoder::Opened::Ok) {
        run.readError = true;  // only a failing file layer gets here
        run.cause = decoder.lastError();
        return run;
    }
    std::vector<uint8_t> buffer(chunk);
    for (size_t reads = 0; reads < kMaxReads && run.bytes.size() < kMaxBytes; ++reads) {
        const int64_t got = decoder.read(buffer.data(), buffer.size());
        if (got < 0) {
            run.readError = true;
            run.cause = decoder.lastError();
            break;
        }
        if (got == 0) {
            run.ended = true;
            break;
        }
        if (size_t(got) > chunk || got % kBytesPerFrame != 0) {
            run.broken = "a read of " + std::to_string(chunk) + " bytes gave " +
                         std::to_string(got) + ", not whole frames within the request";
            return run;
        }
        run.bytes.insert(run.bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    run.samplePosition = decoder.samplePosition();
    run.outcome = decoder.finish();
    return run;
}

std::string runRules(const Run& run, const FlacInfo& info) {
    if (!run.broken.empty()) {
        return run.broken;
    }
    if (run.bytes.size() % kBytesPerFrame != 0) {
        return "the stream is not a whole number of frames";
    }
    if (run.samplePosition * kBytesPerFrame != run.bytes.size()) {
        return "the samples given do not match the bytes given";
    }
    if (info.totalKnown() && run.bytes.size() > info.streamBytes) {
        return "the stream ran past the total STREAMINFO gives";
    }
    const FlacOutcome& o = run.outcome;
    if (o.verdict == FlacOutcome::Verdict::BitExact &&
        (!run.ended || o.damagedFrames > 0 || o.md5Mismatch || !info.hasSignature())) {
        return "bit-exact without playing to the end undamaged against a signature";
    }
    if (o.verdict == FlacOutcome::Verdict::Unverifiable && info.hasSignature()) {
        return "unverifiable with a signature";
    }
    if ((o.damagedFrames > 0) != (o.damagedSamples > 0)) {
        return "damaged frames and damaged samples disagree";
    }
    if (o.damagedFrames > 0 && o.verdict != FlacOutcome::Verdict::Damaged) {
        return "damaged frames, but not reported damaged";
    }
    return "";
}

bool isPrefix(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

uint64_t hashOf(const uint8_t* data, size_t size) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) {
        h = (h ^ data[i]) * 1099511628211ull;
    }
    return h;
}

}  // namespace

std::string probeFlacOpening(const uint8_t* data, size_t size) {
    MemoryFile file(data, size);
    const DetectedFormat format = detectFormat(file);
    if (format.format != AudioFormat::Flac) {
        return "";  // the WAVE header reader's, whose probe has its own rules
    }
    if (format.flacOffset + 4 > size) {
        return "\"fLaC\" found past the end of the file";
    }
    FlacInfo info;
    const FlacCheck check = FlacHeaderReader::read(file, format.flacOffset, kName, info);
    const std::set<std::string> known = {
        kMsgNotStereo, kMsgRateError, formatMessage(kMsgFlacDamaged, kName, 0),
        formatMessage(kMsgFlacTooManyBits, "", info.bitsPerSample)};
    for (const std::string& m : check.messages) {
        if (known.count(m) == 0) {
            return "a message the reader does not own: " + m;
        }
    }
    if (check.error != !check.messages.empty()) {
        return "the error flag and the messages disagree";
    }
    if (check.error) {
        return "";
    }
    if (info.channels != 2 || info.bitsPerSample > 24 || info.sampleRate > kMaxSampleRateHz ||
        info.sampleRate == 0) {
        return "a file the board cannot play passed";
    }

    // In reads of a frame at a time and of many: the same bytes.
    const Run large = decode(data, size, format.flacOffset, kLargeRead, 0);
    std::string broken = runRules(large, info);
    if (!broken.empty()) {
        return broken;
    }
    if (large.readError) {
        return "a read error from a file layer that never fails";
    }
    const Run small = decode(data, size, format.flacOffset, kBytesPerFrame, 0);
    broken = runRules(small, info);
    if (!broken.empty()) {
        return "in reads of one frame: " + broken;
    }
    if (!isPrefix(small.bytes, large.bytes) && !isPrefix(large.bytes, small.bytes)) {
        return "reads of one frame give other bytes than reads of many";
    }

    // A disk error at an operation chosen by the input.
    const uint64_t failAt = 1 + hashOf(data, size) % 64;
    const Run failing = decode(data, size, format.flacOffset, kLargeRead, failAt);
    broken = runRules(failing, info);
    if (!broken.empty()) {
        return "with operation " + std::to_string(failAt) + " failing: " + broken;
    }
    if (failing.readError && failing.cause != kCauseHardIO && failing.cause != kCauseBadSeek) {
        return "a read error without the file layer's cause";
    }
    // A failed seek loses a frame to silence; a failed read ends the stream.
    if (failing.readError && !isPrefix(failing.bytes, large.bytes)) {
        return "bytes before a read error differ from the file's";
    }
    return "";
}

}  // namespace morvane::test
