/*
 * Writes sample WAVE files: a header declaring the full data size, then either the test pattern or
 * a sparse extension of the same length. One success flag runs through the steps, and an opened
 * file that fails any of them is removed.
 */
#include "bench/BenchFiles.h"

#include <cstdio>
#include <vector>

#include "bench/Platform.h"
#include "fixtures/WaveFixture.h"

namespace morvane::bench {

std::string writeWaveFile(const std::string& path, uint32_t sampleRate, uint64_t dataBytes,
                          bool sparse) {
    test::WaveLayout layout;
    layout.sampleRate = sampleRate;
    layout.dataBytes = 0;  // the header only; the data is added below
    layout.declaredDataSize = int64_t(dataBytes);
    const std::vector<uint8_t> header = test::waveBytes(layout);

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return {};
    }
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    if (!sparse) {
        // One MiB of the test pattern, written over and over.
        std::vector<uint8_t> chunk(1u << 20);
        for (size_t i = 0; i < chunk.size(); ++i) {
            chunk[i] = test::sampleByte(i);
        }
        for (uint64_t left = dataBytes; ok && left > 0;) {
            // The last piece may be short: 2,500,000 bytes go out as two pieces of 1,048,576 and
            // one of 402,848.
            const size_t n = size_t(left < chunk.size() ? left : chunk.size());
            ok = std::fwrite(chunk.data(), 1, n, f) == n;
            left -= n;
        }
    }
    // Closing comes first in the condition, so it happens even after a failed write.
    ok = std::fclose(f) == 0 && ok;
    if (ok && sparse) {
        ok = extendSparse(path, header.size() + dataBytes);
    }
    if (!ok) {
        std::remove(path.c_str());
        return {};
    }
    return path;
}

}  // namespace morvane::bench
