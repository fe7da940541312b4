#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stream/FileReader.h"
#include "stream/StreamSource.h"
#include "wave/AudioFile.h"
#include "wave/SignatureCheck.h"
#include "wave/WaveInfo.h"

namespace morvane {

// A stretch of a track: frames of a file, or silence that no file holds (a
// cue sheet's PREGAP or POSTGAP), sent as zero frames.
struct RunPart {
    bool silence = false;
    std::string path;  // a range: its file
    WaveInfo wave;     // that file as its check found it
    uint64_t firstFrame = 0;
    uint64_t frames = 0;
};

// A file of a run of files streamed as one, as its check found it; or a
// track of an album, the parts of files it is made of.
struct RunFile {
    RunFile() = default;
    RunFile(std::string path, WaveInfo wave, int64_t fileSize = -1)
        : path(std::move(path)), wave(wave), fileSize(fileSize) {}

    std::string path;  // a track: the file its first frame is in
    WaveInfo wave;
    int64_t fileSize = -1;       // -1: unknown
    std::vector<RunPart> parts;  // a track's, in order; none for a whole file
    // A FLAC file's verdict may be said for it; not for tracks played apart
    // from their album, whose signature covers frames they leave out.
    bool verdict = true;

    bool isTrack() const { return !parts.empty(); }
    uint64_t trackFrames() const;
    // The figures the stream shows while it plays: a track's length.
    WaveInfo shownWave() const;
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

// The stream of Play: the files of a run back to back, each read by the
// reader of its format, so that a single file is a run of one. The first
// file is open at its data (Play opened it); each of the others is checked
// again and opened in turn through the same `file` once the one before has
// been closed, so one file is held at a time, and each is read as it is
// then, not as it was when the run was put together. A file whose bytes are
// not a whole number of frames is followed by zeros up to the next frame, so
// the channels never swap. A file that no longer passes its check or cannot
// be had is left out, and one that cannot be read further ends there; the
// run goes on with the next. The marks say where each file starts, what was
// left out and each file's verdict, in stream order.
//
// A file played alone, as Play of the loaded file plays it, is a run of one
// that Play has named already, and whose read error ends the stream as the
// stream's own.
//
// The stream can go on from a place in any of its files (moveToByte): the file
// being read seeks; another is checked and opened again as at its turn, and
// the run goes on from there with the files after it. Either way a Starts
// mark says where the file moved to begins.
//
// A track is read part by part. A range that goes on where the reader of its
// file stands reads on, so the tracks of an album image are one read of the
// image: a FLAC image is decoded once from its start to its end, and its
// signature is checked as for a file played whole.
//
// `signature` says who compares a FLAC file's audio with its signature: its
// reader, or whoever takes the stream.
class RunSource final : public StreamSource {
  public:
    RunSource(std::shared_ptr<AudioFile> file, std::vector<RunFile> run, TurnCheck check,
              SignatureCheck signature);
    // A file played alone.
    RunSource(std::shared_ptr<AudioFile> file, RunFile alone, SignatureCheck signature);
    ~RunSource() override;
    RunSource(const RunSource&) = delete;
    RunSource& operator=(const RunSource&) = delete;

    int64_t read(void* buffer, size_t n) override;
    uint32_t lastError() const override { return error_; }
    void moveMarksTo(std::deque<StreamMark>& into) override;
    // The rule of one file over the run: the files together, the first as it
    // is now and the others as their checks found them.
    bool tooSmall(uint32_t blockSize) override;
    uint64_t expectedBytes() const override;
    bool moveToByte(size_t index, uint64_t from, uint64_t at) override;

  private:
    void openFirst();
    // Opens the next file that passes its check at byte `from` of its data
    // (the next track at byte `from` of it), with the zeros before it; false
    // when none is left.
    bool openNext(uint64_t from = 0);
    bool openTrack(size_t i, uint64_t start);
    // Goes to byte `from` of the file being read.
    void seekCurrentToByte(uint64_t from);
    // The current track from byte `from` of it: its part there, with the
    // reader of that part's file placed. False with `why` when that file
    // cannot be had.
    bool placeTrack(uint64_t from, std::vector<std::string>& why);
    bool placePart(uint64_t offset, std::vector<std::string>& why);
    // The reader of `path` at `frame`: the one reading it reads on or seeks;
    // another file is checked again and opened.
    bool readerAt(const std::string& path, const WaveInfo& wave, uint64_t frame,
                  std::vector<std::string>& why);
    // The current track's part has given its last byte: on to the next.
    void nextPart();
    // A part that ends where its FLAC file does reads on to the file's end,
    // for its signature.
    void partEnded();
    // The current file or track has given its last byte.
    void endCurrent();
    // The verdict of the file being read, once it has been read to its end.
    void sayVerdict();
    void dropReader();
    static bool hasSilence(const RunFile& track);
    // A track that is its file from its first frame on, with nothing else.
    static bool wholeFromHere(const RunFile& track);
    void closeCurrent();
    // The bytes the run's file `i` is expected to give.
    std::optional<uint64_t> expectedOf(size_t i) const;
    // A mark about the run's file `index`.
    void mark(StreamMark::Kind kind, size_t index, std::vector<std::string> messages);
    void markStart(uint64_t from);

    const std::shared_ptr<AudioFile> file_;
    const std::vector<RunFile> run_;
    const TurnCheck check_;
    const bool alone_;
    const SignatureCheck signature_;

    size_t next_ = 1;                     // the file to open next
    size_t current_ = 0;                  // the file `reader_` reads
    std::unique_ptr<FileReader> reader_;  // kept after its end until the next opens
    std::string readerPath_;              // the file `reader_` reads
    uint64_t readerAt_ = 0;               // the byte of its data it gives next
    size_t part_ = 0;                     // of the current track
    uint64_t partLeft_ = 0;               // bytes of that part still to give
    bool ended_ = false;                  // the current file or track has given its last byte
    bool verdictSaid_ = false;            // of `reader_`'s file
    bool readOn_ = false;    // the track opened last read on where the one before ended
    WaveInfo currentWave_;   // the current file's figures at its turn
    uint64_t position_ = 0;  // of the next byte read() gives
    uint64_t padding_ = 0;   // zeros to give before the current file's bytes
    uint32_t error_ = 0;     // a file played alone: its read error
    std::deque<StreamMark> marks_;
};

}  // namespace morvane
