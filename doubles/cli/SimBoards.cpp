// The boards of morvane-play-simboard: the program's own sources on the
// in-process simulated board, which the tests that start the program in a
// child process set up through the environment:
//
//   MORVANE_SIM_ABSENT=1          no board attached
//   MORVANE_SIM_PACED_BPS=N       transfers complete as the board plays N bytes a second
//                                 (default: each completes as it is queued)
//   MORVANE_SIM_RECORD=PATH       at exit, the board's log goes to PATH, one event a line,
//                                 and the bytes of every completed bulk transfer, in
//                                 order, to PATH.bulk
//   MORVANE_SIM_NOTIFY_PATH=PATH  the file PATH is created once MORVANE_SIM_NOTIFY_AFTER
//   MORVANE_SIM_NOTIFY_AFTER=N    bulk transfers have been queued (default 20)
//
// Log lines:
//   open | close
//   control RT RQ VVVV IIII DATA   (hex; DATA "-" when there is no data stage)
//   transfer-size EP BYTES
//   bulk EP STATUS BYTES           (STATUS: completed, cancelled, pending, ...)
//   abort EP | reset EP

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "cli/Boards.h"
#include "doubles/SimulatedBoard.h"

namespace morvane::cli {

namespace {

using Event = SimulatedBoard::Event;

const char* statusName(TransferStatus status) {
    switch (status) {
        case TransferStatus::Completed:
            return "completed";
        case TransferStatus::Pending:
            return "pending";
        case TransferStatus::Cancelled:
            return "cancelled";
        case TransferStatus::TimedOut:
            return "timed-out";
        case TransferStatus::Stalled:
            return "stalled";
        case TransferStatus::NoDevice:
            return "no-device";
        case TransferStatus::Failed:
            return "failed";
    }
    return "?";
}

long envNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

class SimBoards final : public Boards {
  public:
    SimBoards() {
        board_.setPresent(envNumber("MORVANE_SIM_ABSENT", 0) == 0);
        // The bytes are kept only for a record; a long stream would otherwise
        // leave a copy of the whole file in the board.
        board_.recordBulkBytes(std::getenv("MORVANE_SIM_RECORD") != nullptr);
        const long bps = envNumber("MORVANE_SIM_PACED_BPS", 0);
        if (bps > 0) {
            board_.setCompletion(SimulatedBoard::Completion::Paced, uint32_t(bps));
        }
        if (const char* notice = std::getenv("MORVANE_SIM_NOTIFY_PATH")) {
            const size_t after = size_t(envNumber("MORVANE_SIM_NOTIFY_AFTER", 20));
            notifier_ = std::thread([this, path = std::string(notice), after] {
                while (!ending_.load()) {
                    if (board_.waitForQueued(after, 50)) {
                        std::ofstream(path) << "queued\n";
                        return;
                    }
                }
            });
        }
    }

    ~SimBoards() override {
        ending_.store(true);
        if (notifier_.joinable()) {
            notifier_.join();
        }
        if (const char* path = std::getenv("MORVANE_SIM_RECORD")) {
            writeRecord(path);
        }
    }

    UsbLayer& usb() override { return board_; }

  private:
    void writeRecord(const std::string& path) const {
        std::ofstream log(path);
        std::ofstream bulk(path + ".bulk", std::ios::binary);
        char text[64];
        for (const Event& e : board_.events()) {
            switch (e.kind) {
                case Event::Open:
                    log << "open\n";
                    break;
                case Event::Close:
                    log << "close\n";
                    break;
                case Event::Control: {
                    std::snprintf(text, sizeof text, "control %02x %02x %04x %04x ",
                                  e.setup.bmRequestType, e.setup.bRequest, e.setup.wValue,
                                  e.setup.wIndex);
                    log << text;
                    for (uint8_t b : e.data) {
                        std::snprintf(text, sizeof text, "%02x", b);
                        log << text;
                    }
                    log << (e.data.empty() ? "-\n" : "\n");
                    break;
                }
                case Event::SetTransferSize:
                    std::snprintf(text, sizeof text, "transfer-size %02x %u\n", e.endpoint,
                                  unsigned(e.value));
                    log << text;
                    break;
                case Event::Bulk:
                    std::snprintf(text, sizeof text, "bulk %02x %s %zu\n", e.endpoint,
                                  statusName(e.status), e.data.size());
                    log << text;
                    bulk.write(reinterpret_cast<const char*>(e.data.data()),
                               std::streamsize(e.data.size()));
                    break;
                case Event::Abort:
                    std::snprintf(text, sizeof text, "abort %02x\n", e.endpoint);
                    log << text;
                    break;
                case Event::Reset:
                    std::snprintf(text, sizeof text, "reset %02x\n", e.endpoint);
                    log << text;
                    break;
            }
        }
    }

    SimulatedBoard board_;
    std::atomic<bool> ending_{false};
    std::thread notifier_;
};

}  // namespace

std::unique_ptr<Boards> openBoards() {
    return std::make_unique<SimBoards>();
}

std::vector<std::string> describeAttachedBoards() {
    if (envNumber("MORVANE_SIM_ABSENT", 0) != 0) {
        return {};
    }
    return {"simulated board"};
}

}  // namespace morvane::cli
