#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace morvane::test {

// While it lives, what the process writes to `stream` (stdout or stderr)
// goes to a file.
class CapturedStream {
  public:
    CapturedStream(std::FILE* stream, std::string path) : stream_(stream), path_(std::move(path)) {
        std::fflush(stream_);
#ifdef _WIN32
        saved_ = _dup(_fileno(stream_));
#else
        saved_ = dup(fileno(stream_));
#endif
        if (std::FILE* into = std::fopen(path_.c_str(), "wb")) {
#ifdef _WIN32
            _dup2(_fileno(into), _fileno(stream_));
#else
            dup2(fileno(into), fileno(stream_));
#endif
            std::fclose(into);
        }
    }
    ~CapturedStream() {
        restore();
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    // Gives the stream back and returns what was written meanwhile.
    std::string restore() {
        if (saved_ >= 0) {
            std::fflush(stream_);
#ifdef _WIN32
            _dup2(saved_, _fileno(stream_));
            _close(saved_);
#else
            dup2(saved_, fileno(stream_));
            close(saved_);
#endif
            saved_ = -1;
        }
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::FILE* stream_;
    std::string path_;
    int saved_ = -1;
};

}  // namespace morvane::test
