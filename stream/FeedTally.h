#pragma once

#include <cstdint>

namespace morvane {

// How the board feed (stream/BoardFeed.h) stands: what the board was given
// and took, of the stream and in all, and the stream's bytes kept back. Its
// invariant is written there.
struct FeedTally {
    uint32_t blockSize = 0;
    uint64_t boardGiven = 0;  // silence too; after an abort, what was taken
    uint64_t boardTaken = 0;  // in completed transfers and withdrawn ones
    uint64_t boardLost = 0;   // in transfers that ended in a failure
    uint64_t streamQueued = 0;
    uint64_t streamTaken = 0;
    uint64_t streamLost = 0;
    uint64_t streamInFlight = 0;
    int blocksInFlight = 0;
    uint32_t keptBack = 0;
    uint32_t capacity = 0;  // of the kept-back bytes: a ring's worth

    bool holds() const {
        return streamQueued == streamTaken + streamLost + streamInFlight &&
               boardGiven == boardTaken + boardLost + uint64_t(blocksInFlight) * blockSize &&
               keptBack <= capacity;
    }
};

}  // namespace morvane
