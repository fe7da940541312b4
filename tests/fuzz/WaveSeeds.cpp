#include "tests/fuzz/WaveSeeds.h"

#include <algorithm>

#include "fixtures/LittleEndian.h"
#include "fixtures/WaveFixture.h"

namespace morvane::test {

namespace {

using Bytes = std::vector<uint8_t>;

// The "fmt " chunk of a WaveFixture file starts at 12; its contents at 20.
Bytes withFmtSize(Bytes b, uint32_t size) {
    put32At(b, 16, size);
    b.insert(b.begin() + 36, size - 16 + (size & 1), 0xA5);
    return b;
}

}  // namespace

std::vector<std::pair<std::string, Bytes>> waveSeeds() {
    std::vector<std::pair<std::string, Bytes>> out;
    auto add = [&out](const std::string& name, WaveLayout layout) {
        if (layout.dataBytes == 0) {
            layout.dataBytes = 24;
        }
        if (layout.declaredDataSize < 0) {
            layout.declaredDataSize = int64_t{6} * 48000;  // a second's worth, more than is there
        }
        out.emplace_back(name, waveBytes(layout));
    };

    for (uint32_t hz : {44100u, 48000u, 88200u, 96000u, 176400u, 192000u, 32000u, 192001u}) {
        WaveLayout s;
        s.sampleRate = hz;
        add("rate-" + std::to_string(hz), s);
    }
    WaveLayout mono;
    mono.channels = 1;
    add("mono", mono);
    WaveLayout sixteen;
    sixteen.bitsPerSample = 16;
    add("16bit", sixteen);
    WaveLayout extensible;
    extensible.formatTag = 0xFFFE;
    add("extensible", extensible);
    WaveLayout extensibleFloat;
    extensibleFloat.formatTag = 0xFFFE;
    extensibleFloat.subFormat = 3;
    extensibleFloat.bitsPerSample = 32;
    add("extensible-float", extensibleFloat);
    WaveLayout list;
    list.listBytesBefore = 26;
    add("list-before-data", list);
    WaveLayout oddList;
    oddList.listBytesBefore = 25;
    add("odd-list-before-data", oddList);
    WaveLayout trailing;
    trailing.dataBytes = 7;
    trailing.declaredDataSize = 7;
    trailing.trailingBytes = 12;
    add("odd-data-then-list", trailing);
    WaveLayout rf64;
    rf64.rf64 = true;
    add("rf64", rf64);
    rf64.declaredDataSize = int64_t(5) << 30;  // the ds64 chunk's size past 4 GiB
    add("rf64-over-4-gib", rf64);
    WaveLayout exact;
    exact.dataBytes = 36;
    exact.declaredDataSize = 36;
    add("data-fits", exact);

    const Bytes plain = waveBytes([] {
        WaveLayout s;
        s.dataBytes = 24;
        return s;
    }());
    out.emplace_back("fmt-18", withFmtSize(plain, 18));
    out.emplace_back("fmt-40", withFmtSize(plain, 40));
    out.emplace_back("fmt-17", withFmtSize(plain, 17));
    Bytes wrap = plain;
    put32At(wrap, 16, 0xFFFFFFF0);  // a size that carries the offset past 2^32
    out.emplace_back("fmt-size-wraps", wrap);
    Bytes notWave = plain;
    notWave[8] = 'A';
    out.emplace_back("riff-avi", notWave);
    // The smallest byte rate with the largest chunk: a play time far past 32
    // bits. Then files whose "data" chunk comes first, or that hold two "fmt ".
    Bytes tiny = plain;
    put32At(tiny, 24, 1);  // 1 Hz
    tiny[34] = 1;          // 1 bit
    put32At(tiny, 40, 0xFFFFFFFF);
    out.emplace_back("play-time-beyond-32-bits", tiny);
    Bytes dataFirst(plain.begin(), plain.begin() + 12);
    dataFirst.insert(dataFirst.end(), plain.begin() + 36, plain.end());
    dataFirst.insert(dataFirst.end(), plain.begin() + 12, plain.begin() + 36);
    out.emplace_back("data-before-fmt", dataFirst);
    Bytes twoFmt(plain.begin(), plain.begin() + 36);
    twoFmt.insert(twoFmt.end(), plain.begin() + 12, plain.end());
    out.emplace_back("two-fmt", twoFmt);
    // RF64 whose ds64 chunk is cut short of its data size, and BW64.
    Bytes shortDs64 = waveBytes([] {
        WaveLayout s;
        s.rf64 = true;
        s.dataBytes = 24;
        return s;
    }());
    Bytes bw64 = shortDs64;
    std::copy_n("BW64", 4, bw64.begin());
    out.emplace_back("bw64", bw64);
    put32At(shortDs64, 16, 12);
    out.emplace_back("rf64-short-ds64", shortDs64);
    out.emplace_back("dff", Bytes{'F', 'R', 'M', '8', 0, 0, 0, 0, 0, 0, 0, 40, 'D', 'S', 'D', ' '});

    // Cut short: inside "RIFF", inside the form type, after it, inside the
    // "fmt " header and contents, and inside the "data" header.
    for (size_t cut : {0, 3, 4, 11, 12, 16, 20, 30, 36, 40}) {
        out.emplace_back("cut-" + std::to_string(cut),
                         Bytes(plain.begin(), plain.begin() + std::ptrdiff_t(cut)));
    }
    return out;
}

}  // namespace morvane::test
