#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stream/HashThread.h"
#include "stream/SignatureSamples.h"
#include "stream/StreamSource.h"
#include "wave/WaveInfo.h"

namespace morvane {

// Whether the board took each file of a stream as it is. Each block is
// hashed when it is queued, right after the stream read it, and again from
// the transfer's own buffer once the USB stack has given it back (blockSum):
// the two match only when the buffer still holds what was read. A WAVE file
// is held against these alone: bytes read, queued and taken in order, every
// block matching, is its data chunk byte for byte as the stream read it (a
// second MD5 of the same bytes would prove no more, at ten times the cost).
// A FLAC file's taken bytes are also hashed in stream order against its MD5
// signature (the samples shifted back to the file's bit depth), the one MD5
// of its audio (its decoder leaves the signature to this check). The blocks
// tell the two faults apart: one that differs places the board's, so that
// its time can be said; all as queued and the MD5 another is the decoding's.
// The MD5 can be left to a HashThread.
//
// Positions are those of the stream's bytes (StreamSource): the silence sent
// while paused or refilling, the zeros after the stream's end and before its
// start never count. Only a file played from its first byte to its last,
// with no move in between, gets a verdict.
class DeliveryCheck {
  public:
    // From now on the hashes are taken on `thread` (started), not on the
    // caller's. A file some of whose bytes found no room there gets no
    // verdict.
    void hashOn(HashThread& thread) { thread_ = &thread; }
    // File `path`, the stream's file `index`, with the figures `wave`,
    // begins at stream position `at` with byte `from` of its data.
    // A track that `continues` its file from the mark before extends that
    // file's check; a `part` of a file gets no verdict.
    void fileStarts(uint64_t at, const std::string& path, const WaveInfo& wave, uint64_t from,
                    size_t index = 0, bool continues = false, bool part = false);
    // The stream read its next `n` bytes, at readAt().
    void read(const uint8_t* bytes, size_t n);
    uint64_t readAt() const { return readAt_; }
    // The stream goes on from a new place, its next byte read at `at`: the
    // files begun before get no verdict.
    void moved(uint64_t at);
    // The board took the first `n` of the `queuedBytes` bytes of a block at
    // stream position `at`, as they are in the transfer's buffer now; the
    // rest (after an abort) are sent again later. `queued`: the blockSum of
    // all `queuedBytes` when the block was queued. Called for a block the
    // board took none of too: its bytes are sent again from its buffer.
    void taken(uint64_t at, const uint8_t* bytes, uint32_t n, uint64_t queued,
               uint32_t queuedBytes);
    // A FLAC file's verdict from its decoding, at its end: an undamaged one
    // becomes whether the board took the file exact, or else whether its
    // decoded audio is the signature's; damage stays as said. A file this
    // check cannot judge gets no sentence.
    StreamMark judge(StreamMark decoded);
    // The verdicts of the WAVE files the board has taken whole since the
    // last call, in order.
    std::vector<StreamMark> takeVerdicts();

  private:
    struct File {
        uint64_t start = 0;
        uint64_t end = UINT64_MAX;  // the first position past its data, once known
        std::string path;
        size_t index = 0;
        WaveInfo wave;
        bool eligible = false;                      // begun at its first byte, no move since
        std::unique_ptr<SignatureSamples> samples;  // FLAC: as the board took them
        uint64_t readBytes = 0;
        uint64_t takenBytes = 0;
        bool inOrder = true;  // every byte taken came right after the one before
        bool whole = true;    // FLAC: every byte was hashed
        // Where the first block whose buffer differs from what was queued
        // begins: a FLAC mismatch found by its signature alone is placed at
        // the file's start.
        std::optional<uint64_t> firstDifference;
    };

    void takenBy(File& f, uint64_t at, const uint8_t* bytes, uint32_t n);
    // A block over [at, end) was not in its buffer as queued: every file it
    // holds bytes of differs from there.
    void differs(uint64_t at, uint64_t end);
    // The sentence for a file whose bytes the board took, and whether it says
    // the board took them exact.
    StreamMark verdict(File& f, uint64_t at, bool exact);
    void judgeWave(File& f);
    void hash(File& f, ByteSink& sink, const uint8_t* bytes, size_t n);
    // Every byte handed over is in its hash.
    void catchUp();

    HashThread* thread_ = nullptr;
    // In stream order; each stays where it is made, since the hash thread
    // may hold on to its hashes. Empty, the list holds no memory: a stream
    // that cannot have any still starts and stops the board.
    std::vector<std::unique_ptr<File>> files_;
    size_t readFile_ = 0;   // where read() looks first
    size_t boardFile_ = 0;  // where taken() looks first
    uint64_t readAt_ = 0;
    std::vector<StreamMark> verdicts_;
};

}  // namespace morvane
