/*
 * Pins the text of describeBoard: hex ids padded to four digits, decimal bus and address padded to
 * three, no port part when the list is empty.
 */
#include <gtest/gtest.h>

#include "device/LibusbUsbLayer.h"

namespace morvane {
namespace {

TEST(AttachedBoards, AreDescribedByIdBusPortsAndAddress) {
    AttachedBoard board;
    board.id = {0x04B4, 0x1004};
    board.bus = 3;
    board.address = 17;
    board.ports = {1, 4, 2};
    EXPECT_EQ(describeBoard(board), "04b4:1004 bus 003 port 1.4.2 address 017");
    board.ports.clear();
    EXPECT_EQ(describeBoard(board), "04b4:1004 bus 003 address 017");
}

}  // namespace
}  // namespace morvane
