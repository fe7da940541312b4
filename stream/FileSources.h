#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stream/StreamSource.h"
#include "wave/AudioFile.h"
#include "wave/FlacDecoder.h"
#include "wave/WaveInfo.h"

namespace morvane {

// The data chunk of one file, the stream of Play: `file` is open at the
// chunk's first byte, and the stream is the chunk's bytes, as far as the
// file holds them when the reader gets there. A read error ends it. The
// source holds the file and closes it when it goes.
class ChunkSource final : public StreamSource {
  public:
    ChunkSource(std::shared_ptr<AudioFile> file, uint32_t dataOffset, uint64_t dataSize)
        : file_(std::move(file)), dataOffset_(dataOffset), dataSize_(dataSize), left_(dataSize) {}
    ~ChunkSource() override { file_->close(); }
    ChunkSource(const ChunkSource&) = delete;
    ChunkSource& operator=(const ChunkSource&) = delete;

    int64_t read(void* buffer, size_t n) override;
    uint32_t lastError() const override;
    bool tooSmall(uint32_t blockSize) override;
    uint64_t expectedBytes() const override { return dataSize_; }
    bool moveTo(size_t index, uint64_t from, uint64_t at) override;

  private:
    const std::shared_ptr<AudioFile> file_;
    const uint32_t dataOffset_;
    const uint64_t dataSize_;
    uint64_t left_;
    bool seekFailed_ = false;
};

// A FLAC file decoded as the stream reads it, on the reader's thread: opened
// at the first read, finished at the end of its stream, where libFLAC has
// compared the MD5 signature. `file` is open; the stream begins at `offset`.
class FlacReading {
  public:
    FlacReading(AudioFile& file, uint64_t offset) : file_(file), offset_(offset) {
        decoder_.emplace(file, offset);
    }

    // As StreamSource::read.
    int64_t read(void* buffer, size_t n);
    uint32_t lastError() const { return cause_; }
    // The next read gives the frames from `sample` on (per channel), also
    // once the stream has ended (a decoder made afresh). False when the file
    // can no longer be opened: lastError() says why.
    bool moveTo(uint64_t sample);
    // Once the stream has ended: the sentence for the file's verdict, if it
    // has one (a file without a signature that played undamaged has none).
    bool ended() const { return ended_; }
    const FlacOutcome& outcome() const { return outcome_; }

  private:
    bool openOnce();

    AudioFile& file_;
    const uint64_t offset_;
    std::optional<FlacDecoder> decoder_;
    bool opened_ = false;
    bool finished_ = false;  // decoder_ has been finished
    bool ended_ = false;
    uint32_t cause_ = 0;
    FlacOutcome outcome_;
};

// The Verdict mark for a FLAC file decoded to its end at stream position
// `at`, the stream's file `index`, or none: bit-exact, or damaged with its
// frames and seconds. An unverifiable file says nothing.
std::optional<StreamMark> flacVerdictMark(uint64_t at, size_t index, const std::string& path,
                                          const FlacOutcome& outcome);

// A FLAC file, the stream of Play: the board's frames it decodes to (24-bit
// as they are, fewer bits shifted up to 24), and at its end its verdict.
// "File is too small." is judged on the decoded size that STREAMINFO gives;
// without one it cannot be told, and the file plays. The source holds the
// file and closes it when it goes.
class FlacSource final : public StreamSource {
  public:
    FlacSource(std::shared_ptr<AudioFile> file, std::string path, const WaveInfo& wave)
        : file_(std::move(file)),
          path_(std::move(path)),
          wave_(wave),
          reading_(*file_, wave.dataOffset) {}
    ~FlacSource() override { file_->close(); }
    FlacSource(const FlacSource&) = delete;
    FlacSource& operator=(const FlacSource&) = delete;

