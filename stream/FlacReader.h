#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "stream/FileReader.h"
#include "wave/AudioFile.h"
#include "wave/SignatureCheck.h"

namespace morvane {

class FlacDecoder;

// A FLAC file decoded as it is read, on the reader's thread: opened at the
// first read, finished at its end, where libFLAC has compared the MD5
// signature unless that is left to the caller. The board's frames are
// 24-bit as they are, fewer bits shifted up to 24.
class FlacReader final : public FileReader {
  public:
    // `file` is open; the FLAC stream begins at `flacOffset` ("fLaC") and
    // decodes to `streamBytes` of the board's frames (0: STREAMINFO does not
    // say). `path` names the file in its verdict. `signature`: who compares
    // the audio with the file's MD5 signature.
    FlacReader(AudioFile& file, std::string path, uint64_t flacOffset, uint64_t streamBytes,
               SignatureCheck signature = SignatureCheck::Decoder);
    ~FlacReader() override;
    FlacReader(const FlacReader&) = delete;
    FlacReader& operator=(const FlacReader&) = delete;

    int64_t read(void* buffer, size_t n) override;
    // To the first frame, the file is decoded afresh, so that its signature
    // is checked still; anywhere else libFLAC seeks, and a seek libFLAC
    // cannot make goes on from the next frame it finds.
    bool seekToFrame(uint64_t frame) override;
    uint32_t error() const override { return cause_; }
    std::optional<FileVerdict> verdict() const override { return verdict_; }
    std::optional<uint64_t> expectedBytes() const override { return bytesOf(streamBytes_); }

    // A FLAC file's expected bytes, from its STREAMINFO's decoded size.
    static std::optional<uint64_t> bytesOf(uint64_t streamBytes) {
        return streamBytes != 0 ? std::optional<uint64_t>(streamBytes) : std::nullopt;
    }

  private:
    bool openOnce();
    void decodeAfresh();
    void end();

    AudioFile& file_;
    const std::string path_;
    const uint64_t offset_;
    const uint64_t streamBytes_;
    const SignatureCheck signature_;
    std::unique_ptr<FlacDecoder> decoder_;
    bool opened_ = false;
    bool finished_ = false;  // decoder_ has been finished
    bool ended_ = false;
    uint32_t cause_ = 0;
    std::optional<FileVerdict> verdict_;
};

}  // namespace morvane
