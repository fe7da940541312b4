#include "device/BoardWatch.h"

namespace morvane {

std::string boardStatusText(const std::vector<BoardLocation>& boards) {
    if (boards.empty()) {
        return kMsgNoBoardAttached;
    }
    const BoardLocation& board = boards.front();
    std::string text =
        "FX2LP board " + formatBoardId(board.id) + " on bus " + std::to_string(board.bus);
    for (size_t i = 0; i < board.ports.size(); ++i) {
        text += (i == 0 ? " port " : ".") + std::to_string(board.ports[i]);
    }
    if (belowHighSpeed(board.speed)) {
        text += std::string(" (") + linkSpeedName(board.speed) + ")";
    }
    return text;
}

}  // namespace morvane
