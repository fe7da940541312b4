#include "tests/support/LoopDevice.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvane::test {

LoopDevice::LoopDevice(const std::string& backing) {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        why_ = std::string("/dev/loop-control: ") + std::strerror(errno);
        return;
    }
    const int file = ::open(backing.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        why_ = backing + ": " + std::strerror(errno);
        ::close(control);
        return;
    }
    // Another program may take the free device between the two calls; then
    // ask for the next one.
    for (int attempt = 0; attempt < 20 && fd_ < 0; ++attempt) {
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) {
            why_ = std::string("LOOP_CTL_GET_FREE: ") + std::strerror(errno);
            break;
        }
        const std::string path = "/dev/loop" + std::to_string(number);
        const int device = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (device < 0) {
            why_ = path + ": " + std::strerror(errno);
            break;
        }
        if (::ioctl(device, LOOP_SET_FD, file) != 0) {
            why_ = path + ": LOOP_SET_FD: " + std::strerror(errno);
            ::close(device);
            if (errno == EBUSY) {
                continue;
            }
            break;
        }
        // Let go by the kernel once the last descriptor closes, so a test
        // that dies leaves no device behind. (Read-only: the file was.)
        loop_info64 info{};
        info.lo_flags = LO_FLAGS_AUTOCLEAR;
        std::strncpy(reinterpret_cast<char*>(info.lo_file_name), backing.c_str(), LO_NAME_SIZE - 1);
        ::ioctl(device, LOOP_SET_STATUS64, &info);
        fd_ = device;
        path_ = path;
        why_.clear();
    }
    ::close(file);
    ::close(control);
}

LoopDevice::~LoopDevice() {
    if (fd_ >= 0) {
        ::ioctl(fd_, LOOP_CLR_FD, 0);
        ::close(fd_);
    }
}

}  // namespace morvane::test
