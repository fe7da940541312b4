/*
 * Pins small conversions against literal expected results: coefficient text to 32-bit values,
 * values to block bytes, seconds to a time text, and a path to its copy's path. The tests share no
 * state.
 */
#include <gtest/gtest.h>

#include "device/VendorRequests.h"
#include "player/CoefficientText.h"
#include "player/ConvertHint.h"
#include "player/TimeText.h"

namespace morvane {
namespace {

// Digits beyond 32 bits saturate before the sign counts, so 123456789 and -123456789 both give
// 0xFFFFFFFF, while -0x10 wraps to 0xFFFFFFF0.
TEST(CoefficientText, FollowsStrtoulBaseSixteenReducedTo32Bits) {
    const struct {
        const char* text;
        uint32_t value;
        // Also false when no digit was taken, as for xyz; 0x gives true, since its 0 is taken and
        // the x is left.
        bool trailing;  // characters after the digits taken
    } cases[] = {
        {"3FFFFFFF", 0x3FFFFFFF, false},
        {"7fffffff", 0x7FFFFFFF, false},
        {"FFFFFFFF", 0xFFFFFFFF, false},
        {"-1", 0xFFFFFFFF, false},
        {"-0x10", 0xFFFFFFF0, false},
        {"+a", 0xA, false},
        {"xyz", 0, false},
        {"", 0, false},
        {"0x10", 0x10, false},
        {"0X1f", 0x1F, false},
        {" 1f", 0x1F, false},
        {"\t-2", 0xFFFFFFFE, false},
        {"12zz", 0x12, true},
        {"3FFFFFFG", 0x3FFFFFF, true},
        {"12 ", 0x12, true},
        {"0x", 0, true},
        {"0xg1", 0, true},
        {"- 1", 0, false},
        {"00000000", 0, false},
        {"123456789", 0xFFFFFFFF, false},
        {"-123456789", 0xFFFFFFFF, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(coefficientValue(c.text), c.value) << '"' << c.text << '"';
        EXPECT_EQ(coefficientHasTrailingText(c.text), c.trailing) << '"' << c.text << '"';
    }
}

// The byte order is fixed whatever the machine's own: 0x01020304 goes out as 4, 3, 2, 1.
TEST(CoefficientBlock, IsFiveValuesLeastSignificantByteFirst) {
    uint8_t out[kCoefficientBlockBytes];
    putCoefficientBlock({0x3FFFFFFF, 0x01020304, 0, 0xFFFFFFFF, 0x80}, out);
    const uint8_t expected[kCoefficientBlockBytes] = {
        0xFF, 0xFF, 0xFF, 0x3F, 4, 3, 2, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0};
    EXPECT_EQ(0, memcmp(out, expected, sizeof out));
}

// 3723 is 3600 + 2 * 60 + 3. Hours neither wrap at a day nor stop at two digits, so 360000 gives
// 100.
TEST(TimeText, IsHoursMinutesSecondsInTwoDigits) {
    EXPECT_EQ(timeTextOfSeconds(0), "00:00:00");
    EXPECT_EQ(timeTextOfSeconds(3723), "01:02:03");
    EXPECT_EQ(timeTextOfSeconds(3599), "00:59:59");
    EXPECT_EQ(timeTextOfSeconds(360000), "100:00:00");
}

TEST(ConvertedPath, IsBesideTheFileWithPcmAddedToItsName) {
    const struct {
        const char* path;
        const char* copy;
    } cases[] = {
        {"tone.wav", "tone-pcm.wav"},
        {"/music/Live Set.WAV", "/music/Live Set-pcm.wav"},
        {"/music/a.b.wav", "/music/a.b-pcm.wav"},
        {"/music.d/take", "/music.d/take-pcm.wav"},  // a dot in a folder is no extension
        {"/music/.wav", "/music/.wav-pcm.wav"},      // nor is a leading one
        {"C:\\Music\\tone.wav", "C:\\Music\\tone-pcm.wav"},
        {"tone-pcm.wav", "tone-pcm-pcm.wav"},  // never the file itself
    };
    // Only the name's last dot starts an extension, so a.b.wav keeps a.b.
    for (const auto& c : cases) {
        EXPECT_EQ(convertedPath(c.path), c.copy) << c.path;
    }
}

}  // namespace
}  // namespace morvane
