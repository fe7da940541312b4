#include "cli/ConsoleWriter.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "cli/TextColumns.h"

namespace morvane::cli {

ConsoleWriter::ConsoleWriter(std::FILE* out) : out_(out) {
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::exception&) {
        // No thread to be had (memory runs short): the callers write
        // themselves, as everything is then written before they go on.
    }
}

ConsoleWriter::~ConsoleWriter() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    work_.notify_one();
    thread_.join();
}

void ConsoleWriter::message(const std::string& text, bool endLine) {
    if (thread_.joinable()) {
        try {
            Message copy{text, endLine};
            {
                std::lock_guard<std::mutex> lock(mutex_);
                messages_.push_back(std::move(copy));
            }
            work_.notify_one();
            return;
        } catch (const std::bad_alloc&) {
            // Memory ran out: written here, after what was handed over.
            flush();
        }
    }
    std::lock_guard<std::mutex> lock(writeMutex_);
    eraseLine();
    std::fputs(text.c_str(), out_);
    if (endLine) {
        std::fputc('\n', out_);
    }
    std::fflush(out_);
}

void ConsoleWriter::progress(std::string line, size_t room) {
    if (!thread_.joinable()) {
        std::lock_guard<std::mutex> lock(writeMutex_);
        drawLine(Line{std::move(line), room});
        std::fflush(out_);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        line_ = Line{std::move(line), room};
    }
    work_.notify_one();
}

void ConsoleWriter::flush() {
    if (!thread_.joinable()) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    written_.wait(lock, [&] { return messages_.empty() && !line_ && !writing_; });
}

void ConsoleWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return ending_ || !messages_.empty() || line_; });
        if (messages_.empty() && !line_) {
            return;  // ending, and all is written
        }
        writingNow_.swap(messages_);
        std::optional<Line> line = std::exchange(line_, std::nullopt);
        writing_ = true;
        lock.unlock();
        {
            // Only this thread waits while the stream is blocked.
            std::lock_guard<std::mutex> writing(writeMutex_);
            for (const Message& each : writingNow_) {
                writeMessage(each);
            }
            writingNow_.clear();
            if (line) {
                drawLine(std::move(*line));
            }
            std::fflush(out_);
        }
        lock.lock();
        writing_ = false;
        written_.notify_all();
    }
}

// What the writing thread does allocates nothing, so that a message about
// memory running out is written too.

void ConsoleWriter::writeMessage(const Message& message) {
    eraseLine();
    std::fputs(message.text.c_str(), out_);
    if (message.endLine) {
        std::fputc('\n', out_);
    }
}

// Columns, not bytes: a UTF-8 name takes fewer columns than bytes.
void ConsoleWriter::drawLine(Line line) {
    if (line.text.empty()) {
        eraseLine();
        return;
    }
    if (line.text == shown_ && line.room == room_) {
        return;
    }
    const size_t columns = textColumns(line.text);
    std::fputc('\r', out_);
    std::fputs(line.text.c_str(), out_);
    const size_t blankTo = std::min(shownColumns_, line.room);
    if (columns < blankTo) {
        // Blank what is left of a longer line.
        putRepeated(' ', blankTo - columns);
        putRepeated('\b', blankTo - columns);
    }
    shown_.swap(line.text);
    shownColumns_ = columns;
    room_ = line.room;
}

void ConsoleWriter::eraseLine() {
    if (shown_.empty()) {
        return;
    }
    std::fputc('\r', out_);
    putRepeated(' ', std::min(shownColumns_, room_));
    std::fputc('\r', out_);
    shown_.clear();
    shownColumns_ = 0;
}

void ConsoleWriter::putRepeated(char c, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        std::fputc(c, out_);
    }
}

}  // namespace morvane::cli
