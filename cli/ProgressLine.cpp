#include "cli/ProgressLine.h"

#include <algorithm>

#include "cli/TextColumns.h"
#include "texts/CommandLineTexts.h"

namespace morvane::cli {

namespace {

// Narrower than this, a bar says too little to be worth its room.
constexpr size_t kNarrowestBar = 10;
// Shorter than this, a name shortened in the middle is no longer read.
constexpr size_t kShortestName = 12;

std::string bar(const ProgressParts& parts, size_t width) {
    const int64_t span = std::max<int64_t>(parts.span, 1);
    const int64_t done = std::clamp<int64_t>(parts.done, 0, span);
    const size_t filled = static_cast<size_t>(done * static_cast<int64_t>(width) / span);
    return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
}

// The bar's width and the name's columns within `room` (what is left for
// both after the time and "paused"); 0 for a part left out.
struct Shares {
    size_t bar = 0;
    size_t name = 0;
};

Shares share(size_t room, size_t nameColumns) {
    const size_t barCost = 3;                         // "[", "] "
    const size_t nameCost = nameColumns > 0 ? 1 : 0;  // the space before it
    const size_t whole = nameColumns + nameCost;
    if (room >= kFullBarWidth + barCost + whole) {
        return {kFullBarWidth, nameColumns};
    }
    if (room >= kNarrowestBar + barCost + whole) {
        return {room - barCost - whole, nameColumns};
    }
    const size_t shortest = std::min(nameColumns, kShortestName);
    if (nameColumns > 0 && room >= kNarrowestBar + barCost + shortest + nameCost) {
        return {kNarrowestBar, room - kNarrowestBar - barCost - nameCost};
    }
    if (nameColumns > 0 && room >= shortest + nameCost) {
        return {0, room - nameCost};
    }
    if (room >= kNarrowestBar + barCost) {
        return {std::min(room - barCost, kFullBarWidth), 0};
    }
    return {};
}

}  // namespace

std::string progressLine(const ProgressParts& parts, size_t columns, const std::string& ellipsis) {
    std::string after;
    if (parts.paused) {
        after = std::string(" ") + kProgressPaused;
    }
    const size_t fixed = textColumns(parts.timeText) + textColumns(after);
    const size_t room = columns > fixed ? columns - fixed : 0;
    const Shares s = share(room, textColumns(parts.name));

    std::string line = s.bar > 0 ? bar(parts, s.bar) : std::string();
    line += parts.timeText;
    if (s.name > 0) {
        line += ' ';
        line += shortenInMiddle(parts.name, s.name, ellipsis);
    }
    line += after;
    // A terminal narrower than the time itself: what fits.
    return cutToColumns(line, columns);
}

}  // namespace morvane::cli
