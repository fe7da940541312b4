// The delivery check on its own: the hashes it is made of, and what it says
// of bytes handed to it as the streaming worker hands them over, in pieces,
// in part and across files.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "fixtures/FlacFixture.h"
#include "fixtures/WaveFixture.h"
#include "stream/BlockSum.h"
#include "stream/DeliveryCheck.h"
#include "stream/HashThread.h"
#include "stream/Md5.h"
#include "stream/SignatureSamples.h"
#include "texts/Texts.h"

namespace morvane::test {
namespace {

std::string hex(const Md5Digest& d) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : d) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(Md5, GivesTheDigestsOfRfc1321) {
    const std::string abc = "abc";
    EXPECT_EQ(hex(Md5::of(reinterpret_cast<const uint8_t*>(abc.data()), abc.size())),
              "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(hex(Md5::of(nullptr, 0)), "d41d8cd98f00b204e9800998ecf8427e");
    // Piece by piece as at once, and afresh after a digest.
    Md5 md5;
    md5.update(reinterpret_cast<const uint8_t*>("a"), 1);
    md5.update(reinterpret_cast<const uint8_t*>("bc"), 2);
    EXPECT_EQ(hex(md5.digest()), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(hex(md5.digest()), "d41d8cd98f00b204e9800998ecf8427e");
}

// The board's bytes of a FLAC file, in pieces that end inside samples,
// shifted back to the file's depth, give the signature libFLAC wrote.
TEST(SignatureSamples, TheBoardsBytesShiftedBackGiveTheFilesSignature) {
    for (uint32_t bits : {16u, 20u, 24u}) {
        SCOPED_TRACE(bits);
        FlacLayout layout;
        layout.bitsPerSample = bits;
        layout.frames = 5000;
        const FlacFile flac = encodeFlac(layout);
        ASSERT_FALSE(flac.bytes.empty());
        Md5Digest signature{};
        std::copy_n(flac.bytes.begin() + std::ptrdiff_t(kStreamInfoMd5At), 16, signature.begin());
        const std::vector<uint8_t> board = boardBytes(flac.samples, bits);

        SignatureSamples samples(bits);
        for (size_t at = 0, piece = 1; at < board.size(); at += piece, piece = piece % 1000 + 7) {
            samples.update(board.data() + at, std::min(piece, board.size() - at));
        }
        EXPECT_EQ(hex(samples.digest()), hex(signature));
        EXPECT_TRUE(samples.clean());

        // A set low bit is lost in the shift back, and is caught all the same.
        if (bits < 24) {
            std::vector<uint8_t> changed = board;
            changed[300] ^= 0x01;  // the low byte of a sample
            SignatureSamples low(bits);
            low.update(changed.data(), changed.size());
            EXPECT_EQ(hex(low.digest()), hex(signature));
            EXPECT_FALSE(low.clean());
        }
    }
}

constexpr size_t kBlock = 24576;
constexpr uint32_t kHz = 48000;

WaveInfo waveOf(uint64_t dataBytes) {
    WaveInfo wave;
    wave.dataSize = dataBytes;
    wave.sampleRate = kHz;
    wave.bitsPerSample = 24;
    return wave;
}

std::vector<uint8_t> chunk(uint64_t n, uint8_t mask = 0) {
    std::vector<uint8_t> out(n);
    for (uint64_t i = 0; i < n; ++i) {
        out[i] = sampleByte(i) ^ mask;
    }
    return out;
}

// Takes in what it is given, and can hold the hash thread at its next piece.
class RecordingSink final : public ByteSink {
  public:
    void update(const uint8_t* bytes, size_t n) override {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
        got.insert(got.end(), bytes, bytes + n);
    }
    void hold(bool held) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = !held;
        }
        opened_.notify_all();
    }
    std::vector<uint8_t> got;

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = true;
};

// Pieces of every size, round the ring many times, reach the sink in order;
// with the thread held, what finds no room is refused, not waited for.
TEST(HashThread, HandsEveryPieceOverInOrderAndRefusesWhatHasNoRoom) {
    HashThread thread;
    ASSERT_TRUE(thread.start(1000));
    RecordingSink sink;
    const std::vector<uint8_t> bytes = chunk(20000);
    for (size_t at = 0, n = 1; at < bytes.size(); at += n, n = n % 997 + 13) {
        n = std::min({n, bytes.size() - at, size_t(900)});
        while (!thread.hand(sink, bytes.data() + at, n)) {
            thread.catchUp();
        }
    }
    thread.catchUp();
    EXPECT_TRUE(sink.got == bytes);

    sink.hold(true);
    EXPECT_TRUE(thread.hand(sink, bytes.data(), 600));
    EXPECT_FALSE(thread.hand(sink, bytes.data(), 600)) << "more than the room left";
    sink.hold(false);
    thread.catchUp();
    EXPECT_EQ(sink.got.size(), bytes.size() + 600);
}

// Reads `stream` in blocks and hands each block to the board: whole, or,
// for the block `partAt`, first in part (the board took `part` bytes before
// an abort) and then the rest as a block of its own, as after a pause.
void stream(DeliveryCheck& check, const std::vector<uint8_t>& bytes, size_t changedAt = SIZE_MAX,
            size_t partAt = SIZE_MAX, uint32_t part = 0) {
    for (size_t at = 0; at < bytes.size(); at += kBlock) {
        const uint32_t n = uint32_t(std::min<size_t>(kBlock, bytes.size() - at));
        check.read(bytes.data() + at, n);
        std::vector<uint8_t> block(bytes.begin() + std::ptrdiff_t(at),
                                   bytes.begin() + std::ptrdiff_t(at + n));
        const uint64_t queued = blockSum(block.data(), n);
        if (changedAt >= at && changedAt < at + n) {
            block[changedAt - at] ^= 0x04;
        }
        if (at == partAt) {
            check.taken(at, block.data(), part, nullptr);
            const uint64_t rest = blockSum(block.data() + part, n - part);
            check.taken(at + part, block.data() + part, n - part, &rest);
        } else {
            check.taken(at, block.data(), n, &queued);
        }
    }
}

TEST(DeliveryCheck, AWaveFileTakenWholeReachedTheBoard) {
    const std::vector<uint8_t> data = chunk(10ull * kBlock + 600);
    const struct {
        const char* name;
        size_t partAt;
        uint32_t part;
        bool onThread;
    } cases[] = {
        {"in blocks", SIZE_MAX, 0, false},
        {"a block in two parts", 3 * kBlock, 4096, false},
        {"hashed on a thread", 3 * kBlock, 4096, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeliveryCheck check;
        HashThread thread;
        if (c.onThread) {
            ASSERT_TRUE(thread.start(4 * kBlock));
            check.hashOn(thread);
        }
        check.fileStarts(0, "a.wav", waveOf(data.size()), 0);
        stream(check, data, SIZE_MAX, c.partAt, c.part);
        const std::vector<StreamMark> said = check.takeVerdicts();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_FALSE(said[0].damaged);
        EXPECT_EQ(said[0].messages,
                  std::vector<std::string>{formatMessage(kMsgReachedBoardWave, "a.wav", 0)});
    }
}

// A byte changed between the queueing and the board: the time is where its
// block begins; changed in a block the board took in parts, where the first
// part begins.
TEST(DeliveryCheck, AChangedByteIsToldFromItsBlock) {
    const std::vector<uint8_t> data = chunk(30ull * kBlock);
    const struct {
        const char* name;
        size_t changedAt;
        size_t partAt;
        uint64_t tenths;
    } cases[] = {
        {"a whole block", 12ull * kBlock + 77, SIZE_MAX, 10},  // 294912 bytes: 1.02 s
        {"the first part of a block", 20ull * kBlock + 5, 20ull * kBlock, 17},  // 1.71 s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeliveryCheck check;
        check.fileStarts(0, "a.wav", waveOf(data.size()), 0);
        stream(check, data, c.changedAt, c.partAt, 1024);
        const std::vector<StreamMark> said = check.takeVerdicts();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_TRUE(said[0].damaged);
        EXPECT_EQ(said[0].messages, std::vector<std::string>{notReachedText("a.wav", c.tenths)});
    }
}

// Two files back to back, the second starting inside a block: each is held
// against its own bytes, and a change in the second is timed in the second.
TEST(DeliveryCheck, EachFileOfARunIsJudgedOnItsOwn) {
    const std::vector<uint8_t> a = chunk(3ull * kBlock + 600);
    const std::vector<uint8_t> b = chunk(4ull * kBlock, 0x5A);
    std::vector<uint8_t> run = a;
    run.insert(run.end(), b.begin(), b.end());
    DeliveryCheck check;
    check.fileStarts(0, "a.wav", waveOf(a.size()), 0);
    // The second file's start is known once the read reaches it.
    const size_t firstBlocks = 3 * kBlock;
    check.read(run.data(), firstBlocks);
    check.read(run.data() + firstBlocks, 600);
    check.fileStarts(a.size(), "b.wav", waveOf(b.size()), 0);
    check.read(run.data() + a.size(), run.size() - a.size());
    for (size_t at = 0; at < run.size(); at += kBlock) {
        const uint32_t n = uint32_t(std::min<size_t>(kBlock, run.size() - at));
        std::vector<uint8_t> block(run.begin() + std::ptrdiff_t(at),
                                   run.begin() + std::ptrdiff_t(at + n));
        const uint64_t queued = blockSum(block.data(), n);
        if (at == 5 * kBlock) {
            block[9] ^= 1;
        }
        check.taken(at, block.data(), n, &queued);
    }
    const std::vector<StreamMark> said = check.takeVerdicts();
    ASSERT_EQ(said.size(), 2u);
    EXPECT_FALSE(said[0].damaged);
    EXPECT_EQ(said[0].path, "a.wav");
    EXPECT_TRUE(said[1].damaged);
    // The changed block begins at b's byte 5 * kBlock - a.size() = 48552:
    // 0.17 s into it.
    EXPECT_EQ(said[1].messages, std::vector<std::string>{notReachedText("b.wav", 1)});
}

// A move voids the file playing; one begun at a later byte gets none either.
TEST(DeliveryCheck, AFileMovedInOrFromGetsNoVerdict) {
    const std::vector<uint8_t> data = chunk(4ull * kBlock);
    DeliveryCheck check;
    check.fileStarts(0, "a.wav", waveOf(data.size()), 0);
    check.read(data.data(), kBlock);
    check.moved(kBlock);
    stream(check, data);
    EXPECT_TRUE(check.takeVerdicts().empty());

    DeliveryCheck later;
    later.fileStarts(0, "a.wav", waveOf(data.size()), 6000);
    stream(later, data);
    EXPECT_TRUE(later.takeVerdicts().empty());
}

// A FLAC file's decoding said bit-exact: the board's bytes decide; its
// decoding said damage: that stands.
TEST(DeliveryCheck, AFlacVerdictIsTheBoardsUnlessTheDecodingFoundDamage) {
    FlacLayout layout;
    layout.bitsPerSample = 16;
    layout.sampleRate = kHz;
    layout.frames = 3 * 4096 + 100;
    const FlacFile flac = encodeFlac(layout);
    ASSERT_FALSE(flac.bytes.empty());
    WaveInfo wave = waveOf(0);
    wave.flac = true;
    wave.bitsPerSample = 16;
    std::copy_n(flac.bytes.begin() + std::ptrdiff_t(kStreamInfoMd5At), 16, wave.md5.begin());
    const std::vector<uint8_t> board = boardBytes(flac.samples, 16);
    wave.dataSize = board.size();
    auto decoded = [&](bool damaged) {
        StreamMark mark{board.size(), StreamMark::Kind::Verdict, "a.flac", {}, {}};
        mark.damaged = damaged;
        mark.messages.push_back(damaged ? "a.flac is damaged" : "decoded bit-exact");
        return mark;
    };
    for (size_t changedAt : {SIZE_MAX, size_t(kBlock + 3)}) {
        SCOPED_TRACE(changedAt);
        DeliveryCheck check;
        check.fileStarts(0, "a.flac", wave, 0);
        stream(check, board, changedAt);
        EXPECT_TRUE(check.takeVerdicts().empty()) << "a FLAC file waits for its decoding";
        const StreamMark judged = check.judge(decoded(false));
        EXPECT_EQ(judged.damaged, changedAt != SIZE_MAX);
        EXPECT_EQ(judged.messages,
                  std::vector<std::string>{changedAt == SIZE_MAX
                                               ? formatMessage(kMsgReachedBoardFlac, "a.flac", 0)
                                               : notReachedText("a.flac", 0)});
    }
    DeliveryCheck check;
    check.fileStarts(0, "a.flac", wave, 0);
    stream(check, board);
    EXPECT_EQ(check.judge(decoded(true)).messages, std::vector<std::string>{"a.flac is damaged"});
}

}  // namespace
}  // namespace morvane::test
