/*
 * Checks which USB vendor and product pairs count as known boards. The tests go from the text
 * parser, through the merge of the user's pairs with the built-in ones, to the udev rules file
 * that must let users open the built-in ones. The user's list comes from an environment variable,
 * which is shared by the whole process, so the test that sets it also clears it before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "device/KnownBoards.h"

namespace morvane {
namespace {

std::vector<BoardId> ids(std::initializer_list<BoardId> list) {
    return list;
}

// Sets MORVANE_USB_IDS, or removes it for nullptr.
void setUsbIds(const char* value) {
#ifdef _WIN32
    // An empty value removes the variable on Windows, so nullptr means unset on both platforms.
    _putenv_s(kUsbIdsVariable, value != nullptr ? value : "");
#else
    if (value != nullptr) {
        setenv(kUsbIdsVariable, value, 1);
    } else {
        unsetenv(kUsbIdsVariable);
    }
#endif
}

// Pairs are hexadecimal without a prefix, one to four digits a side in either case, separated by
// commas or blanks. A bad entry costs itself alone: "1:2:3 1:2" yields one pair, not two.
TEST(KnownBoards, ParsesTheUsersListAndSkipsWhatIsNotAPair) {
    const struct {
        const char* text;
        std::vector<BoardId> expected;
    } cases[] = {
        {"", {}},
        {"1234:5678", ids({{0x1234, 0x5678}})},
        {"04B4:00f1,1d50:6081", ids({{0x04B4, 0x00F1}, {0x1D50, 0x6081}})},
        {"  1:2   abcd:EF01 ", ids({{0x0001, 0x0002}, {0xABCD, 0xEF01}})},
        {"1234:5678, ,,9abc:def0", ids({{0x1234, 0x5678}, {0x9ABC, 0xDEF0}})},
        // Each of these is skipped, the good pair after it kept.
        {"12345:1 1:2", ids({{1, 2}})},
        {"g000:1 1:2", ids({{1, 2}})},
        {"0x12:34 1:2", ids({{1, 2}})},
        {"1234 1:2", ids({{1, 2}})},
        {"1234: 1:2", ids({{1, 2}})},
        {":5678 1:2", ids({{1, 2}})},
        {"1:2:3 1:2", ids({{1, 2}})},
        {"1234;5678 1:2", ids({{1, 2}})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseBoardIds(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(KnownBoards, AddsTheEnvironmentsPairsToTheBuiltInBoards) {
    setUsbIds(nullptr);
    EXPECT_TRUE(isKnownBoard(0x04B4, 0x8613));
    EXPECT_TRUE(isKnownBoard(0x04B4, 0x1004));
    EXPECT_TRUE(isKnownBoard(0x04B4, 0x1003));
    EXPECT_FALSE(isKnownBoard(0x04B4, 0x1005));
    EXPECT_FALSE(isKnownBoard(0x1234, 0x5678));

    // One new pair, one that is built in already and one malformed word: the three built-in boards
    // checked above plus 1234:5678 make the 4 expected below.
    setUsbIds("1234:5678,04b4:1004 nonsense");
    EXPECT_TRUE(isKnownBoard(0x1234, 0x5678));
    EXPECT_TRUE(isKnownBoard(0x04B4, 0x1004));
    // Each board once, the built-in ones first.
    const std::vector<BoardId> known = knownBoardIds();
    ASSERT_EQ(known.size(), 4u);
    EXPECT_EQ(known.back(), (BoardId{0x1234, 0x5678}));
    setUsbIds(nullptr);
    // The variable has to be read again at each question; a list kept from the first call would
    // still hold this pair.
    EXPECT_FALSE(isKnownBoard(0x1234, 0x5678));
}

TEST(KnownBoards, TheUdevRuleOpensEveryBuiltInBoardToUsers) {
    std::ifstream in(MORVANE_UDEV_RULES);
    ASSERT_TRUE(in) << MORVANE_UDEV_RULES;
    std::vector<std::string> ruled;
    // A rule counts when its access keys and both ids stand on one line; continued lines are not
    // joined.
    for (std::string line; std::getline(in, line);) {
        if (line.find("TAG+=\"uaccess\"") != std::string::npos &&
            line.find("MODE=\"0660\"") != std::string::npos &&
            line.find("GROUP=\"plugdev\"") != std::string::npos) {
            ruled.push_back(line);
        }
    }
    for (const BoardId& id : builtInBoardIds()) {
        char vendor[40], product[40];
        // Four lowercase digits, zero-padded, as sysfs writes the ids: udev compares them as text,
        // so 04B4 in the rule would not match.
        std::snprintf(vendor, sizeof vendor, "ATTR{idVendor}==\"%04x\"", id.vendor);
        std::snprintf(product, sizeof product, "ATTR{idProduct}==\"%04x\"", id.product);
        const bool found = std::any_of(ruled.begin(), ruled.end(), [&](const std::string& line) {
            return line.find(vendor) != std::string::npos &&
                   line.find(product) != std::string::npos;
        });
        EXPECT_TRUE(found) << formatBoardId(id);
    }
}

}  // namespace
}  // namespace morvane
