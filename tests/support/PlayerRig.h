#pragma once

#include <cstdint>
#include <string>

#include "doubles/SimulatedBoard.h"
#include "player/Commands.h"
#include "player/PlayerState.h"
#include "player/UiCallQueue.h"
#include "tests/support/ScriptedView.h"
#include "wave/LocalAudioFile.h"

namespace morvane::test {

// The real file layer, made to fail when a test says so: a read error once
// `failReadsAt` bytes have been read since the last open.
class FaultyAudioFile final : public AudioFile {
  public:
    uint64_t failReadsAt = UINT64_MAX;
    uint32_t readErrorCause = 10;

    bool open(const std::string& path, uint32_t& cause) override {
        readSoFar_ = 0;
        return real_.open(path, cause);
    }
    bool isOpen() const override { return real_.isOpen(); }
    int64_t read(void* buffer, size_t n) override;
    bool seek(uint64_t offset) override { return real_.seek(offset); }
    int64_t size() override { return real_.size(); }
    int64_t currentLength() const override { return real_.currentLength(); }
    uint32_t lastError() const override { return failed_ ? readErrorCause : real_.lastError(); }
    void close() override { real_.close(); }

  private:
    LocalAudioFile real_;
    uint64_t readSoFar_ = 0;
    bool failed_ = false;
};

// A player as the window runs it: the test's thread is the user-interface
// thread and serves the worker's window calls, the board is simulated, the
// files are real.
struct PlayerRig {
    PlayerRig();
    ~PlayerRig();

    // Open File with the dialog answering `path`.
    void openFileWith(const std::string& path);
    // Selects a rate button as a user would.
    void selectRate(int rateIndex) { screen.controls.rateIndex = rateIndex; }
    // Serves window calls until the worker has returned; false on time-out.
    bool waitForStreamEnd(unsigned timeoutMs = 10000);
    // After a stream has ended, for whatever reason: the window is back in
    // the file-loaded state showing `fullTime`, and the board, the file and
    // every transfer slot are released.
    void expectRestored(const std::string& fullTime);
    // Serves window calls until `done()`.
    bool serveUntil(const std::function<bool()>& done, unsigned timeoutMs = 10000) {
        return queue.serveUntil(done, timeoutMs);
    }

    SimulatedBoard board;
    FaultyAudioFile file;
    ScriptedView screen;
    UiCallQueue queue{screen};
    PlayerState state{queue, board, file};
};

}  // namespace morvane::test
