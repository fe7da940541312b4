#include "cli/Boards.h"
#include "device/LibusbUsbLayer.h"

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

std::vector<std::string> describeAttachedBoards() {
    std::vector<std::string> lines;
    for (const AttachedBoard& board : listAttachedBoards()) {
        lines.push_back(describeBoard(board));
    }
    return lines;
}

}  // namespace morvane::cli
