#include "doubles/WaveFixture.h"
#include "doubles/LittleEndian.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace morvane::test {

namespace {

void putId(std::vector<uint8_t>& out, const char* id) {
    // Byte by byte: GCC 12 at -O3 sees a range insert here as an overflow,
    // which it is not.
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(id[i]));
    }
}

}  // namespace

uint8_t sampleByte(uint64_t i) {
    uint64_t x = i * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    return uint8_t(x ^ (x >> 17));
}

std::vector<uint8_t> waveBytes(const WaveLayout& layout) {
    std::vector<uint8_t> out;
    putId(out, "RIFF");
    put32(out, 0);  // not read by the player
    putId(out, "WAVE");
    const bool extensible = layout.formatTag == 0xFFFE;
    putId(out, "fmt ");
    put32(out, extensible ? 40 : 16);
    put16(out, layout.formatTag);
    put16(out, layout.channels);
    put32(out, layout.sampleRate);
    put32(out, layout.sampleRate * layout.channels * layout.bitsPerSample / 8);
    put16(out, layout.channels * layout.bitsPerSample / 8);
    put16(out, layout.bitsPerSample);
    if (extensible) {
        put16(out, 22);
        put16(out, layout.validBits != 0 ? layout.validBits : layout.bitsPerSample);
        put32(out, layout.channels == 2 ? 3 : 4);  // front left and right, or front centre
        // The sub-format GUID xxxxxxxx-0000-0010-8000-00aa00389b71.
        put32(out, layout.subFormat);
        put16(out, 0);
        put16(out, 0x10);
        for (uint8_t b : {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}) {
            out.push_back(b);
        }
        // As sox writes it: the frames per channel.
        putId(out, "fact");
        put32(out, 4);
        put32(out,
              uint32_t(layout.dataBytes / std::max(1, layout.channels * layout.bitsPerSample / 8)));
    }
    if (layout.listBytesBefore > 0) {
        putId(out, "LIST");
        put32(out, layout.listBytesBefore);
        out.resize(out.size() + layout.listBytesBefore + (layout.listBytesBefore & 1), 'L');
    }
    putId(out, "data");
    put32(out, uint32_t(layout.declaredDataSize >= 0 ? uint64_t(layout.declaredDataSize)
                                                     : layout.dataBytes));
    const size_t start = out.size();
    out.resize(start + layout.dataBytes);
    for (uint64_t i = 0; i < layout.dataBytes; ++i) {
        out[start + i] = sampleByte(i);
    }
    if (layout.trailingBytes > 0) {
        if (layout.dataBytes & 1) {
            out.push_back(0);
        }
        putId(out, "LIST");
        put32(out, uint32_t(layout.trailingBytes));
        // Not silence, so that bytes past the chunk would show in a stream.
        out.resize(out.size() + layout.trailingBytes, 0xEE);
    }
    return out;
}

TempDir::TempDir() {
    // A fresh name under the temporary folder; create_directory fails for
    // one that exists, so two tests never share a folder.
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "morvane-%012llx",
                      static_cast<unsigned long long>(random() & 0xffffffffffffull));
        std::error_code ec;
        if (std::filesystem::create_directory(base / name, ec)) {
            path_ = (base / name).generic_string();
            return;
        }
    }
    std::abort();
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string p = file(name);
    // UTF-8 names, as the player takes them, on every platform.
    std::ofstream f(std::filesystem::u8path(p), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
}

std::string TempDir::writeWave(const std::string& name, const WaveLayout& layout) const {
    return write(name, waveBytes(layout));
}

}  // namespace morvane::test
