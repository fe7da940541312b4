// The bare streamer the player's CPU cost is set against: one thread, libusb
// alone, 16 transfers in flight on the bulk OUT endpoint. Once libusb's event
// handling returns, each transfer it completed gets the next block of the
// file read straight into its buffer and is queued again. No read-ahead, no
// window, no second thread: the least a stream of this board can cost.
//
// It queues where the player's worker queues, after the event handling and
// not inside its callback. On a kernel the two places cost the same calls;
// the usbfs board, whose node cannot block a poll, answers a wait that
// begins after a submission with one empty reap more (UsbfsBoard.h), and
// both streamers now meet that alike.

#include <fcntl.h>
#include <libusb.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/UsbfsStreams.h"
#include "device/VendorRequests.h"
#include "stream/StreamTiming.h"

namespace morvane::bench {

namespace {

constexpr int kTransfers = 16;
constexpr unsigned kControlTimeoutMs = 1000;

uint32_t readLittle32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Where the WAVE file's data chunk starts, and its size; false when it has
// none. The bench's own files: a RIFF header, then chunks.
bool findData(int fd, uint64_t& offset, uint64_t& size) {
    uint8_t head[12];
    if (pread(fd, head, sizeof head, 0) != ssize_t(sizeof head)) {
        return false;
    }
    for (uint64_t at = 12;;) {
        uint8_t chunk[8];
        if (pread(fd, chunk, sizeof chunk, off_t(at)) != ssize_t(sizeof chunk)) {
            return false;
        }
        const uint32_t bytes = readLittle32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            offset = at + 8;
            size = bytes;
            return true;
        }
        at += 8 + bytes + (bytes & 1);
    }
}

struct Stream {
    int fd = -1;
    uint64_t left = 0;  // of the data chunk
    bool lastQueued = false;
    bool failed = false;
    int inFlight = 0;
    std::vector<libusb_transfer*> completed;  // by the last event handling, in order
};

// Fills the transfer's buffer with the next block, the file's bytes then
// zeros, and queues it. The block the chunk does not fill is the last.
void queueNext(libusb_transfer* t, Stream& s) {
    const uint32_t block = uint32_t(t->length);
    const uint32_t want = s.left < block ? uint32_t(s.left) : block;
    uint32_t got = 0;
    while (got < want) {
        const ssize_t n = read(s.fd, t->buffer + got, want - got);
        if (n <= 0) {
            break;
        }
        got += uint32_t(n);
    }
    std::memset(t->buffer + got, 0, block - got);
    s.left -= got;
    s.lastQueued = got < block;
    if (libusb_submit_transfer(t) != 0) {
        s.failed = true;
        return;
    }
    ++s.inFlight;
}

void LIBUSB_CALL onDone(libusb_transfer* t) {
    Stream& s = *static_cast<Stream*>(t->user_data);
    --s.inFlight;
    if (t->status != LIBUSB_TRANSFER_COMPLETED) {
        s.failed = true;
    } else if (!s.lastQueued && !s.failed) {
        s.completed.push_back(t);  // reserved: no allocation here
    }
}

bool vendorOut(libusb_device_handle* handle, uint8_t request) {
    const SetupPacket setup = vendorRequest(request, 0, 0, 0);
    return libusb_control_transfer(handle, setup.bmRequestType, setup.bRequest, setup.wValue,
                                   setup.wIndex, nullptr, 0, kControlTimeoutMs) == 0;
}

int streamFile(libusb_context* context, libusb_device_handle* handle, Stream& s) {
    std::array<libusb_transfer*, kTransfers> transfers{};
    const uint32_t block = blockSizeFor(0);
    std::vector<uint8_t> buffers(size_t(kTransfers) * block);
    s.completed.reserve(kTransfers);
    for (int k = 0; k < kTransfers; ++k) {
        transfers[k] = libusb_alloc_transfer(0);
        libusb_fill_bulk_transfer(transfers[k], handle, kBulkOutAddress,
                                  &buffers[size_t(k) * block], int(block), onDone, &s, 0);
    }
    if (!vendorOut(handle, VR_START)) {
        s.failed = true;
    }
    for (int k = 0; k < kTransfers && !s.failed && !s.lastQueued; ++k) {
        queueNext(transfers[k], s);
    }
    while (s.inFlight > 0) {
        if (libusb_handle_events(context) != 0) {
            s.failed = true;
            break;
        }
        for (libusb_transfer* t : s.completed) {
            if (!s.lastQueued && !s.failed) {
                queueNext(t, s);
            }
        }
        s.completed.clear();
    }
    const bool stopped = vendorOut(handle, VR_STOP);
    for (libusb_transfer* t : transfers) {
        libusb_free_transfer(t);
    }
    return s.failed || !stopped ? 1 : 0;
}

}  // namespace

int bareStreamer(const std::string& path) {
    Stream s;
    uint64_t offset = 0;
    s.fd = open(path.c_str(), O_RDONLY);
    if (s.fd < 0 || !findData(s.fd, offset, s.left) || lseek(s.fd, off_t(offset), SEEK_SET) < 0) {
        std::fprintf(stderr, "bare streamer: cannot read %s\n", path.c_str());
        return 1;
    }
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) {
        return 1;
    }
    int status = 1;
    libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, 0x04B4, 0x1004);
    if (handle != nullptr) {
        if (libusb_claim_interface(handle, 0) == 0) {
            status = streamFile(context, handle, s);
            libusb_release_interface(handle, 0);
        }
        libusb_close(handle);
    }
    libusb_exit(context);
    close(s.fd);
    return status;
}

}  // namespace morvane::bench
