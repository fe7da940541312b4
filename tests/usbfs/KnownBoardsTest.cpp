/*
 * Checks that id pairs are parsed from text and joined to the built-in boards, and that each
 * built-in board has a udev rule. The environment variable is state shared by the whole process,
 * so the test that sets it clears it before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "device/KnownBoards.h"
#include "device/LibusbUsbLayer.h"

namespace morvane {
namespace {

// Fixes the element type, so a one-pair list is read as one BoardId and not as another vector
// constructor's arguments.
std::vector<BoardId> ids(std::initializer_list<BoardId> list) {
    return list;
}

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
        // The quotes keep an empty or blank-padded text visible in a failure.
        EXPECT_EQ(parseBoardIds(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(KnownBoards, AddsTheEnvironmentsPairsToTheBuiltInBoards) {
    // A value inherited from the shell could make 1234:5678 known too early.
    unsetenv(kUsbIdsVariable);
    EXPECT_TRUE(isKnownBoard(0x04B4, 0x8613));
    EXPECT_TRUE(isKnownBoard(0x04B4, 0x1004));
    EXPECT_TRUE(isKnownBoard(0x04B4, 0x1003));
    EXPECT_FALSE(isKnownBoard(0x04B4, 0x1005));
    EXPECT_FALSE(isKnownBoard(0x1234, 0x5678));

    // One new pair, one repeat of a built-in board and one word that is no pair: three built-in
    // boards plus one gives four.
    setenv(kUsbIdsVariable, "1234:5678,04b4:1004 nonsense", 1);
    EXPECT_TRUE(isKnownBoard(0x1234, 0x5678));
    EXPECT_TRUE(isKnownBoard(0x04B4, 0x1004));
    // Each board once, the built-in ones first.
    const std::vector<BoardId> known = knownBoardIds();
    ASSERT_EQ(known.size(), 4u);
    EXPECT_EQ(known.back(), (BoardId{0x1234, 0x5678}));
    unsetenv(kUsbIdsVariable);
    // The answer follows the variable at each call, so a list cached from the earlier calls would
    // fail here.
    EXPECT_FALSE(isKnownBoard(0x1234, 0x5678));
}

TEST(KnownBoards, DescribesAnAttachedBoard) {
    AttachedBoard board;
    board.id = {0x04B4, 0x1004};
    board.bus = 3;
    board.address = 17;
    board.ports = {1, 4, 2};
    EXPECT_EQ(describeBoard(board), "04b4:1004 bus 003 port 1.4.2 address 017");
    board.ports.clear();
    EXPECT_EQ(describeBoard(board), "04b4:1004 bus 003 address 017");
}

TEST(KnownBoards, TheUdevRuleOpensEveryBuiltInBoardToUsers) {
    std::ifstream in(MORVANE_UDEV_RULES);
    ASSERT_TRUE(in) << MORVANE_UDEV_RULES;
    std::vector<std::string> ruled;
    for (std::string line; std::getline(in, line);) {
        // All three settings must stand on one line; a rule continued on a second line would not
        // count.
        if (line.find("TAG+=\"uaccess\"") != std::string::npos &&
            line.find("MODE=\"0660\"") != std::string::npos &&
            line.find("GROUP=\"plugdev\"") != std::string::npos) {
            ruled.push_back(line);
        }
    }
    for (const BoardId& id : builtInBoardIds()) {
        // The ids are matched as text in lower-case hex, so a rule written with 04B4 would not be
        // found.
        char vendor[40], product[40];
        std::snprintf(vendor, sizeof vendor, "ATTR{idVendor}==\"%04x\"", id.vendor);
        std::snprintf(product, sizeof product, "ATTR{idProduct}==\"%04x\"", id.product);
        const bool found = std::any_of(ruled.begin(), ruled.end(), [&](const std::string& line) {
            // Vendor and product must be on the same line, or two rules for different boards could
            // pass as one.
            return line.find(vendor) != std::string::npos &&
                   line.find(product) != std::string::npos;
        });
        EXPECT_TRUE(found) << formatBoardId(id);
    }
}

}  // namespace
}  // namespace morvane
