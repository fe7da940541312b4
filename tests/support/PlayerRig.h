#pragma once

#include <cstdint>
#include <string>

#include "doubles/FaultyAudioFile.h"
#include "doubles/ScriptedView.h"
#include "doubles/SimulatedBoard.h"
#include "player/Commands.h"
#include "player/PlayerState.h"
#include "player/UiCallQueue.h"

namespace morvane::test {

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
