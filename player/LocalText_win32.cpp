/*
 * Turns text in the system's ANSI code page into UTF-8 by way of UTF-16, calling each conversion
 * twice: for the length, then to fill a buffer of that length.
 */
#include <windows.h>

#include "player/ListPaths.h"

namespace morvane {

std::string localTextToUtf8(const std::string& text) {
    // MultiByteToWideChar fails on a length of zero.
    if (text.empty()) {
        return text;
    }
    const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring w(size_t(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), w.data(), wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace morvane
