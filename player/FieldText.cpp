#include "player/FieldText.h"

namespace morvane {

namespace {

// Bytes of the UTF-8 sequence starting with `lead`, and the UTF-16 units of the
// character it encodes. A stray byte counts as one character of one unit.
void measure(unsigned char lead, size_t& bytes, size_t& units) {
    if (lead >= 0xF0 && lead < 0xF8) {
        bytes = 4;
        units = 2;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        bytes = 3;
        units = 1;
    } else if (lead >= 0xC0 && lead < 0xE0) {
        bytes = 2;
        units = 1;
    } else {
        bytes = 1;
        units = 1;
    }
}

}  // namespace

size_t fieldLength(const std::string& text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size();) {
        size_t bytes = 0;
        size_t n = 0;
        measure(static_cast<unsigned char>(text[i]), bytes, n);
        i += bytes;
        units += n;
    }
    return units;
}

std::string fitField(const std::string& text, size_t limit) {
    size_t units = 0;
    size_t i = 0;
    while (i < text.size()) {
        size_t bytes = 0;
        size_t n = 0;
        measure(static_cast<unsigned char>(text[i]), bytes, n);
        if (units + n > limit) {
            break;
        }
        units += n;
        i += bytes;
    }
    return text.substr(0, i);
}

}  // namespace morvane
