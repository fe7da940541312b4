#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/VendorRequests.h"

#include "doubles/WaveFixture.h"

namespace morvane::test {

// The bytes of one bulk transfer: the large block at 192k and 176.4k, the
// small one at every other rate.
inline constexpr uint32_t kSmallBlock = 24576;
inline constexpr uint32_t kLargeBlock = 49152;

// The block a stream of a file at `hz` uses when the file selected its own
// rate button.
inline constexpr uint32_t blockSizeAtRate(uint32_t hz) {
    return hz == 192000 || hz == 176400 ? kLargeBlock : kSmallBlock;
}

// What the board must receive for a data chunk of `chunkBytes` sample bytes:
// whole blocks of the chunk in order, then one block with the rest followed by
// zeros (all zeros when the chunk ends on a block).
inline std::vector<std::vector<uint8_t>> expectedTransfers(uint64_t chunkBytes,
                                                           uint32_t blockSize) {
    std::vector<std::vector<uint8_t>> out;
    for (uint64_t at = 0;; at += blockSize) {
        std::vector<uint8_t> block(blockSize, 0);
        const uint64_t n = chunkBytes - at < blockSize ? chunkBytes - at : blockSize;
        for (uint64_t i = 0; i < n; ++i) {
            block[i] = sampleByte(at + i);
        }
        out.push_back(std::move(block));
        if (n < blockSize) {
            return out;
        }
    }
}

// Transfers laid end to end, as the board heard them.
inline std::vector<uint8_t> joined(const std::vector<std::vector<uint8_t>>& transfers) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& t : transfers) {
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

// The same as one run of bytes, as a board's log of the stream holds them.
inline std::vector<uint8_t> expectedStreamBytes(uint64_t chunkBytes, uint32_t blockSize) {
    return joined(expectedTransfers(chunkBytes, blockSize));
}

// What the board must receive for a run of files streamed as one, whose data
// chunks have `chunkBytes` sample bytes each (each file's bytes are those of
// every test chunk, from sampleByte(0) on): the chunks back to back, each one
// after the first from the next whole frame on, then the last block padded
// with zeros as for one chunk.
inline std::vector<uint8_t> expectedRunBytes(const std::vector<uint64_t>& chunkBytes,
                                             uint32_t blockSize) {
    constexpr size_t kFrame = 6;
    std::vector<uint8_t> out;
    for (size_t f = 0; f < chunkBytes.size(); ++f) {
        out.resize((out.size() + kFrame - 1) / kFrame * kFrame, 0);
        for (uint64_t i = 0; i < chunkBytes[f]; ++i) {
            out.push_back(sampleByte(i));
        }
    }
    out.resize((out.size() / blockSize + 1) * blockSize, 0);
    return out;
}

// Where two byte runs first differ, or "" when they are the same: a failure
// of a comparison of megabytes says where, not only that.
inline std::string firstDifference(const std::vector<uint8_t>& got,
                                   const std::vector<uint8_t>& want) {
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) {
        ++i;
    }
    if (i == got.size() && i == want.size()) {
        return "";
    }
    return "first difference at byte " + std::to_string(i) + " (" + std::to_string(got.size()) +
           " bytes, " + std::to_string(want.size()) + " wanted)";
}

// Why the transfers `got` are not what a stream may send of such a chunk, or
// "" when they are: whole blocks that, laid end to end, hold the chunk's first
// bytes and then zeros, the zeros all in the final transfer. A stream cut
// short by Stop or a fault, or by a file that ends early, sends such a run.
inline std::string chunkPrefixFault(const std::vector<std::vector<uint8_t>>& got,
                                    uint64_t chunkBytes, uint32_t blockSize) {
    uint64_t at = 0;  // bytes of the chunk matched so far
    for (size_t t = 0; t < got.size(); ++t) {
        if (got[t].size() != blockSize) {
            return "transfer " + std::to_string(t) + " holds " + std::to_string(got[t].size()) +
                   " bytes";
        }
        for (size_t b = 0; b < blockSize; ++b) {
            const uint64_t pos = uint64_t(t) * blockSize + b;
            if (at == pos && pos < chunkBytes && got[t][b] == sampleByte(pos)) {
                ++at;
            } else if (got[t][b] != 0) {
                return "transfer " + std::to_string(t) + " byte " + std::to_string(b) +
                       " is neither the chunk's nor padding";
            }
        }
        if (at < uint64_t(t + 1) * blockSize && t + 1 < got.size()) {
            return "padding in transfer " + std::to_string(t) + ", before the last";
        }
    }
    return "";
}

// Control requests and runs of bulk transfers in the order a board's log has
// them, by name: "rate", "coef", "start", "bulk", "stop". Works on the log of
// either simulated board.
template <typename Events>
std::vector<std::string> requestOrder(const Events& events) {
    using Event = typename Events::value_type;
    std::vector<std::string> out;
    for (const Event& e : events) {
        if (e.kind == Event::Bulk) {
            if (out.empty() || out.back() != "bulk") {
                out.push_back("bulk");
            }
        } else if (e.kind == Event::Control) {
            switch (e.setup.bRequest) {
                case VR_CONFIG:
                    out.push_back(e.setup.wValue == kConfigCoefficients ? "coef" : "rate");
                    break;
                case VR_START:
                    out.push_back("start");
                    break;
                case VR_STOP:
                    out.push_back("stop");
                    break;
                default:
                    out.push_back("other");
            }
        }
    }
    return out;
}

// The data stage of each control request, in order, from either simulated
// board's list of control requests.
template <typename Events>
std::vector<std::vector<uint8_t>> dataStages(const Events& requests) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& e : requests) {
        out.push_back(e.data);
    }
    return out;
}

}  // namespace morvane::test
