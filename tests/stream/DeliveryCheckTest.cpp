// The delivery check on its own: the hashes it is made of, and what it says
// of bytes handed to it as the streaming worker hands them over, in pieces,
// in part and across files.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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
// The block hash is XXH64: its published values, and no change a plain or
// lane-wise sum would miss slips by it.
TEST(BlockSum, GivesXxh64AndTellsEveryFlippedBitAndSwappedWords) {
    const struct {
        const char* text;
        uint64_t hash;
    } known[] = {
        {"", 0xEF46DB3751D8E999ull},
        {"a", 0xD24EC4F1A98C6E5Bull},
        {"abc", 0x44BC2CF5AD770999ull},
        {"Nobody inspects the spammish repetition", 0xFBCEA83C8A378BF1ull},
    };
    for (const auto& k : known) {
        EXPECT_EQ(blockSum(reinterpret_cast<const uint8_t*>(k.text), std::strlen(k.text)), k.hash)
            << k.text;
    }
    std::vector<uint8_t> block(1000);
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = uint8_t(i * 37 + i / 7);
    }
    const uint64_t queued = blockSum(block.data(), block.size());
    for (size_t bit = 0; bit < 8 * block.size(); ++bit) {
        block[bit / 8] ^= uint8_t(1u << bit % 8);
        ASSERT_NE(blockSum(block.data(), block.size()), queued) << "bit " << bit;
        block[bit / 8] ^= uint8_t(1u << bit % 8);
    }
    // Words swapped next to each other, a lane apart, and ones that differ
    // by 2^62 only; bits that cancel in a sum (+1 in one word, -1 in another).
    for (const auto& swap : {std::pair<size_t, size_t>{0, 8}, {40, 72}, {200, 456}}) {
        std::vector<uint8_t> swapped = block;
        std::swap_ranges(swapped.begin() + std::ptrdiff_t(swap.first),
                         swapped.begin() + std::ptrdiff_t(swap.first + 8),
                         swapped.begin() + std::ptrdiff_t(swap.second));
        EXPECT_NE(blockSum(swapped.data(), swapped.size()), queued) << swap.first;
    }
    std::vector<uint8_t> apart(64, 0);
    apart[7] = 0x40;
    std::vector<uint8_t> back = apart;
    std::swap_ranges(back.begin(), back.begin() + 8, back.begin() + 32);
    EXPECT_NE(blockSum(apart.data(), apart.size()), blockSum(back.data(), back.size()));
    std::vector<uint8_t> cancelled = block;
    ++cancelled[16];
    --cancelled[48];
    EXPECT_NE(blockSum(cancelled.data(), cancelled.size()), queued);
}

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
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return got.size();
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

