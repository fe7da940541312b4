#pragma once

#include <string>

namespace morvane::test {

// A block device over a file: a Linux loop device attached for the object's
// life. Setting one up needs root and free loop devices; where that is not
// possible, attached() is false and why() says what failed.
class LoopDevice {
  public:
    // `backing` should be a whole number of 512-byte sectors long: the device
    // ends at the last whole sector.
    explicit LoopDevice(const std::string& backing);
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool attached() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    const std::string& why() const { return why_; }

  private:
    int fd_ = -1;
    std::string path_;
    std::string why_;
};

}  // namespace morvane::test
