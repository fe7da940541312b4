#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stream/HashThread.h"
#include "stream/Md5.h"
#include "stream/SignatureSamples.h"
#include "stream/StreamSource.h"
#include "wave/WaveInfo.h"

namespace morvane {

// Whether the board took each file of a stream as it is. The bytes of every
// transfer the board completed, read from the transfer's own buffer once the
// USB stack has given it back, are hashed per file in stream order: a FLAC
// file's against its MD5 signature (the samples shifted back to the file's
// bit depth), a WAVE file's against the hash of its data chunk as the stream
// read it. Each block is also summed when it is queued and again when it is
// taken (blockSum), so that a difference is found to its block and its time
// can be said. The hashing itself can be left to a HashThread.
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
    // The board took `n` bytes at stream position `at`, as they are in the
    // transfer's buffer now. `queued`: their blockSum when the block was
    // queued, when the board took them all; none for a part of them.
    void taken(uint64_t at, const uint8_t* bytes, uint32_t n, const uint64_t* queued);
    // A FLAC file's verdict from its decoding, at its end: a bit-exact one
    // becomes whether the board took the file exact; damage stays as said.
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
        Md5 readHash;                               // WAVE: the data as read
        Md5 boardHash;                              // WAVE: the data as the board took it
        std::unique_ptr<SignatureSamples> samples;  // FLAC: as the board took them
        uint64_t readBytes = 0;
        uint64_t takenBytes = 0;
        bool inOrder = true;  // every byte taken came right after the one before
        bool whole = true;    // every byte was hashed
        // Where the board's bytes first differ from those queued, and where a
        // block was taken only in part: a mismatch found by the hash alone
        // is placed there, else at the file's start.
        std::optional<uint64_t> firstDifference;
        std::optional<uint64_t> firstPart;
    };

    void takenBy(File& f, uint64_t at, const uint8_t* bytes, uint32_t n);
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
