#include "wave/WaveHeaderReader.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace morvane {

namespace {

constexpr uint64_t kMaxOffset = 0xFFFFFFFFu;  // dataOffset is a 32-bit file offset

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagExtensible = 0xFFFE;
// The extensible form's fields after the first 16 bytes: extension size
// (u16, at least 22), valid bits per sample (u16), channel mask (u32) and the
// sub-format GUID (16 bytes).
constexpr size_t kExtensionBytes = 24;
constexpr uint16_t kMinExtensionSize = 22;
// 00000001-0000-0010-8000-00aa00389b71 as it lies in the file.
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint64_t le64(const uint8_t* p) {
    return uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32);
}

// A chunk size of RF64 that says "see the ds64 chunk".
constexpr uint32_t kSizeInDs64 = 0xFFFFFFFFu;
// The ds64 chunk's fields read: the RIFF size, the data size and the
// sample count, 64 bits each (a table of other chunks' sizes may follow).
constexpr size_t kDs64Bytes = 24;

bool sameId(const uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

// The file as the reader walks it. A read error counts as the end of the
// data, and so does every read after a seek the file layer refused: the
// position is then unknown, and bytes from the wrong place must not be taken
// for a chunk.
class Cursor {
  public:
    explicit Cursor(AudioFile& file) : file_(file) {}

    // Reads until `n` bytes came or the data ended; returns the count read.
    size_t read(uint8_t* out, size_t n) {
        size_t got = 0;
        while (!lost_ && got < n) {
            const int64_t r = file_.read(out + got, n - got);
            if (r <= 0) {
                break;
            }
            got += size_t(r);
        }
        return got;
    }

    void seek(uint64_t offset) {
        if (!lost_ && !file_.seek(offset)) {
            lost_ = true;
        }
    }

  private:
    AudioFile& file_;
    bool lost_ = false;
};

// Adds `amount` to the 32-bit running offset. A sum past 2^32 - 1 would wrap
// the offset back towards the start of the file, and the walk could then meet
// the same chunks again and again; such a chunk ends the walk instead, as if
// no "data" chunk followed (no message: the header checks already made stand).
// On false `offset` keeps its value.
bool advance(uint32_t& offset, uint64_t amount) {
    const uint64_t next = uint64_t(offset) + amount;
    if (next > kMaxOffset) {
        return false;
    }
    offset = uint32_t(next);
    return true;
}

// Whole seconds of play: dataSize / (bitsPerSample * (sampleRate * 0.25)), in
// double precision, truncated. When no "fmt " chunk has been seen yet, the
// rate or the sample width is 0 and the quotient is infinite or not a number;
// a quotient of 2^32 seconds or more does not fit the field either. Converting
// such a value to an integer is undefined, so those give 0.
uint32_t playSeconds(const WaveInfo& info) {
    const double divisor = double(info.bitsPerSample) * (double(info.sampleRate) * 0.25);
    if (!(divisor > 0.0)) {
        return 0;
    }
    const double seconds = double(info.dataSize) / divisor;
    if (!std::isfinite(seconds) || seconds >= 4294967296.0) {
        return 0;
    }
    return uint32_t(seconds);
}

// Marks the check failed, with `message` to show when there is one.
void fail(WaveCheck& check, const char* message) {
    check.error = true;
    if (message) {
        check.messages.emplace_back(message);
    }
}

// What the extensible form's extension says, read after the first 16 bytes
// of a "fmt " chunk of `chunkSize` bytes: nothing unless it holds PCM. The
// extension lies inside the chunk only when the chunk is big enough to hold it.
std::optional<ExtensiblePcm> readExtension(Cursor& in, const uint8_t (&format)[16],
                                           uint32_t chunkSize) {
    if (le16(format) != kTagExtensible || chunkSize < sizeof format + kExtensionBytes) {
        return std::nullopt;
    }
    uint8_t ext[kExtensionBytes];
    if (in.read(ext, sizeof ext) != sizeof ext || le16(ext) < kMinExtensionSize ||
        std::memcmp(ext + 8, kPcmSubFormat, sizeof kPcmSubFormat) != 0) {
        return std::nullopt;
    }
    return ExtensiblePcm{le16(format + 2), le16(format + 14), le16(ext + 2), le32(format + 4)};
}

// The 64-bit data size of RF64's ds64 chunk of `chunkSize` bytes, the walk
// at its first byte; nothing when the chunk is too short to hold it.
std::optional<uint64_t> readDs64(Cursor& in, uint32_t chunkSize) {
    uint8_t ds64[kDs64Bytes];
    if (chunkSize < sizeof ds64 || in.read(ds64, sizeof ds64) != sizeof ds64) {
        return std::nullopt;
    }
    return le64(ds64 + 8);
}

// A "fmt " chunk of `chunkSize` bytes, the walk at its first byte: its checks
// and figures, then the walk put at the next chunk. False when the walk ends
// here.
bool readFormatChunk(Cursor& in, uint32_t chunkSize, WaveInfo& info, WaveCheck& check) {
    check.sawFormat = true;
    // Bytes a short chunk at the end of the file does not supply read as
    // zero, so they fail the checks below like any wrong value.
    uint8_t format[16] = {};
    const size_t formatBytes = in.read(format, sizeof format);
    if (formatBytes == 0) {
        fail(check, nullptr);
    }
    const bool inRange = advance(info.dataOffset, chunkSize);

    // The seek at the end puts the walk back in place after the extension.
    check.extensiblePcm =
        formatBytes == sizeof format ? readExtension(in, format, chunkSize) : std::nullopt;

    if (le16(format) != kTagPcm) {
        fail(check, kMsgNotPcm);
    }
    if (le16(format + 2) != 2) {
        fail(check, kMsgNotStereo);
    }
    info.bitsPerSample = le16(format + 14);
    if (info.bitsPerSample != 24) {
        fail(check, kMsgNot24Bit);
    }
    info.sampleRate = le32(format + 4);
    if (info.sampleRate > kMaxSampleRateHz) {
        fail(check, kMsgRateError);
    }

    if (!inRange || !advance(info.dataOffset, chunkSize & 1u)) {
        return false;
    }
    in.seek(info.dataOffset);
    return true;
}

}  // namespace

