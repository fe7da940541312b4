#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "stream/FeedTally.h"
#include "stream/StreamTiming.h"
#include "stream/TransferRing.h"

namespace morvane {

// What the board is given, block by block, and the count of it across an
// abort: the stream's bytes and the silence between them, the stream's bytes
// in each slot's block, and the ones the board had not taken when the pipe
// was aborted, kept back to be given again first.
//
// The invariant (FeedTally::holds), true after every block, every completion and
// every abort the stream goes on from:
//   streamQueued == streamTaken + streamLost + the stream's bytes in the
//                   blocks in flight
//   boardGiven   == boardTaken + boardLost + blockSize x the blocks in flight
//   keptBack     <= a ring's worth
// and the read-ahead's next byte is stream byte streamQueued + keptBack.
// After a withdrawal nothing is in flight: the board took boardTaken bytes,
// of which streamTaken are the stream's, and keptBack follow on.
//
// Between the stream's bytes and silence the frame the board has begun ends
// as it began, so the channels never swap: boardGiven counts on across an
// abort from what the board took, and its remainder by the frame tells how
// far into a frame the board is.
class BoardFeed {
  public:
    using Tally = FeedTally;

    // The kept-back buffer, a ring's worth of blocks. False when memory
    // could not be had.
    bool allocate(uint32_t blockSize);

    // The first `zeros` the board gets of the stream, before its first byte:
    // the board settles at the stream's rate meanwhile. Silence, of which
    // whole frames are given. The whole frames of it an abort hands back (a
    // pause or a move inside the settle) go out again before the stream's
    // first byte: the board gets the whole settle before the music.
    void settleBeforeStream(uint64_t zeros) { settleLeft_ = zeros; }

    // Fills `block`, slot k's buffer, with the next block for the board: the
    // end of the frame it has begun, then the stream's bytes when `sound`
    // (the kept-back ones first, then `read(into, n)`: a count, 0 at the
    // stream's end, -1 when the stream stops), else silence, and zeros after
    // the stream's end. False, and nothing counted, when read stopped it.
    // `ended`: the stream's bytes ran out inside the block.
    template <typename Read>
    bool fill(int k, uint8_t* block, bool sound, Read&& read, bool& ended);

    // Slot k's transfer came back complete: the board took the block.
    void completed(int k);
    // Slot k's transfer ended in a failure: what it held is lost.
    void lost(int k);
    // Counts what the board took of the blocks withdrawn after an abort, and
    // keeps back the stream's bytes it did not take.
    void withdrawn(const TransferRing::Withdrawal& back, const TransferRing& ring);
    // Before the stream goes on from a new place: keeps back only the bytes
    // that end the frame the board has begun. The stream position the new
    // place starts at.
    uint64_t keepBegunFrame();

    // Slot k's block: where its stream bytes begin, how many, and their
    // stream position.
    uint32_t slotDataAt(int k) const { return slotDataAt_[k]; }
    uint32_t slotBytes(int k) const { return slotBytes_[k]; }
    uint64_t slotAt(int k) const { return slotAt_[k]; }
    // Of slot k's block, the board took its first `taken` bytes: how many of
    // the stream's.
    uint32_t streamBytesTaken(int k, uint32_t taken) const {
        const uint32_t dataAt = slotDataAt_[k];
        return taken <= dataAt ? 0 : std::min(taken - dataAt, slotBytes_[k]);
    }

    bool allocated() const { return kept_ != nullptr; }
    uint64_t streamTaken() const { return streamTaken_; }
    Tally tally() const;

  private:
    // Where a block's stream bytes are, as it is filled.
    struct Block {
        uint32_t pos = 0;       // bytes filled
        uint32_t dataAt = 0;    // where the stream's begin
        uint32_t got = 0;       // the stream's
        uint32_t settleAt = 0;  // where the settle's zeros begin
        uint32_t settle = 0;    // how many
    };
    Block startBlock(uint8_t* block, bool sound);
    void endBlock(int k, uint8_t* block, const Block& b);
    uint32_t takeKept(uint8_t* into, uint32_t n);
    // Of the settle's zeros in the blocks withdrawn, the first of which was
    // given from board byte `firstGiven` on, those to go out again now that
    // the board has taken `taken` bytes in all.
    uint64_t settleHandedBack(const TransferRing::Withdrawal& back, uint64_t firstGiven,
                              uint64_t taken) const;
    // Zeros of the settle still to go out, from b.pos on.
    void settle(uint8_t* block, Block& b);

    uint32_t blockSize_ = 0;
    std::unique_ptr<uint8_t[]> kept_;
    uint32_t keptAt_ = 0;
    uint32_t keptEnd_ = 0;
    std::array<uint32_t, kRingDepth> slotBytes_{};     // the stream's bytes in each slot's block
    std::array<uint32_t, kRingDepth> slotDataAt_{};    // where in the block they begin
    std::array<uint64_t, kRingDepth> slotAt_{};        // and their stream position
    std::array<uint32_t, kRingDepth> slotSettleAt_{};  // the settle's zeros in it
    std::array<uint32_t, kRingDepth> slotSettle_{};
    std::array<bool, kRingDepth> inFlight_{};
    uint64_t settleLeft_ = 0;
    uint64_t boardGiven_ = 0;
    uint64_t boardTaken_ = 0;
    uint64_t boardLost_ = 0;
    bool givenEndsInData_ = false;    // the last byte given was the stream's
    bool givenEndsInSettle_ = false;  // or the settle's
    bool takenEndsInData_ = false;    // of the blocks the board completed
    uint64_t streamQueued_ = 0;
    uint64_t streamTaken_ = 0;
    uint64_t streamLost_ = 0;
};

template <typename Read>
bool BoardFeed::fill(int k, uint8_t* block, bool sound, Read&& read, bool& ended) {
    Block b = startBlock(block, sound);
    ended = false;
    if (sound) {
        settle(block, b);
        if (b.got == 0) {
            b.dataAt = b.pos;
        }
        const uint32_t kept = takeKept(block + b.pos, blockSize_ - b.pos);
        b.got += kept;
        b.pos += kept;
        if (b.pos < blockSize_) {
            const int64_t n = read(block + b.pos, blockSize_ - b.pos);
            if (n < 0) {
                return false;
            }
            b.got += static_cast<uint32_t>(n);
            b.pos += static_cast<uint32_t>(n);
        }
        ended = b.pos < blockSize_;
    }
    endBlock(k, block, b);
    return true;
}

}  // namespace morvane
