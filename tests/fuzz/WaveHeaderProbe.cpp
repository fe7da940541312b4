#include "tests/fuzz/WaveHeaderProbe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "tests/fuzz/MemoryFile.h"
#include "wave/FileCause.h"
#include "wave/WaveHeaderReader.h"

namespace morvane::test {

namespace {

struct Outcome {
    WaveCheck check;
    WaveInfo info;
    uint64_t reads = 0;
    uint64_t ops = 0;
};

Outcome runReader(const uint8_t* data, size_t size, const WaveInfo& prior, size_t maxPerRead,
                  uint64_t failAt) {
    MemoryFile file(data, size);
    file.maxPerRead = maxPerRead;
    // The reader is handed the file wherever it stands.
    uint32_t cause = 0;
    file.open("", cause);
    file.seek(size / 2);
    file.failAt = failAt == 0 ? 0 : failAt + 1;  // the seek above was operation 1
    Outcome out;
    out.info = prior;
    out.check = WaveHeaderReader::read(file, out.info);
    out.reads = file.reads();
    out.ops = file.ops() - 1;
    return out;
}

bool sameInfo(const WaveInfo& a, const WaveInfo& b) {
    return a.dataOffset == b.dataOffset && a.dataSize == b.dataSize &&
           a.sampleRate == b.sampleRate && a.bitsPerSample == b.bitsPerSample &&
           a.totalSeconds == b.totalSeconds;
}

bool sameNote(const std::optional<ExtensiblePcm>& a, const std::optional<ExtensiblePcm>& b) {
    if (!a || !b) {
        return a.has_value() == b.has_value();
    }
    return a->channels == b->channels && a->bitsPerSample == b->bitsPerSample &&
           a->validBits == b->validBits && a->sampleRate == b->sampleRate;
}

bool sameOutcome(const Outcome& a, const Outcome& b) {
    return a.check.error == b.check.error && a.check.passedRiff == b.check.passedRiff &&
           a.check.messages == b.check.messages && sameInfo(a.info, b.info) &&
           sameNote(a.check.extensiblePcm, b.check.extensiblePcm);
}

// Every walk step reads one chunk header, at most the 16 format bytes and the
// 24 of an extensible chunk's extension, and moves on by at least the header's
// 8 bytes; with an allowance for the RIFF header and for a short read at the
// end, this is the most reads a walk that never comes back to a chunk can make
// over `size` bytes.
uint64_t readLimit(size_t size) {
    return 8 + 4 * (uint64_t(size) / 8 + 2);
}

// Rules for any outcome, a failing file layer included.
std::string generalRules(const Outcome& o, const uint8_t* data, size_t size, bool fileFailed) {
    static const std::set<std::string> known = {kMsgNotAudio,  kMsgNotWave,  kMsgNotPcm,
                                                kMsgNotStereo, kMsgNot24Bit, kMsgRateError};
    for (const std::string& m : o.check.messages) {
        if (known.count(m) == 0) {
            return "a message the reader does not own: " + m;
        }
    }
    if (!o.check.messages.empty() && !o.check.error) {
        return "messages without the error flag";
    }
    if (o.check.extensiblePcm && !o.check.error) {
        return "extensible PCM noted in a file that passed";
    }
    if (o.reads > readLimit(size)) {
        return "the walk read " + std::to_string(o.reads) + " times over " + std::to_string(size) +
               " bytes: it came back to chunks it had read";
    }
    const std::vector<std::string> notAudio = {kMsgNotAudio};
    if (!o.check.passedRiff && o.check.messages != notAudio) {
        return "a file that fails the RIFF test must give exactly \"This is not a AUDIO file!\"";
    }
    if (o.check.passedRiff) {
        const auto& m = o.check.messages;
        if (std::find(m.begin(), m.end(), kMsgNotAudio) != m.end()) {
            return "\"This is not a AUDIO file!\" after the RIFF test passed";
        }
        const auto notWave = std::count(m.begin(), m.end(), kMsgNotWave);
        if (notWave > 1 || (notWave == 1 && m.front() != kMsgNotWave)) {
            return "\"This file is not a WAVE data.\" must come once and first";
        }
        if (o.info.dataOffset < 12) {
            return "the data offset lies inside the RIFF header";
        }
    }
    if (!fileFailed) {
        // RF64 and BW64 are RIFF with 64-bit sizes.
        const auto begins = [&](const char* id) {
            return size >= 4 && std::memcmp(data, id, 4) == 0;
        };
        const bool rf64 = begins("RF64") || begins("BW64");
        if ((begins("RIFF") || rf64) != o.check.passedRiff) {
            return "the RIFF test does not follow the first four bytes";
        }
        if (o.check.passedRiff && rf64 != o.check.rf64) {
            return "RF64 told from RIFF by anything but the first four bytes";
        }
    }
    return "";
}

// Rules that need the file layer to answer every call.
std::string exactRules(const Outcome& o, const WaveInfo& prior, const uint8_t* data, size_t size) {
    if (!o.check.passedRiff) {
        WaveInfo expected = prior;
        expected.dataOffset = 0;
        if (!sameInfo(o.info, expected)) {
            return "a file that fails the RIFF test changed the record beyond the data offset";
        }
        return "";
    }
    const bool wave = size >= 12 && std::memcmp(data + 8, "WAVE", 4) == 0;
    const bool saidNotWave = !o.check.messages.empty() && o.check.messages.front() == kMsgNotWave;
    if (wave == saidNotWave) {
        return "\"This file is not a WAVE data.\" does not follow bytes 8 to 11";
    }
    // The play time: dataSize / (bitsPerSample * sampleRate / 4), truncated,
    // whenever that quotient fits the field.
    const double divisor = double(o.info.bitsPerSample) * (double(o.info.sampleRate) * 0.25);
    if (divisor > 0) {
        const double seconds = double(o.info.dataSize) / divisor;
        if (seconds < 4294967296.0 && o.info.totalSeconds != uint32_t(seconds)) {
            return "the play time is not the data size over the byte rate";
        }
    }
    return "";
}

}  // namespace

std::string probeWaveHeaderReader(const uint8_t* data, size_t size) {
    // A fresh program's record, and one left by an earlier file.
    const WaveInfo fresh{};
    const WaveInfo earlier{1234, 600000, 50000, 20, 7};

    const Outcome whole = runReader(data, size, fresh, SIZE_MAX, 0);
    std::string broken = generalRules(whole, data, size, false);
    if (broken.empty()) {
        broken = exactRules(whole, fresh, data, size);
    }
    if (!broken.empty()) {
        return broken;
    }

    // Short reads from the file layer: the reader must gather its bytes and
    // come to the same result.
    const size_t step = 1 + (size % 7);
    const Outcome wholeEarlier = runReader(data, size, earlier, SIZE_MAX, 0);
    const Outcome trickle = runReader(data, size, earlier, step, 0);
    if (!sameOutcome(wholeEarlier, trickle)) {
        return "reads of " + std::to_string(step) + " bytes at a time change the result";
    }
    broken = exactRules(wholeEarlier, earlier, data, size);
    if (!broken.empty()) {
        return broken;
    }

    // A disk error at one of the reader's operations, chosen by the input.
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) {
        h = (h ^ data[i]) * 1099511628211ull;
    }
    const uint64_t failAt = 1 + h % (whole.ops + 1);
    const Outcome failing = runReader(data, size, earlier, SIZE_MAX, failAt);
    broken = generalRules(failing, data, size, true);
    if (!broken.empty()) {
        return "with operation " + std::to_string(failAt) + " failing: " + broken;
    }
    return "";
}

}  // namespace morvane::test