WaveCheck WaveHeaderReader::read(AudioFile& file, WaveInfo& info) {
    WaveCheck check;
    Cursor in(file);

    info.dataOffset = 0;
    uint8_t riff[12] = {};
    in.seek(0);
    // RF64 (and its ADM form BW64) is RIFF with 64-bit sizes, for data
    // over 4 GiB: the same chunks, the big sizes in a "ds64" chunk.
    if (in.read(riff, 4) < 4 ||
        !(sameId(riff, "RIFF") || sameId(riff, "RF64") || sameId(riff, "BW64"))) {
        fail(check, kMsgNotAudio);
        return check;
    }
    check.passedRiff = true;
    check.rf64 = !sameId(riff, "RIFF");
    std::optional<uint64_t> ds64DataSize;

    in.seek(0);
    const size_t headerBytes = in.read(riff, sizeof riff);
    info.dataOffset = 12;
    if (headerBytes < sizeof riff || !sameId(riff + 8, "WAVE")) {
        fail(check, kMsgNotWave);
    }

    uint8_t chunk[8];
    while (in.read(chunk, sizeof chunk) == sizeof chunk) {
        if (!advance(info.dataOffset, 8)) {
            break;
        }
        const uint32_t chunkSize = le32(chunk + 4);
        if (sameId(chunk, "fmt ")) {
            if (!readFormatChunk(in, chunkSize, info, check)) {
                break;
            }
        } else if (sameId(chunk, "data")) {
            check.sawData = true;
            info.dataSize =
                check.rf64 && chunkSize == kSizeInDs64 && ds64DataSize ? *ds64DataSize : chunkSize;
            break;
        } else {
            if (check.rf64 && sameId(chunk, "ds64")) {
                ds64DataSize = readDs64(in, chunkSize);
            }
            if (!advance(info.dataOffset, uint64_t(chunkSize) + (chunkSize & 1u))) {
                break;
            }
            in.seek(info.dataOffset);
        }
    }

    info.totalSeconds = playSeconds(info);
    return check;
}

}  // namespace morvane
