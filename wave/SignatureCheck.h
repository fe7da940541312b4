#pragma once

namespace morvane {

// Who holds a FLAC file's decoded audio against its MD5 signature. libFLAC
// can, as it decodes; a caller that hashes the audio on its own way (the
// board's delivery check, which hashes what the board took) has it left to
// it, so that the audio is hashed once and not twice.
enum class SignatureCheck {
    Decoder,  // libFLAC compares, and the outcome says how it went
    Caller,   // libFLAC does not; the outcome tells only damage
};

}  // namespace morvane
