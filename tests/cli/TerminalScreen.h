#pragma once

#include <cstddef>
#include <string>

namespace morvane::test {

// What a terminal of a given width does with the bytes a program writes, as
// xterm and most terminals do it: a character written in the last column
// leaves the cursor there, waiting; the next character (not a carriage
// return) then goes to a new line. It counts those wraps and the widest
// row, in columns: the wide characters of East Asian scripts take two.
class TerminalScreen {
  public:
    explicit TerminalScreen(size_t columns) : columns_(columns) {}

    void feed(const std::string& bytes);
    // The user makes the window `columns` wide: what was past it is cut off.
    void resize(size_t columns);

    size_t wraps() const { return wraps_; }
    // The most columns any row has been written to since the last resize.
    size_t widestRow() const { return widest_; }
    // The rows begun by a line feed or a wrap.
    size_t rows() const { return rows_; }

  private:
    void put(size_t width);

    size_t columns_;
    size_t column_ = 0;         // where the next character goes
    bool waitingWrap_ = false;  // the last column was just written
    size_t wraps_ = 0;
    size_t widest_ = 0;
    size_t rows_ = 0;
    size_t rowWidest_ = 0;
};

}  // namespace morvane::test
