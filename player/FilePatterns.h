#pragma once

#include <array>
#include <cctype>
#include <cstddef>
#include <string>

namespace morvane {

// Whether `name` (a file name or a path) matches one of `patterns`, each a
// "*.ext" of texts/Texts.h, in any case: the name ends in the extension and
// has something before it.
template <std::size_t N>
bool matchesFilePattern(const std::string& name, const std::array<const char*, N>& patterns) {
    for (const char* pattern : patterns) {
        const std::string end = std::string(pattern).substr(1);  // past the '*'
        if (name.size() <= end.size()) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < end.size() && same; ++i) {
            const auto c = static_cast<unsigned char>(name[name.size() - end.size() + i]);
            same = std::tolower(c) == static_cast<unsigned char>(end[i]);
        }
        if (same) {
            return true;
        }
    }
    return false;
}

}  // namespace morvane
