#include "cli/KeyDecoder.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane::cli {
namespace {

using K = TerminalKey;

std::vector<TerminalKey> decode(KeyDecoder& decoder, const std::string& bytes) {
    return decoder.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(KeyDecoderTest, TakesTheKeysAsTerminalsSendThem) {
    struct Case {
        const char* typed;
        std::vector<TerminalKey> keys;
    };
    const Case cases[] = {
        {" ", {K::PauseResume}},
        {"npqNPQ", {K::Next, K::Previous, K::Quit, K::Next, K::Previous, K::Quit}},
        {"\x1b[D\x1b[C\x1b[B\x1b[A", {K::Back10, K::Forward10, K::Back60, K::Forward60}},
        // Cursor keys in the terminal's application mode.
        {"\x1bOD\x1bOC\x1bOB\x1bOA", {K::Back10, K::Forward10, K::Back60, K::Forward60}},
        // Shift, Ctrl and function keys are sequences of their own, left out
        // whole: none of their letters counts.
        {"\x1b[1;5D\x1b[1;2A\x1b[15~\x1bOP x", {K::PauseResume}},
        // Alt with a key, and Escape alone before one.
        {"\x1bq", {K::Quit}},
        {"\x1b\x1b[C", {K::Forward10}},
        {"abc\r\n\x7f", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        KeyDecoder decoder;
        EXPECT_EQ(decode(decoder, c.typed), c.keys);
    }
}

TEST(KeyDecoderTest, ASequenceSplitOverReadsIsOneKey) {
    const std::string right = "\x1b[1;5C\x1b[C";
    for (size_t cut = 1; cut < right.size(); ++cut) {
        SCOPED_TRACE(cut);
        KeyDecoder decoder;
        std::vector<TerminalKey> keys = decode(decoder, right.substr(0, cut));
        const std::vector<TerminalKey> rest = decode(decoder, right.substr(cut));
        keys.insert(keys.end(), rest.begin(), rest.end());
        EXPECT_EQ(keys, std::vector<TerminalKey>{K::Forward10});
    }
}

}  // namespace
}  // namespace morvane::cli
