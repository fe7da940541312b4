#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace morvane::test {

// Runs the WAVE header reader over `size` arbitrary bytes taken as a file, in
// several ways (whole reads, reads of a few bytes at a time, a read or seek
// that fails part-way), and checks what must hold for any input: the reader
// ends, its messages are its own in their order, a file without "RIFF" leaves
// the record alone but for the offset, and how the file layer splits its reads
// changes nothing. Returns "" when all holds, else the rule that broke.
std::string probeWaveHeaderReader(const uint8_t* data, size_t size);

}  // namespace morvane::test
