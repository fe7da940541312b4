/*
 * Turns a link speed into display text; both public functions read one name and bit-rate pair, so
 * the short and long forms agree.
 */
#include "device/LinkSpeed.h"

#include "texts/Texts.h"

namespace morvane {

namespace {

struct SpeedTexts {
    const char* name;
    const char* bitRate;
};

SpeedTexts textsOf(LinkSpeed speed) {
    switch (speed) {
        case LinkSpeed::Low:
            return {kLowSpeedName, kLowSpeedBitRate};
        case LinkSpeed::Full:
            return {kFullSpeedName, kFullSpeedBitRate};
        case LinkSpeed::High:
            return {kHighSpeedName, kHighSpeedBitRate};
        case LinkSpeed::Super:
            return {kSuperSpeedName, kSuperSpeedBitRate};
        case LinkSpeed::Unknown:
            break;
    }
    // Empty strings rather than null: linkSpeedText dereferences the name, and callers of
    // linkSpeedName get a valid string.
    return {"", ""};
}

}  // namespace

const char* linkSpeedName(LinkSpeed speed) {
    return textsOf(speed).name;
}

std::string linkSpeedText(LinkSpeed speed) {
    const SpeedTexts texts = textsOf(speed);
    // Without this check an unknown speed would come out as " ()".
    if (*texts.name == '\0') {
        return "";
    }
    return std::string(texts.name) + " (" + texts.bitRate + ")";
}

}  // namespace morvane
