/*
 * Provides the libusb-backed Boards object and the lines that list attached boards. The two paths
 * are independent: openBoards gives its caller an object that holds the USB layer by value, while
 * describeAttachedBoards needs no such object and joins each board's description to a note on its
 * access.
 */
#include "cli/Boards.h"
#include "device/LibusbUsbLayer.h"
#include "texts/CommandLineTexts.h"

namespace morvane::cli {

namespace {

class LibusbBoards final : public Boards {
  public:
    UsbLayer& usb() override { return usb_; }

  private:
    LibusbUsbLayer usb_;
};

}  // namespace

std::unique_ptr<Boards> openBoards() {
    return std::make_unique<LibusbBoards>();
}

namespace {

// After the board's place on the bus: why the player could not have it.
std::string accessNote(const OpenStatus& access) {
    switch (access.failure) {
        case OpenFailure::None:
        case OpenFailure::Absent:
            return "";
        case OpenFailure::InUse:
            return kListInUse;
        case OpenFailure::AccessDenied:
            return kListAccessDenied;
        case OpenFailure::NoDriver:
            return kListNoDriver;
        // These failures have no fixed wording, so they fall out of the switch to the text built
        // from the error value. Leaving out a default label lets compilers warn when a new
        // OpenFailure has no case.
        case OpenFailure::NoMemory:
        case OpenFailure::UsbStack:
        case OpenFailure::Other:
            break;
    }
    return listCannotOpenText(access.error);
}

}  // namespace

std::vector<std::string> describeAttachedBoards() {
    std::vector<std::string> lines;
    for (const AttachedBoard& board : listAttachedBoards()) {
        lines.push_back(describeBoard(board) + accessNote(board.access));
    }
    return lines;
}

}  // namespace morvane::cli
