#include "wave/FlacHeaderReader.h"

#include "texts/Texts.h"
#include "wave/FlacDecoder.h"
#include "wave/WaveHeaderReader.h"

namespace morvane {

namespace {

constexpr uint32_t kMaxBits = 24;

void fail(FlacCheck& check, std::string message) {
    check.error = true;
    check.messages.push_back(std::move(message));
}

// The WAVE reader's texts, copied through the pointer: a string built from a
// known constant is written as overlapping stores, and the binary then holds
// split words ("nott") that Debian's spelling check flags.
void fail(FlacCheck& check, const char* message) {
    check.error = true;
    check.messages.emplace_back(message);
}

}  // namespace

FlacCheck FlacHeaderReader::read(AudioFile& file, uint64_t flacOffset, const std::string& name,
                                 FlacInfo& info) {
    FlacCheck check;
    FlacDecoder decoder(file, flacOffset);
    switch (decoder.open()) {
        case FlacDecoder::Opened::ReadError:
            fail(check, formatMessage(kMsgCantReadFile, name, decoder.lastError()));
            return check;
        case FlacDecoder::Opened::Damaged:
            check.damaged = true;
            fail(check, formatMessage(kMsgFlacDamaged, name, 0));
            return check;
        case FlacDecoder::Opened::Ok:
            break;
    }
    info = decoder.info();
    if (info.channels != 2) {
        fail(check, kMsgNotStereo);
    }
    if (info.bitsPerSample > kMaxBits) {
        fail(check, formatMessage(kMsgFlacTooManyBits, "", info.bitsPerSample));
    }
    if (info.sampleRate > kMaxSampleRateHz) {
        fail(check, kMsgRateError);
    }
    return check;
}

}  // namespace morvane
