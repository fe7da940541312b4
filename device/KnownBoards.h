#pragma once

// Which USB devices the player takes for an FX2LP audio board: a built-in
// table of vendor and product ids, plus the pairs the user lists in the
// environment variable MORVANE_USB_IDS (for boards programmed with an id of
// their own).

#include <cstdint>
#include <string>
#include <vector>

#include "texts/ProgramTexts.h"

namespace morvane {

struct BoardId {
    uint16_t vendor = 0;
    uint16_t product = 0;

    friend bool operator==(const BoardId& a, const BoardId& b) {
        return a.vendor == b.vendor && a.product == b.product;
    }
    friend bool operator!=(const BoardId& a, const BoardId& b) { return !(a == b); }
};

// kUsbIdsVariable (texts/ProgramTexts.h) names the environment variable with
// the user's extra boards: hexadecimal "vvvv:pppp" pairs separated by commas
// or spaces, e.g. "04b4:00f1, 1d50:6081".

// The boards every build knows.
std::vector<BoardId> builtInBoardIds();

// The pairs of a MORVANE_USB_IDS value, in order; entries that are not two
// 1- to 4-digit hexadecimal numbers joined by a colon are skipped.
std::vector<BoardId> parseBoardIds(const std::string& text);

// The built-in boards followed by those of MORVANE_USB_IDS (read on every
// call, so a changed environment counts at the next open), without repeats.
std::vector<BoardId> knownBoardIds();
bool isKnownBoard(uint16_t vendor, uint16_t product);

// "04b4:1004"
std::string formatBoardId(const BoardId& id);

}  // namespace morvane