    int64_t read(void* buffer, size_t n) override;
    uint32_t lastError() const override { return reading_.lastError(); }
    void moveMarksTo(std::deque<StreamMark>& into) override;
    bool tooSmall(uint32_t blockSize) override;
    uint64_t expectedBytes() const override;
    bool moveTo(size_t index, uint64_t from, uint64_t at) override;

  private:
    const std::shared_ptr<AudioFile> file_;
    const std::string path_;
    const WaveInfo wave_;
    FlacReading reading_;
    uint64_t position_ = 0;
    std::deque<StreamMark> marks_;
};

// A file of a run of files streamed as one, as its check found it.
struct RunFile {
    std::string path;
    WaveInfo wave;
    int64_t fileSize = -1;  // -1: unknown
};

// What a file of a run is when its turn comes.
struct FileAtTurn {
    bool plays = false;                 // at the run's rate button; `file` is left open
    WaveInfo wave;                      // its figures as it is now
    std::vector<std::string> messages;  // why it does not play
};
// Opens `file` at `path` and checks it again as Open File would, at the run's
// rate button. Given by the front end, which knows Open File's checks.
using TurnCheck = std::function<FileAtTurn(AudioFile& file, const std::string& path)>;

// The data chunks of a run of files, back to back, as one stream. The first
// file is open at its chunk (Play opened it); each of the others is checked
// again and opened in turn through the same `file` once the one before has
// ended, so one file is held at a time, and each is read as it is then, not
// as it was when the run was put together. A file whose bytes are not a whole
// number of frames is followed by zeros up to the next frame, so the channels
// never swap. A file that no longer passes its check or cannot be had is
// left out, and one that cannot be read further ends there; the run goes on
// with the next. The marks say where each file starts and what was left out,
// in stream order. FLAC files and WAVE files mix: a FLAC file is decoded
// as it is read, and its verdict marked at its end.
//
// The stream can go on from a place in any of its files (moveTo): the file
// being read seeks; another is checked and opened again as at its turn, and
// the run goes on from there with the files after it.
class RunSource final : public StreamSource {
  public:
    RunSource(std::shared_ptr<AudioFile> file, std::vector<RunFile> run, TurnCheck check);
    ~RunSource() override { file_->close(); }
    RunSource(const RunSource&) = delete;
    RunSource& operator=(const RunSource&) = delete;

    int64_t read(void* buffer, size_t n) override;
    uint32_t lastError() const override { return 0; }
    void moveMarksTo(std::deque<StreamMark>& into) override;
    // The rule of one file over the run: from the data offsets on, the files
    // together must hold more than kRingDepth - 1 blocks.
    bool tooSmall(uint32_t blockSize) override;
    uint64_t expectedBytes() const override;
    bool moveTo(size_t index, uint64_t from, uint64_t at) override;

  private:
    // Opens the next file that passes its check and seeks, with the zeros
    // before it, at byte `from` of its data; false when none is left.
    bool openNext(uint64_t from = 0);
    // Goes to byte `from` of the file being read.
    bool seekCurrent(uint64_t from);
    // The current file's next bytes, from its chunk or its decoder.
    int64_t readCurrent(void* buffer, size_t n);
    uint32_t currentError() const;
    void endCurrent();
    void mark(StreamMark::Kind kind, size_t index, std::vector<std::string> messages);

    const std::shared_ptr<AudioFile> file_;
    const std::vector<RunFile> run_;
    const TurnCheck check_;

    size_t next_ = 1;                    // the file to open next
    size_t current_ = 0;                 // the file being read, while `reading_`
    bool reading_ = true;                // the first file is open
    uint64_t position_ = 0;              // of the next byte read() gives
    uint64_t left_ = 0;                  // of the current file's chunk
    WaveInfo currentWave_;               // the current file's figures at its turn
    uint32_t padding_ = 0;               // zeros to give before the current file's bytes
    std::unique_ptr<FlacReading> flac_;  // the current file is FLAC
    std::deque<StreamMark> marks_;
};

}  // namespace morvane