// Left with nothing for longer than it keeps looking, the thread sleeps: a
// piece handed over then wakes it, with no catchUp() to ask.
TEST(HashThread, APieceAfterALongQuietIsHashedUnasked) {
    HashThread thread;
    ASSERT_TRUE(thread.start(1000));
    RecordingSink sink;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::vector<uint8_t> bytes = chunk(100);
    ASSERT_TRUE(thread.hand(sink, bytes.data(), bytes.size()));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sink.count() < bytes.size() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(sink.count(), bytes.size());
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
            check.taken(at, block.data(), part, queued, n);
            const uint64_t rest = blockSum(block.data() + part, n - part);
            check.taken(at + part, block.data() + part, n - part, rest, n - part);
        } else {
            check.taken(at, block.data(), n, queued, n);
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
// part begins, also when the change is in the part sent again (its new
// block is hashed as it is, changed) or the board took none of the block.
TEST(DeliveryCheck, AChangedByteIsToldFromItsBlock) {
    const std::vector<uint8_t> data = chunk(30ull * kBlock);
    const struct {
        const char* name;
        size_t changedAt;
        size_t partAt;
        uint32_t part;
        uint64_t tenths;
    } cases[] = {
        {"a whole block", 12ull * kBlock + 77, SIZE_MAX, 0, 10},  // 294912 bytes: 1.02 s
        {"the first part of a block", 20ull * kBlock + 5, 20ull * kBlock, 1024, 17},  // 1.71 s
        {"the part sent again", 20ull * kBlock + 2000, 20ull * kBlock, 1024, 17},
        {"a block the board took none of", 20ull * kBlock + 5, 20ull * kBlock, 0, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeliveryCheck check;
        check.fileStarts(0, "a.wav", waveOf(data.size()), 0);
        stream(check, data, c.changedAt, c.partAt, c.part);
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
        check.taken(at, block.data(), n, queued, n);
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

// A FLAC file of `frames` frames of 16 bits at kHz, as its check finds it,
// and the board's bytes of it.
struct FlacStream {
    WaveInfo wave;
    std::vector<uint8_t> board;
};

FlacStream flacStream(uint64_t frames) {
    FlacLayout layout;
    layout.bitsPerSample = 16;
    layout.sampleRate = kHz;
    layout.frames = frames;
    const FlacFile flac = encodeFlac(layout);
    EXPECT_FALSE(flac.bytes.empty());
    FlacStream out;
    out.wave = waveOf(0);
    out.wave.flac = true;
    out.wave.bitsPerSample = 16;
    std::copy_n(flac.bytes.begin() + std::ptrdiff_t(kStreamInfoMd5At), 16, out.wave.md5.begin());
    out.board = boardBytes(flac.samples, 16);
    out.wave.dataSize = out.board.size();
    return out;
}

// The decoding's verdict of a file that ends at `at`.
StreamMark decodedAt(uint64_t at, bool damaged) {
    StreamMark mark{at, StreamMark::Kind::Verdict, "a.flac", {}, {}};
    mark.damaged = damaged;
    mark.messages.push_back(damaged ? "a.flac is damaged" : "decoded bit-exact");
    return mark;
}

// A FLAC file's decoding found no damage: the board's bytes decide. Every
// block taken as it was queued, an MD5 that is not the signature's is the
// decoding's fault, and said as such; a block changed in flight is the
// board's way, whatever the signature. Its decoding said damage: that stands.
TEST(DeliveryCheck, AFlacVerdictIsTheBoardsUnlessTheDecodingFoundDamage) {
    const FlacStream flac = flacStream(3 * 4096 + 100);
    const struct {
        const char* name;
        size_t changedAt;     // a byte changed in flight
        bool wrongSignature;  // STREAMINFO's MD5 is not that of the audio
        bool damaged;
        std::string said;
    } cases[] = {
        {"taken as decoded", SIZE_MAX, false, false,
         formatMessage(kMsgReachedBoardFlac, "a.flac", 0)},
        {"changed in flight", size_t(kBlock + 3), false, true, notReachedText("a.flac", 0)},
        {"decoded to other audio", SIZE_MAX, true, true,
         formatMessage(kMsgFlacSignatureMismatch, "a.flac", 0)},
        {"both", size_t(kBlock + 3), true, true, notReachedText("a.flac", 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaveInfo wave = flac.wave;
        wave.md5[7] ^= c.wrongSignature ? 0x20 : 0;
        DeliveryCheck check;
        check.fileStarts(0, "a.flac", wave, 0);
        stream(check, flac.board, c.changedAt);
        EXPECT_TRUE(check.takeVerdicts().empty()) << "a FLAC file waits for its decoding";
        const StreamMark judged = check.judge(decodedAt(flac.board.size(), false));
        EXPECT_EQ(judged.damaged, c.damaged);
        EXPECT_EQ(judged.messages, std::vector<std::string>{c.said});
    }
    DeliveryCheck check;
    check.fileStarts(0, "a.flac", flac.wave, 0);
    stream(check, flac.board);
    EXPECT_EQ(check.judge(decodedAt(flac.board.size(), true)).messages,
              std::vector<std::string>{"a.flac is damaged"});
}

// Bytes the hash thread had no room for leave the signature unjudged: no
// verdict, neither bit-exact nor a mismatch, right signature or wrong.
TEST(DeliveryCheck, AFlacFileNotHashedWholeGetsNoVerdict) {
    const FlacStream flac = flacStream(3 * 4096 + 100);
    for (const bool wrongSignature : {false, true}) {
        SCOPED_TRACE(wrongSignature);
        WaveInfo wave = flac.wave;
        wave.md5[0] ^= wrongSignature ? 0x01 : 0;
        RecordingSink held;  // outlives the thread, which may still be in it
        HashThread thread;
        ASSERT_TRUE(thread.start(kBlock));
        DeliveryCheck check;
        check.hashOn(thread);
        check.fileStarts(0, "a.flac", wave, 0);
        // The thread held at a piece that fills its room.
        held.hold(true);
        ASSERT_TRUE(thread.hand(held, flac.board.data(), kBlock));
        stream(check, flac.board);
        held.hold(false);
        thread.catchUp();
        const StreamMark judged = check.judge(decodedAt(flac.board.size(), false));
        EXPECT_FALSE(judged.damaged);
        EXPECT_TRUE(judged.messages.empty());
    }
}

}  // namespace
}  // namespace morvane::test
