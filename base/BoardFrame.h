#pragma once

#include <cstdint>

namespace morvane {

// The board plays 24-bit stereo: six bytes a frame, left then right, each
// sample little-endian. The WAVE data it streams is in this form already and
// the FLAC decoder writes it; the stream counts, aligns and times its bytes
// by it.
inline constexpr uint32_t kBytesPerFrame = 6;

}  // namespace morvane
