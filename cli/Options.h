#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "player/PlayerView.h"

namespace morvane::cli {

// What the command line asks for.
struct Options {
    enum class Mode { Play, Check, Verify, List, Help, Version };
    Mode mode = Mode::Play;
    // The rate button to select before Open File (0 = 192k ... 5 = 44.1k).
    std::optional<int> rateIndex;
    // The five coefficient fields as typed, a0, a1, a2, b1, b2.
    std::optional<CoefficientTexts> coefText;
    // Played (or checked) one after another, in order.
    std::vector<std::string> files;
    // --tracks: the tracks of each sheet to play, as ranges of numbers
    // [first, last]; none: every track.
    std::optional<std::vector<std::pair<uint32_t, uint32_t>>> tracks;
    // Consecutive files at one rate button play as one stream; without,
    // each file is a stream of its own.
    bool gapless = true;
    // Milliseconds of zero frames each stream begins with (--settle).
    unsigned settleMillis = 0;
};

// Parses the arguments after the program name, GNU style: long options may be
// shortened to any unambiguous prefix and take their value as "--opt=value" or
// as the next argument; "--" ends the options. False with `error` set to a
// one-line explanation when the command line is wrong.
// The longest settle time --settle takes, in milliseconds.
inline constexpr unsigned kSettleLimitMillis = 5000;

bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// Whether --tracks names track `number` (every track without it).
bool tracksName(const Options& options, uint32_t number);

// A warning for each coefficient text with characters after its hexadecimal
// digits. The window ignores those characters and so does the player; the
// warning says which value the board gets.
std::vector<std::string> coefficientWarnings(const CoefficientTexts& coefText);

// The --help text.
std::string usageText(const std::string& program);

}  // namespace morvane::cli
