#include "device/KnownBoards.h"
#include "base/HexDigit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace morvane {

namespace {

// Cypress (now Infineon) vendor id, which FX2LP boards keep unless their
// firmware is given an id of its own.
constexpr uint16_t kCypress = 0x04B4;

const BoardId kBuiltIn[] = {
    // An FX2LP with no firmware in its EEPROM: it enumerates with the chip's
    // boot-loader id. Firmware loaded into RAM keeps it until the next reset.
    {kCypress, 0x8613},
    // The two product ids of the example firmware in the FX2LP development
    // kit; audio-board firmware started from those examples keeps them.
    {kCypress, 0x1004},
    {kCypress, 0x1003},
};

bool isSeparator(char c) {
    return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// One to four hexadecimal digits, nothing else.
bool parseHex16(const std::string& text, uint16_t& value) {
    if (text.empty() || text.size() > 4) {
        return false;
    }
    unsigned v = 0;
    for (char c : text) {
        const int d = hexDigit(c);
        if (d < 0) {
            return false;
        }
        v = v * 16 + static_cast<unsigned>(d);
    }
    value = static_cast<uint16_t>(v);
    return true;
}

bool parsePair(const std::string& token, BoardId& id) {
    const size_t colon = token.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    return parseHex16(token.substr(0, colon), id.vendor) &&
           parseHex16(token.substr(colon + 1), id.product);
}

}  // namespace

std::vector<BoardId> builtInBoardIds() {
    return {std::begin(kBuiltIn), std::end(kBuiltIn)};
}

std::vector<BoardId> parseBoardIds(const std::string& text) {
    std::vector<BoardId> ids;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSeparator(text[i])) {
            ++i;
        }
        const size_t start = i;
        while (i < text.size() && !isSeparator(text[i])) {
            ++i;
        }
        BoardId id;
        if (i > start && parsePair(text.substr(start, i - start), id)) {
            ids.push_back(id);
        }
    }
    return ids;
}

std::vector<BoardId> knownBoardIds() {
    std::vector<BoardId> ids = builtInBoardIds();
    if (const char* extra = std::getenv(kUsbIdsVariable)) {
        for (const BoardId& id : parseBoardIds(extra)) {
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
                ids.push_back(id);
            }
        }
    }
    return ids;
}

bool isKnownBoard(uint16_t vendor, uint16_t product) {
    const std::vector<BoardId> ids = knownBoardIds();
    return std::find(ids.begin(), ids.end(), BoardId{vendor, product}) != ids.end();
}

std::string formatBoardId(const BoardId& id) {
    char text[10];
    std::snprintf(text, sizeof text, "%04x:%04x", id.vendor, id.product);
    return text;
}

}  // namespace morvane
