#include <windows.h>

#include "app/CommandLine.h"

namespace morvane {

namespace {

std::wstring toWide(const std::string& text) {
    const int count =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
    return wide;
}

// Lines end with CR LF, as in the output of Windows' own programs.
std::string withCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

bool writeConsole(HANDLE console, const std::string& text) {
    const std::wstring wide = toWide(text);
    DWORD written = 0;
    return WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written,
                         nullptr) != 0 &&
           written == wide.size();
}

bool writeFile(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (WriteFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                      nullptr) == 0 ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

bool showCommandLineText(const std::string& program, const std::string& text) {
    const std::string lines = withCrLf(text);
    // Output redirected by whoever started the program: a file, a pipe, NUL.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) {
        DWORD mode = 0;
        return GetConsoleMode(out, &mode) != 0 ? writeConsole(out, lines) : writeFile(out, lines);
    }
    // A console does not wait for a window program it starts and has shown
    // its prompt again by now, so the text begins on a line of its own.
    if (AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
        const HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        const bool written =
            console != INVALID_HANDLE_VALUE && writeConsole(console, "\r\n" + lines);
        if (console != INVALID_HANDLE_VALUE) {
            CloseHandle(console);
        }
        FreeConsole();
        if (written) {
            return true;
        }
    }
    // Started from Explorer or a shortcut: no console to write to.
    MessageBoxW(nullptr, toWide(text).c_str(), toWide(program).c_str(), MB_OK);
    return true;
}

void showCommandLineError(const std::string& program, const std::string& text) {
    // A window program's standard error leads nowhere unless redirected.
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err != nullptr && err != INVALID_HANDLE_VALUE && GetFileType(err) != FILE_TYPE_UNKNOWN) {
        writeFile(err, withCrLf(text));
        return;
    }
    showCommandLineText(program, text);
}

}  // namespace morvane
