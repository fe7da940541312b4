#include "tests/support/PlayerRig.h"

#include <gtest/gtest.h>

#include <cstring>

namespace morvane::test {

PlayerRig::PlayerRig() {
    initialise(state);
}

PlayerRig::~PlayerRig() {
    // A test that failed part-way may leave a stream running: end it before
    // the board and the window go.
    if (!state.workerThread.exited()) {
        stop(state);
        waitForStreamEnd(5000);
    }
}

void PlayerRig::openFileWith(const std::string& path) {
    screen.fileAnswers.push_back(path);
    openFile(state);
}

void PlayerRig::expectRestored(const std::string& fullTime) {
    EXPECT_TRUE(screen.enabled[Button::OpenFile]);
    EXPECT_TRUE(screen.enabled[Button::Play]);
    EXPECT_FALSE(screen.enabled[Button::Stop]);
    EXPECT_EQ(screen.controls.timeText, fullTime);
    EXPECT_EQ(screen.progressPos, 0);
    EXPECT_FALSE(board.isOpen());
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(board.liveSlots(), 0u);
    EXPECT_EQ(board.inFlight(), 0u);
}

bool PlayerRig::waitForStreamEnd(unsigned timeoutMs) {
    return queue.serveUntil([this] { return state.workerThread.exited(); }, timeoutMs);
}

}  // namespace morvane::test
