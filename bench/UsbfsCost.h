#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/Figures.h"

namespace morvane::bench {

// The ids of the usbfs board the libusb figure streams to (UsbfsBoard's).
inline constexpr uint16_t kUsbfsBoardVendor = 0x04B4;
inline constexpr uint16_t kUsbfsBoardProduct = 0x1004;

// The CPU cost per block of the shipped libusb build streaming to the board
// emulated at the usbfs level, against the design's floor and a bare
// single-threaded streamer on the same board in the same run.
Row usbfsCostFigure(const Options& options);

// The process that hosts one stream's board: args are the kind ("program",
// "window" or "alone"), the file, its data bytes, the first and last URB of
// the blocks measured, the board's reap wait and the ioctl account's file.
// Prints the stream's tally; returns the exit status.
int usbfsHost(const std::vector<std::string>& args);

// A floor's child process: streams the last `dataBytes` bytes of `path` to
// the usbfs board with RING_DEPTH libusb transfers. `mode` "alone": one
// thread; "window": after each completion, one call to a window thread and
// the wait for its answer. Returns the exit status.
int usbfsFloor(const std::string& mode, const std::string& path, uint64_t dataBytes);

}  // namespace morvane::bench
