#pragma once

#include "wave/AudioFile.h"
#include "wave/FileCause.h"

namespace morvane {

// AudioFile on the local file system. On Linux and macOS the descriptor holds
// an exclusive non-blocking flock while open; on Windows the file is opened
// with no sharing. Each platform's half lives in its own .cpp file.
class LocalAudioFile final : public AudioFile {
  public:
    LocalAudioFile() = default;
    ~LocalAudioFile() override;
    LocalAudioFile(const LocalAudioFile&) = delete;
    LocalAudioFile& operator=(const LocalAudioFile&) = delete;

    bool open(const std::string& path, uint32_t& cause) override;
    bool isOpen() const override;
    int64_t read(void* buffer, size_t n) override;
    bool seek(uint64_t offset) override;
    int64_t size() override;
    uint32_t lastError() const override { return lastError_; }
    void close() override;
    std::unique_ptr<AudioFile> another() const override {
        return std::make_unique<LocalAudioFile>();
    }

  private:
#ifdef _WIN32
    void* handle_ = nullptr;  // HANDLE; INVALID_HANDLE_VALUE is stored as nullptr
#else
    int fd_ = -1;
#endif
    uint32_t lastError_ = kCauseNone;
};

}  // namespace morvane
