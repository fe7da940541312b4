/*
 * Builds the status line from the first board in the list, adding its link speed only when that is
 * below high speed.
 */
#include "device/BoardWatch.h"

namespace morvane {

std::string boardStatusText(const std::vector<BoardLocation>& boards) {
    if (boards.empty()) {
        return kMsgNoBoardAttached;
    }
    const BoardLocation& board = boards.front();
    return boardStatusLineText(formatBoardId(board.id), board.bus, portPathText(board.ports),
                               belowHighSpeed(board.speed) ? linkSpeedName(board.speed) : "");
}

}  // namespace morvane
