#pragma once

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace morvane::cli {

// The one writer of a message stream, on a thread of its own, so that a
// terminal whose output is stopped (Ctrl-S, a stalled ssh link) or a pipe
// nobody reads holds up no caller: the caller hands the text over and goes
// on.
//
// Messages are kept, in order, however long the stream stays blocked. The
// progress line is a state: while the stream is blocked only the newest is
// kept, and it is drawn once the stream flows again. A message first takes
// the progress line off the terminal; the line comes back with the next
// progress(). When no thread can be had, the callers write themselves.
class ConsoleWriter {
  public:
    explicit ConsoleWriter(std::FILE* out);
    // Writes everything handed over, then ends its thread.
    ~ConsoleWriter();
    ConsoleWriter(const ConsoleWriter&) = delete;
    ConsoleWriter& operator=(const ConsoleWriter&) = delete;

    // `text`, with a line end when `endLine`, after everything handed over
    // before it. When memory runs short it is written at once instead.
    void message(const std::string& text, bool endLine = false);
    // The progress line to show in place of the one shown, rewritten with a
    // carriage return; an empty line takes it off the terminal. `room`: the
    // columns the line was made to fit in (its maker fits it to the
    // terminal). What is left of a longer line shown before is blanked
    // within that room only, so that the blanks never wrap on a terminal
    // just made narrower.
    void progress(std::string line, size_t room);
    // Returns once everything handed over so far is written.
    void flush();

  private:
    struct Message {
        std::string text;
        bool endLine = false;
    };

    struct Line {
        std::string text;
        size_t room = 0;
    };

    void run();
    // With writeMutex_ held.
    void writeMessage(const Message& message);
    void drawLine(Line line);
    void eraseLine();
    void putRepeated(char c, size_t n);

    std::FILE* out_;
    std::mutex mutex_;
    std::condition_variable work_;     // something was handed over, or the end
    std::condition_variable written_;  // what was handed over is written
    std::deque<Message> messages_;
    std::deque<Message> writingNow_;  // the thread's, made up front: a deque allocates
    std::optional<Line> line_;        // the newest progress line not yet drawn
    bool writing_ = false;            // the thread has taken work and writes it
    bool ending_ = false;
    std::mutex writeMutex_;  // held while writing, by the thread or a caller
    std::string shown_;      // the line on the terminal now
    size_t shownColumns_ = 0;
    size_t room_ = 0;  // the room of the line shown
    std::thread thread_;
};

}  // namespace morvane::cli
