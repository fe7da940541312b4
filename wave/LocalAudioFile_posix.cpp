#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

#include "wave/LocalAudioFile.h"

namespace morvane {

namespace {

uint32_t openCause(int err) {
    switch (err) {
        case ENOENT:
            return kCauseFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
        case EINVAL:
            return kCauseBadPath;
        case EMFILE:
        case ENFILE:
            return kCauseTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
            return kCauseAccessDenied;
        case EWOULDBLOCK:
            return kCauseSharingViolation;
        case ENOLCK:
            return kCauseLockViolation;
        case EIO:
            return kCauseHardIO;
        default:
            return kCauseGeneric;
    }
}

uint32_t readCause(int err) {
    return err == EIO ? kCauseHardIO : kCauseGeneric;
}

}  // namespace

LocalAudioFile::~LocalAudioFile() {
    close();
}

bool LocalAudioFile::open(const std::string& path, uint32_t& cause) {
    close();
    lastError_ = kCauseNone;

    // O_NONBLOCK only for the open itself: a named pipe chosen by mistake would
    // otherwise hold the window until some writer appeared.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        cause = openCause(errno);
        return false;
    }

    auto fail = [&cause, fd](uint32_t code) {
        ::close(fd);
        cause = code;
        return false;
    };

    // Linux opens a folder for reading without complaint; it is no audio file.
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        return fail(openCause(errno));
    }
    if (S_ISDIR(st.st_mode)) {
        return fail(kCauseAccessDenied);
    }

    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return fail(openCause(errno));
    }

    // The exclusive lock stands for "no sharing": it lasts as long as the
    // descriptor, and a second open of a locked file, from this process or
    // another, fails at once with a sharing violation.
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        return fail(openCause(errno));
    }

    fd_ = fd;
    cause = kCauseNone;
    return true;
}

bool LocalAudioFile::isOpen() const {
    return fd_ >= 0;
}

int64_t LocalAudioFile::read(void* buffer, size_t n) {
    if (fd_ < 0) {
        lastError_ = kCauseInvalidFile;
        return -1;
    }
    // Whole blocks even from a pipe: read on until `n` bytes came or the end.
    auto* out = static_cast<char*>(buffer);
    const size_t limit = size_t(std::numeric_limits<ssize_t>::max());
    size_t got = 0;
    while (got < n) {
        const size_t want = n - got < limit ? n - got : limit;
        const ssize_t r = ::read(fd_, out + got, want);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            lastError_ = readCause(errno);
            // Bytes already read are handed out; the error repeats on the next call.
            return got > 0 ? int64_t(got) : -1;
        }
        if (r == 0) {
            break;
        }
        got += size_t(r);
    }
    return int64_t(got);
}

bool LocalAudioFile::seek(uint64_t offset) {
    if (fd_ < 0 || offset > uint64_t(std::numeric_limits<off_t>::max())) {
        lastError_ = kCauseBadSeek;
        return false;
    }
    if (::lseek(fd_, off_t(offset), SEEK_SET) < 0) {
        lastError_ = kCauseBadSeek;
        return false;
    }
    return true;
}

int64_t LocalAudioFile::size() {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        return -1;
    }
    if (S_ISREG(st.st_mode)) {
        return int64_t(st.st_size);
    }
    // Only a regular file's st_size is its length: a block device reports 0.
    // Its length is where its end lies; the position is put back afterwards.
    // What cannot seek (a pipe, a terminal) has no length to tell.
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here < 0) {
        return -1;
    }
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (::lseek(fd_, here, SEEK_SET) != here || end < 0) {
        return -1;
    }
    return int64_t(end);
}

void LocalAudioFile::close() {
    if (fd_ >= 0) {
        // Closing the descriptor also drops its lock.
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace morvane
