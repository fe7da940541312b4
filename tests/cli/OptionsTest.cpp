/*
 * Hands argument vectors to parseOptions and compares the Options it fills, or the error text it
 * sets, with the expected values. tracksName is then asked about a parsed result, while
 * coefficientWarnings gets its five fields directly, without a parse. Nearly every parse starts
 * from a fresh Options and error string, so no row sees what an earlier one left behind; the
 * field-length test reuses one pair for its three calls.
 */
#include <gtest/gtest.h>

#include "cli/Options.h"

// The accepted spellings of the command line; what is refused, and the exit
// status that goes with it, is shown through the program itself.

namespace morvane::cli {
namespace {

using Mode = Options::Mode;

TEST(Options, AcceptsTheGnuSpellings) {
    // The fields of the second --coef in the row below, with leading space and empty field intact.
    // The first --coef has its first two fields swapped, so a parser that kept the first one would
    // fail here.
    const std::array<std::string, 5> typed = {"7fffffff", " -1", "", "0x10", "xyz"};
    const struct {
        std::vector<std::string> args;
        Mode mode;
        // An index, not a frequency: 44.1k is 5, 48k is 4, 96k is 2 and 176.4k is 1. It runs
        // opposite to the board's rate byte, where 44.1k is 00 and 48k is 01.
        std::optional<int> rate;
        std::vector<std::string> files;
        bool coef;
        // Rows that leave out the last value expect gapless to stay on; only the two --no rows set
        // it to false.
        bool gapless = true;
    } cases[] = {
        {{"a.wav"}, Mode::Play, std::nullopt, {"a.wav"}, false},
        {{"--rate", "44.1k", "a.wav"}, Mode::Play, 5, {"a.wav"}, false},
        {{"a.wav", "--rate=176.4k"}, Mode::Play, 1, {"a.wav"}, false},  // options after FILE
        {{"--ra", "96k", "a.wav"}, Mode::Play, 2, {"a.wav"}, false},    // unambiguous prefix
        {{"--coef= -1,7fffffff,,0x10,xyz", "--coef", "7fffffff, -1,,0x10,xyz", "a.wav"},
         Mode::Play,
         std::nullopt,
         {"a.wav"},
         true},
        {{"--check", "--rate", "48k", "b.wav"}, Mode::Check, 4, {"b.wav"}, false},
        {{"b.wav", "a.wav", "--rate=48k", "b.wav"},
         Mode::Play,
         4,
         {"b.wav", "a.wav", "b.wav"},
         false},  // in the order given, repeats kept
        {{"--check", "a.wav", "--", "-x"}, Mode::Check, std::nullopt, {"a.wav", "-x"}, false},
        {{"--", "--list"}, Mode::Play, std::nullopt, {"--list"}, false},  // a file named so
        {{"-"}, Mode::Play, std::nullopt, {"-"}, false},
        {{"--no-gapless", "a.wav", "b.wav"},
         Mode::Play,
         std::nullopt,
         {"a.wav", "b.wav"},
         false,
         false},
        {{"a.wav", "--no"}, Mode::Play, std::nullopt, {"a.wav"}, false, false},
        {{"--verify", "a.flac", "b.flac"}, Mode::Verify, std::nullopt, {"a.flac", "b.flac"}, false},
        {{"--veri", "a.flac"}, Mode::Verify, std::nullopt, {"a.flac"}, false},
        {{"--list"}, Mode::List, std::nullopt, {}, false},
        {{"--li", "--rate=48k"}, Mode::List, 4, {}, false},
        {{"-V", "--loud"}, Mode::Version, std::nullopt, {}, false},
        {{"a.wav", "-h"}, Mode::Help, std::nullopt, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        Options options;
        std::string error;
        ASSERT_TRUE(parseOptions(c.args, options, error)) << error;
        EXPECT_EQ(options.mode, c.mode);
        // An empty optional differs from index 0, so rows without --rate also prove that none was
        // stored.
        EXPECT_EQ(options.rateIndex, c.rate);
        EXPECT_EQ(options.files, c.files);
        EXPECT_EQ(options.gapless, c.gapless);
        // Must be an ASSERT: the next check dereferences coefText, which is undefined when it is
        // empty.
        ASSERT_EQ(options.coefText.has_value(), c.coef);
        if (c.coef) {
            EXPECT_EQ(*options.coefText, typed);  // the last --coef, fields kept as typed
        }
    }
}

// --tracks: numbers and rising ranges; each track named or not, and the
// lists refused with the one message.
TEST(Options, TracksTakeNumbersAndRisingRanges) {
    const struct {
        const char* list;
        // notNamed holds the neighbours of each range, to catch ends that are off by one; for
        // 2-5,7 these are 1, the gap at 6, and 8.
        std::vector<uint32_t> named, notNamed;
    } cases[] = {
        {"3", {3}, {2, 4}},
        {"2-5,7", {2, 3, 5, 7}, {1, 6, 8}},
        {"0,99", {0, 99}, {1, 98}},
        {"4-4", {4}, {3, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        Options options;
        std::string error;
        ASSERT_TRUE(parseOptions({"--tracks", c.list, "a.cue"}, options, error)) << error;
        for (uint32_t n : c.named) {
            EXPECT_TRUE(tracksName(options, n)) << n;
        }
        for (uint32_t n : c.notNamed) {
            EXPECT_FALSE(tracksName(options, n)) << n;
        }
    }
    Options none;
    std::string error;
    ASSERT_TRUE(parseOptions({"a.cue"}, none, error));
    // With no --tracks given, a number that was never listed still counts as named.
    EXPECT_TRUE(tracksName(none, 42));
    // 1234567890 would fit in a uint32_t, so its refusal does not depend on 32-bit overflow.
    for (const char* bad : {"", "5-2", "a", "1,,2", "-3", "2-", "1234567890", "1.5"}) {
        SCOPED_TRACE(bad);
        Options options;
        EXPECT_FALSE(parseOptions({std::string("--tracks=") + bad, "a.cue"}, options, error));
        EXPECT_EQ(error, "invalid track list '" + std::string(bad) +
                             "' for --tracks; give track numbers and ranges separated by "
                             "commas, e.g. 2-5,7");
    }
}

// --list needs no FILE, so its row is refused for the pair alone. --ver fits two options, whereas
// --veri above already settles on one.
TEST(Options, VerifyGoesWithNeitherCheckNorList) {
    const std::vector<std::vector<std::string>> refused = {
        {"--verify", "--check", "a.flac"},
        {"--list", "--verify"},
        {"--ver", "a.flac"},  // --version or --verify
    };
    for (const std::vector<std::string>& args : refused) {
        SCOPED_TRACE(args.front());
        Options options;
        std::string error;
        EXPECT_FALSE(parseOptions(args, options, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(Options, CoefficientFieldsHoldEightCharactersAsTheWindowCountsThem) {
    Options options;
    std::string error;
    // Eight characters, some of them two bytes in UTF-8: it fits.
    EXPECT_TRUE(parseOptions(
        {"--coef", "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9,0,0,0,0", "a.wav"}, options,
        error))
        << error;
    // A character outside the basic plane takes two of the eight.
    EXPECT_FALSE(parseOptions({"--coef", "1234567\U0001F600,0,0,0,0", "a.wav"}, options, error));
    EXPECT_FALSE(parseOptions({"--coef", "123456789,0,0,0,0", "a.wav"}, options, error));
}

TEST(Options, CoefficientWithCharactersAfterItsDigitsIsNamedWithTheValueSent) {
    // In 3FFFFFFG seven digits precede the G, giving 03FFFFFF. xyz has no digits for anything to
    // follow, so it draws no warning.
    const std::vector<std::string> warnings =
        coefficientWarnings({"3FFFFFFG", "-1", "xyz", "", "12 "});
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  "coefficient a0 '3FFFFFFG' has characters after its hexadecimal digits; they "
                  "are ignored, as the window ignores them, and the board gets 03FFFFFF",
                  "coefficient b2 '12 ' has characters after its hexadecimal digits; they are "
                  "ignored, as the window ignores them, and the board gets 00000012"}));
    // A leading space, a sign and a 0x prefix belong to the number; only what follows the digits
    // is reported, so ' 7' passes where '12 ' did not.
    EXPECT_TRUE(coefficientWarnings({"3FFFFFFF", "0", "0x10", "-0x1", " 7"}).empty());
}

}  // namespace
}  // namespace morvane::cli
