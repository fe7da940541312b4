#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wave/LocalAudioFile.h"

namespace morvane {

// The real file layer, made to fail or to pause when a test says so. Bytes are
// counted from the last open or seek, so for a stream they count from the data
// chunk.
//
// A read error comes once `failReadsAt` bytes have been read. A stall holds the
// read that would read byte `at` for `lasts` (or until releaseStalls()), once,
// as a network share or a disk spinning up would; with `notBefore` it waits
// too for the first read that long after the open.
//
// The objects another() makes are of the same family: they take the faults
// as they are set when made, and share the stalls, the open count and the
// log of calls, so that a test sees through the one it holds what the
// stream's own file object meets.
class FaultyAudioFile final : public AudioFile {
  public:
    struct Stall {
        uint64_t at = 0;
        std::chrono::milliseconds lasts{0};
        std::chrono::milliseconds notBefore{0};
    };

    FaultyAudioFile();
    ~FaultyAudioFile() override { close(); }
    FaultyAudioFile(const FaultyAudioFile&) = delete;
    FaultyAudioFile& operator=(const FaultyAudioFile&) = delete;

    uint64_t failReadsAt = UINT64_MAX;
    uint32_t readErrorCause = 10;
    // How long size() takes: on a block device it is learned by seeking.
    std::chrono::milliseconds sizeTakes{0};
    // Seeks in the file at `failSeeksIn` to `failSeeksFrom` or past it fail.
    std::string failSeeksIn;
    uint64_t failSeeksFrom = 0;

    // Set before the stream starts: the reads happen on its threads.
    void setStalls(std::vector<Stall> stalls);
    // Reads at most `bytesPerSecond` (0: as fast as the disk), as a slow link
    // would: a read of n bytes takes n / bytesPerSecond, from its start or
    // from the end of the read before, whichever is later.
    void setReadRate(uint64_t bytesPerSecond);
    // Ends a stall under way and every one to come.
    void releaseStalls();
    // Whether a read is held in a stall now.
    bool stalled() const;
    // The stalls reads have met so far.
    size_t stallsMet() const;
    // The calls the family has had, in order: "open", "seek" (or "failed
    // seek"), "size", "read", and "close" of a file held open.
    std::vector<std::string> calls() const;
    // The thread that made each of those calls.
    std::vector<std::thread::id> callers() const;

    bool open(const std::string& path, uint32_t& cause) override;
    // Whether any file object of the family holds a file open.
    bool isOpen() const override;
    int64_t read(void* buffer, size_t n) override;
    bool seek(uint64_t offset) override;
    int64_t size() override;
    uint32_t lastError() const override { return failed_ ? readErrorCause : real_.lastError(); }
    void close() override;
    std::unique_ptr<AudioFile> another() const override;

  private:
    struct Family;
    explicit FaultyAudioFile(std::shared_ptr<Family> family);
    void stallBefore(uint64_t from, size_t n);
    void log(const char* call);
    void throttle(size_t n);
    void release();

    std::shared_ptr<Family> family_;
    LocalAudioFile real_;
    std::string path_;  // of the file open
    uint64_t readSoFar_ = 0;
    bool failed_ = false;
    std::chrono::steady_clock::time_point openedAt_{};
};

}  // namespace morvane
