/*
 * Reads a file through a Win32 handle that open() takes with no sharing and close() gives back. A
 * null handle_ is the one sign of a closed file, and read, seek, size and close test it before
 * they call the system. System errors pass through causeOf: open() hands its cause out by
 * reference, read and seek leave theirs in lastError_, and size() reports only -1.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>

#include "wave/LocalAudioFile.h"

namespace morvane {

namespace {

// `err` must be fetched right after the call that failed, as a later system call may overwrite it.
// A code not listed becomes kCauseGeneric.
uint32_t causeOf(DWORD err) {
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
            return kCauseFileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_DIRECTORY:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_NO_UNICODE_TRANSLATION:
            return kCauseBadPath;
        case ERROR_TOO_MANY_OPEN_FILES:
            return kCauseTooManyOpenFiles;
        case ERROR_ACCESS_DENIED:
            return kCauseAccessDenied;
        case ERROR_INVALID_HANDLE:
            return kCauseInvalidFile;
        case ERROR_CURRENT_DIRECTORY:
            return kCauseRemoveCurrentDir;
        case ERROR_CANNOT_MAKE:
            return kCauseDirectoryFull;
        case ERROR_SEEK_ON_DEVICE:
        case ERROR_NEGATIVE_SEEK:
            return kCauseBadSeek;
        case ERROR_CRC:
        case ERROR_IO_DEVICE:
        case ERROR_SEEK:
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_READ_FAULT:
        case ERROR_GEN_FAILURE:
        case ERROR_NOT_READY:
            return kCauseHardIO;
        case ERROR_SHARING_VIOLATION:
            return kCauseSharingViolation;
        case ERROR_LOCK_VIOLATION:
            return kCauseLockViolation;
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL:
            return kCauseDiskFull;
        case ERROR_HANDLE_EOF:
            return kCauseEndOfFile;
        default:
            return kCauseGeneric;
    }
}

// The path arrives as UTF-8; the file system takes UTF-16. False when the text
// is not valid UTF-8.
bool widen(const std::string& path, std::wstring& out) {
    out.clear();
    // MultiByteToWideChar refuses a length of 0, so an empty path goes on as empty text and
    // CreateFileW reports the error.
    if (path.empty()) {
        return true;
    }
    if (path.size() > size_t(INT32_MAX)) {
        return false;
    }
    const int len = int(path.size());
    // Without an output buffer this only measures, in UTF-16 units and with no terminator, as the
    // length is given: "é.wav" is 6 bytes in and 5 units out.
    const int wide =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), len, nullptr, 0);
    if (wide <= 0) {
        return false;
    }
    out.resize(size_t(wide));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), len, &out[0], wide) ==
           wide;
}

}  // namespace

LocalAudioFile::~LocalAudioFile() {
    close();
}

bool LocalAudioFile::open(const std::string& path, uint32_t& cause) {
    // Closed first, so a failed open leaves no earlier file behind, and reopening the same path
    // does not collide with this object's own unshared handle.
    close();
    lastError_ = kCauseNone;

    std::wstring wide;
    if (!widen(path, wide)) {
        cause = kCauseBadPath;
        return false;
    }
    // Share mode 0: while the handle is open nobody else may open the file,
    // and a file another program holds open fails with a sharing violation.
    // A folder fails with "access denied", as it should.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // CreateFileW signals failure with INVALID_HANDLE_VALUE, not null; it must not reach handle_,
    // where any non-null value means open.
    if (h == INVALID_HANDLE_VALUE) {
        cause = causeOf(GetLastError());
        return false;
    }
    handle_ = h;
    cause = kCauseNone;
    return true;
}

bool LocalAudioFile::isOpen() const {
    return handle_ != nullptr;
}

int64_t LocalAudioFile::read(void* buffer, size_t n) {
    if (handle_ == nullptr) {
        lastError_ = kCauseInvalidFile;
        return -1;
    }
    // ReadFile takes at most a DWORD's worth at a time.
    auto* out = static_cast<char*>(buffer);
    size_t got = 0;
    while (got < n) {
        const size_t rest = n - got;
        // A 64-bit request of 5000000000 bytes goes out as 2147483647, 2147483647 and 705032706
        // when each part comes whole.
        const DWORD want = rest > 0x7FFFFFFFu ? DWORD(0x7FFFFFFFu) : DWORD(rest);
        DWORD done = 0;
        if (!ReadFile(static_cast<HANDLE>(handle_), out + got, want, &done, nullptr)) {
            const DWORD err = GetLastError();
            if (err == ERROR_HANDLE_EOF) {
                break;
            }
            lastError_ = causeOf(err);
            // Bytes already read win over the error: the caller gets a short count, with the cause
            // already in lastError_.
            return got > 0 ? int64_t(got) : -1;
        }
        // Success with no bytes is the end of the file; without this the loop would never finish.
        if (done == 0) {
            break;
        }
        got += done;
    }
    return int64_t(got);
}

bool LocalAudioFile::seek(uint64_t offset) {
    // QuadPart is signed, so a larger offset would turn negative.
    if (handle_ == nullptr || offset > uint64_t(INT64_MAX)) {
        lastError_ = kCauseBadSeek;
        return false;
    }
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(offset);
    if (!SetFilePointerEx(static_cast<HANDLE>(handle_), to, nullptr, FILE_BEGIN)) {
        lastError_ = causeOf(GetLastError());
        return false;
    }
    return true;
}

int64_t LocalAudioFile::size() {
    LARGE_INTEGER size;
    if (handle_ == nullptr || !GetFileSizeEx(static_cast<HANDLE>(handle_), &size)) {
        return -1;
    }
    return int64_t(size.QuadPart);
}

void LocalAudioFile::close() {
    if (handle_ != nullptr) {
        CloseHandle(static_cast<HANDLE>(handle_));
        // Makes a second close() do nothing, so the destructor may follow an explicit one.
        handle_ = nullptr;
    }
}

}  // namespace morvane
