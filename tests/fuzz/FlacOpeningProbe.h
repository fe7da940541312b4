#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace morvane::test {

// Runs the FLAC opening path over `size` arbitrary bytes taken as a file:
// the format's detection, the STREAMINFO checks, then a bounded amount of
// decoding, in reads of two sizes and with a disk error part-way. Checks what
// must hold for any input: the messages are the reader's own, a file that
// passes decodes to whole 6-byte frames and never past its stated total, the
// size of the reads changes no byte, a disk error ends the stream with its
// cause after bytes that were right, and only a file played to its end
// without damage is bit-exact. Returns "" when all holds, else the rule that
// broke.
std::string probeFlacOpening(const uint8_t* data, size_t size);

}  // namespace morvane::test
