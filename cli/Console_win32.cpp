/*
 * Asks Windows whether a stream is a terminal and takes the arguments from the wide command line
 * as UTF-8, while the program's name comes from argv.
 */
#include <io.h>
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include "cli/Console.h"

namespace morvane::cli {

namespace {

std::string toUtf8(const wchar_t* text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // With length -1 the count includes the closing NUL, so 1 means empty text and 0 a failed
    // conversion.
    if (bytes <= 1) {
        return std::string();
    }
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
    // Drops the NUL that the second call wrote: "ab" converts to 3 bytes and keeps 2.
    out.resize(static_cast<size_t>(bytes - 1));
    return out;
}

}  // namespace

bool isTerminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

std::vector<std::string> commandLineArguments(int /*argc*/, char** /*argv*/) {
    // argv is in the ANSI code page, which cannot spell every file name; the
    // wide command line can.
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return args;
    }
    for (int i = 1; i < count; ++i) {
        args.push_back(toUtf8(wide[i]));
    }
    // The array and its strings are one allocation, released by this single call.
    LocalFree(wide);
    return args;
}

std::string programName(int argc, char** argv) {
    std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "morvane-play";
    const size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    // A leading dot starts no extension: ".play" stays whole, while "a.b.exe" gives "a.b".
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace morvane::cli
