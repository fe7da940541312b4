#include "player/ConvertHint.h"

#include "player/Commands.h"
#include "player/ShellWord.h"

namespace morvane {

namespace {

std::string channelWord(uint16_t channels) {
    if (channels == 1) {
        return kMonoText;
    }
    if (channels == 2) {
        return kStereoText;
    }
    return std::to_string(channels) + kChannelsText;
}

// A name that begins with '-' would be taken by sox for an option.
std::string asOperand(const std::string& path) {
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

}  // namespace

// Beside the file, so it lands where the user keeps the original: the name
// with its extension replaced by "-pcm.wav" (tone.wav gives tone-pcm.wav, a
// name without an extension gets "-pcm.wav" added). The copy's name always
// ends in "-pcm.wav" and the original's extension begins with '.', so the
// command never writes over the file it reads. Both separators count, so a
// Windows path is split the same way on any system.
std::string convertedPath(const std::string& path) {
    const size_t nameStart = path.find_last_of("/\\") + 1;  // 0 without a folder
    const size_t dot = path.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    return path.substr(0, hasExtension ? dot : path.size()) + "-pcm.wav";
}

// The bits named are those the samples use (the valid bits), or the container
// when the file leaves that field 0. The command is offered only for 24-bit
// stereo at a rate the reader accepts: for any other file the copy would be
// refused again, and the reader's messages already say why.
std::optional<std::string> convertHint(const WaveCheck& check, const WaveInfo& wave,
                                       const std::string& path) {
    if (!check.error) {
        return std::nullopt;
    }
    // "Wave file must be 24bit!" alone: PCM, stereo, at a rate the board
    // plays, with 16 bits where it takes 24.
    if (!check.extensiblePcm && check.messages.size() == 1 && check.messages[0] == kMsgNot24Bit &&
        wave.bitsPerSample == 16) {
        const std::optional<std::string> in = shellWord(asOperand(path));
        return in ? std::optional<std::string>(kMsgConvertWithFlac + *in) : std::nullopt;
    }
    if (!check.extensiblePcm) {
        return std::nullopt;
    }
    const ExtensiblePcm& pcm = *check.extensiblePcm;
    const uint16_t bits = pcm.validBits != 0 ? pcm.validBits : pcm.bitsPerSample;
    std::string text = formatMessage(kMsgExtensiblePcm, channelWord(pcm.channels), bits);
    if (!pcm.isStereo24() || pcm.sampleRate > kMaxSampleRateHz) {
        return text;
    }
    const std::optional<std::string> in = shellWord(asOperand(path));
    const std::optional<std::string> out = shellWord(asOperand(convertedPath(path)));
    if (in && out) {
        text += kMsgConvertWithSox + *in + kMsgConvertToPcm + *out;
    }
    return text;
}

}  // namespace morvane
