#include "stream/BoardFeed.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/AllocationFault.h"

namespace morvane {

bool BoardFeed::allocate(uint32_t blockSize) {
    blockSize_ = blockSize;
    if (allocationFails("kept-back bytes")) {
        throw std::bad_alloc();
    }
    kept_.reset(new (std::nothrow) uint8_t[size_t(kRingDepth) * blockSize]);
    return kept_ != nullptr;
}

BoardFeed::Block BoardFeed::startBlock(uint8_t* block, bool sound) {
    Block b;
    const uint32_t into = uint32_t(boardGiven_ % kBytesPerFrame);
    // A settle's frame begun in the block before goes on with the settle.
    if (into == 0 || givenEndsInData_ == sound || (sound && givenEndsInSettle_)) {
        return b;
    }
    const uint32_t rest = kBytesPerFrame - into;
    if (givenEndsInData_) {
        b.got = takeKept(block, rest);
        std::memset(block + b.got, 0, rest - b.got);
    } else {
        std::memset(block, 0, rest);
        b.dataAt = rest;
    }
    b.pos = rest;
    return b;
}

void BoardFeed::endBlock(int k, uint8_t* block, const Block& b) {
    std::memset(block + b.pos, 0, blockSize_ - b.pos);
    slotAt_[k] = streamQueued_;
    streamQueued_ += b.got;
    slotBytes_[k] = b.got;
    slotDataAt_[k] = b.dataAt;
    slotSettleAt_[k] = b.settleAt;
    slotSettle_[k] = b.settle;
    inFlight_[k] = true;
    boardGiven_ += blockSize_;
    givenEndsInData_ = b.got > 0 && b.dataAt + b.got == blockSize_;
    givenEndsInSettle_ = b.settle > 0 && b.settleAt + b.settle == blockSize_;
}

void BoardFeed::settle(uint8_t* block, Block& b) {
    const uint32_t zeros =
        static_cast<uint32_t>(std::min<uint64_t>(settleLeft_, blockSize_ - b.pos));
    std::memset(block + b.pos, 0, zeros);
    settleLeft_ -= zeros;
    b.settleAt = b.pos;
    b.settle = zeros;
    b.pos += zeros;
}

uint32_t BoardFeed::takeKept(uint8_t* into, uint32_t n) {
    const uint32_t take = std::min(n, keptEnd_ - keptAt_);
    std::memcpy(into, kept_.get() + keptAt_, take);
    keptAt_ += take;
    return take;
}

void BoardFeed::completed(int k) {
    streamTaken_ += slotBytes_[k];
    boardTaken_ += blockSize_;
    takenEndsInData_ = slotBytes_[k] > 0 && slotDataAt_[k] + slotBytes_[k] == blockSize_;
    slotBytes_[k] = 0;
    inFlight_[k] = false;
}

void BoardFeed::lost(int k) {
    streamLost_ += slotBytes_[k];
    boardLost_ += blockSize_;
    slotBytes_[k] = 0;
    inFlight_[k] = false;
}

void BoardFeed::withdrawn(const TransferRing::Withdrawal& back, const TransferRing& ring) {
    const uint64_t firstGiven = boardGiven_ - uint64_t(back.count) * blockSize_;
    uint64_t given = firstGiven;
    bool lastData = takenEndsInData_;
    uint32_t untaken = 0;
    for (int i = 0; i < back.count; ++i) {
        const int k = back.slots[i];
        const uint32_t taken = back.taken[i];
        const uint32_t dataAt = slotDataAt_[k];
        const uint32_t data = slotBytes_[k];
        const uint32_t dataTaken = streamBytesTaken(k, taken);
        streamTaken_ += dataTaken;
        streamQueued_ -= data - dataTaken;
        untaken += data - dataTaken;
        given += taken;
        boardTaken_ += taken;
        if (taken > 0) {
            lastData = taken - 1 >= dataAt && taken - 1 < dataAt + data;
        }
    }
    // The bytes not taken go before those still kept back from an earlier
    // abort; together they never hold more than the ring did.
    const uint32_t capacity = uint32_t(kRingDepth) * blockSize_;
    const uint32_t kept = std::min(keptEnd_ - keptAt_, capacity - untaken);
    std::memmove(kept_.get() + untaken, kept_.get() + keptAt_, kept);
    uint32_t at = 0;
    for (int i = 0; i < back.count; ++i) {
        const int k = back.slots[i];
        const uint32_t dataAt = slotDataAt_[k];
        const uint32_t data = slotBytes_[k];
        const uint32_t taken = back.taken[i];
        const uint32_t dataTaken = taken <= dataAt ? 0 : std::min(taken - dataAt, data);
        std::memcpy(kept_.get() + at, ring.buffer(k) + dataAt + dataTaken, data - dataTaken);
        at += data - dataTaken;
        slotBytes_[k] = 0;
        inFlight_[k] = false;
    }
    settleLeft_ += settleHandedBack(back, firstGiven, given);
    keptAt_ = 0;
    keptEnd_ = untaken + kept;
    boardGiven_ = given;
    givenEndsInData_ = lastData;
    takenEndsInData_ = lastData;
    // A settle's frame the board has begun ends with zeros of its own; the
    // settle goes on from the next frame (settleHandedBack).
    givenEndsInSettle_ = false;
}

uint64_t BoardFeed::settleHandedBack(const TransferRing::Withdrawal& back, uint64_t firstGiven,
                                     uint64_t taken) const {
    // The board takes the blocks in order, so it took everything before
    // `taken` and nothing after. The frame it has begun ends with the zeros
    // that come next in any case; the settle's zeros after it go out again.
    const uint64_t frameEnd = (taken + kBytesPerFrame - 1) / kBytesPerFrame * kBytesPerFrame;
    uint64_t zeros = 0;
    for (int i = 0; i < back.count; ++i) {
        const int k = back.slots[i];
        const uint64_t from = firstGiven + uint64_t(i) * blockSize_ + slotSettleAt_[k];
        const uint64_t to = from + slotSettle_[k];
        zeros += to > frameEnd ? to - std::max(from, frameEnd) : 0;
    }
    return zeros;
}

uint64_t BoardFeed::keepBegunFrame() {
    // The frame the board has begun ends with the bytes it began with; the
    // rest kept back is dropped with what was read ahead.
    const uint32_t into = uint32_t(boardGiven_ % kBytesPerFrame);
    const uint32_t rest = givenEndsInData_ && into != 0 ? kBytesPerFrame - into : 0;
    keptEnd_ = keptAt_ + std::min(rest, keptEnd_ - keptAt_);
    return streamQueued_ + (keptEnd_ - keptAt_);
}

BoardFeed::Tally BoardFeed::tally() const {
    Tally t;
    t.blockSize = blockSize_;
    t.boardGiven = boardGiven_;
    t.boardTaken = boardTaken_;
    t.boardLost = boardLost_;
    t.streamQueued = streamQueued_;
    t.streamTaken = streamTaken_;
    t.streamLost = streamLost_;
    for (int k = 0; k < kRingDepth; ++k) {
        if (inFlight_[k]) {
            t.streamInFlight += slotBytes_[k];
            ++t.blocksInFlight;
        }
    }
    t.keptBack = keptEnd_ - keptAt_;
    t.capacity = uint32_t(kRingDepth) * blockSize_;
    return t;
}

}  // namespace morvane
