#pragma once

#include <array>
#include <cstdint>

#include "stream/StreamTiming.h"
#include "stream/WaitDeadline.h"

namespace morvane {

class BoardFeed;
class DeliveryCheck;
class FirstBlockWait;
class GapWatch;
class ReadAhead;
class StreamHost;
class TransferRing;

// Fills a slot's block for the board from the read-ahead and queues it. While
// the read-ahead has nothing yet it waits, watching the board's newest
// transfer for the moment the board runs dry, and tells the user when the
// stream's first block waits for the file. Each block's bytes go to the
// delivery check twice: as they are read, and once the board has taken them.
//
// It changes no phase of the stream: it answers how the refill ended, and
// the stream acts on that.
class BlockRefill {
  public:
    // How a refill ended.
    enum class Refilled {
        Queued,      // the block is queued
        LastQueued,  // and it holds the stream's end: the stream drains
        StopSeen,    // Stop was seen while the file was waited for; nothing queued
        ReadFailed,  // the file could not be read (readCause()); nothing queued
    };

    BlockRefill(StreamHost& host, TransferRing& ring, ReadAhead& ahead, BoardFeed& feed,
                GapWatch& gaps, DeliveryCheck& delivery, FirstBlockWait& firstBlockWait)
        : host_(host),
          ring_(ring),
          ahead_(ahead),
          feed_(feed),
          gaps_(gaps),
          delivery_(delivery),
          firstBlockWait_(firstBlockWait) {}
    BlockRefill(const BlockRefill&) = delete;
    BlockRefill& operator=(const BlockRefill&) = delete;

    // Reads the next block of the stream into slot k's buffer and queues it:
    // the stream's bytes when `sound`, else silence (BoardFeed::fill). A whole
    // block while the source has one, else what is left, then zeros.
    Refilled refill(int k, bool sound);
    // The file layer's cause of the last ReadFailed.
    uint32_t readCause() const { return readCause_; }

    // Hands slot k's block to the delivery check, from the transfer's
    // buffer: the board took the first `n` of the stream's bytes in it.
    void noteTaken(int k, uint32_t n);
    // The pipe was aborted and every transfer withdrawn: there is no newest
    // transfer to watch until the next block is queued.
    void nothingQueued() { newest_ = -1; }

  private:
    using Clock = WaitClock;

    // Reads up to `n` bytes of the stream from the read-ahead into `into`:
    // the count, short only at the stream's end; -1 when the stream stops
    // instead (`stoppedBy_` says why).
    int64_t readStream(uint8_t* into, uint32_t n, bool& waitedForFile);
    // Waits until the read-ahead has bytes or has ended, watching the board's
    // newest transfer meanwhile to tell when the board runs dry. False when
    // Stop was pressed first.
    bool waitForFile();
    // Notes whether the board has taken the newest transfer, asking the stack
    // only once the board's clock allows it.
    void noteNewestTaken(Clock::time_point now);
    // Queues slot k's new block, counting a gap the board had before it.
    void submit(int k, bool waitedForFile);
    // Hands `n` bytes just read from the stream to the delivery check, with
    // the starts of the files among them.
    void noteRead(const uint8_t* bytes, uint32_t n);

    StreamHost& host_;
    TransferRing& ring_;
    ReadAhead& ahead_;
    BoardFeed& feed_;
    GapWatch& gaps_;
    DeliveryCheck& delivery_;
    FirstBlockWait& firstBlockWait_;
    int newest_ = -1;                             // the slot queued last with a new block
    std::array<uint64_t, kRingDepth> slotSum_{};  // blockSum of each slot's stream bytes
    Refilled stoppedBy_ = Refilled::StopSeen;     // once readStream gave -1
    uint32_t readCause_ = 0;
};

}  // namespace morvane
