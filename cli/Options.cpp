/*
 * Reads the arguments from left to right into an Options, then settles the mode from what was
 * gathered. For each option, readOption finds the table entry and fetches the value, and the
 * option's own parser checks it. The mode flags and operands wait for settleMode, so their
 * conflicts are found in whatever order they were given. The first failure sets the error and ends
 * the parse; fields filled by earlier options stay filled, so after false the Options is not to be
 * used.
 */
#include "cli/Options.h"

#include <cstdio>

#include "device/RateTable.h"
#include "player/CoefficientText.h"
#include "player/FieldText.h"
#include "player/PlayerView.h"
#include "texts/CommandLineTexts.h"
#include "texts/ProgramTexts.h"

namespace morvane::cli {

namespace {

enum class Opt { Help, Version, Rate, Coef, Check, Verify, List, NoGapless, Settle, Tracks };

struct LongOption {
    const char* name;
    Opt opt;
    bool takesValue;
};

// takesValue is a promise to parseOptions: for an entry with true, readOption either sets the
// value or fails, and parseOptions dereferences it without asking. A new name can also make a
// prefix ambiguous that was accepted before.
constexpr LongOption kLongOptions[] = {
    {"help", Opt::Help, false},    {"version", Opt::Version, false},
    {"rate", Opt::Rate, true},     {"coef", Opt::Coef, true},
    {"check", Opt::Check, false},  {"verify", Opt::Verify, false},
    {"list", Opt::List, false},    {"no-gapless", Opt::NoGapless, false},
    {"settle", Opt::Settle, true}, {"tracks", Opt::Tracks, true},
};

// "192k, 176.4k, ... or 44.1k"
std::string rateChoices() {
    std::string text;
    for (size_t i = 0; i < kRates.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == kRates.size() ? " or " : ", ");
        text += kRates[i].label;
    }
    return text;
}

// "3FFFFFFF,00000000,..."
std::string defaultCoefficients() {
    std::string text;
    for (const char* field : kDefaultCoefficientTexts) {
        text += (text.empty() ? "" : ",") + std::string(field);
    }
    return text;
}

// The label must match in full, and its position in kRates becomes the rate index, so the order of
// that table carries meaning.
bool parseRate(const std::string& value, Options& options, std::string& error) {
    for (size_t i = 0; i < kRates.size(); ++i) {
        if (value == kRates[i].label) {
            options.rateIndex = static_cast<int>(i);
            return true;
        }
    }
    error = invalidRateText(value, rateChoices());
    return false;
}

// A track number of --tracks: digits, at most nine of them.
bool parseTrackNumber(const std::string& text, uint32_t& number) {
    // Nine digits give at most 999999999, which fits uint32_t, and with digits alone std::stoul
    // has nothing to throw about.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    number = uint32_t(std::stoul(text));
    return true;
}

// "3", "2-5,7": numbers and ranges, each range rising.
bool parseTracks(const std::string& value, Options& options, std::string& error) {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(',', start);
        // At the last item comma is npos, and the huge count that results makes substr take the
        // rest. A trailing comma, as in "3,", leaves an empty item, which parseTrackNumber
        // refuses.
        const std::string item = value.substr(start, comma - start);
        const size_t dash = item.find('-');
        uint32_t first = 0, last = 0;
        // A single number is read into both ends, so "2-5,7" becomes [2, 5] and [7, 7]. Only the
        // first dash splits: "1-2-3" leaves "2-3" as the upper end, which is not all digits and
        // fails.
        const bool read = dash == std::string::npos
                              ? parseTrackNumber(item, first) && parseTrackNumber(item, last)
                              : parseTrackNumber(item.substr(0, dash), first) &&
                                    parseTrackNumber(item.substr(dash + 1), last);
        if (!read || last < first) {
            error = invalidTracksText(value);
            return false;
        }
        ranges.emplace_back(first, last);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    options.tracks = std::move(ranges);
    return true;
}

bool parseCoefficients(const std::string& value, Options& options, std::string& error) {
    CoefficientTexts fields;
    size_t count = 0;
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(',', start);
        const std::string field = value.substr(start, comma - start);
        if (count < fields.size()) {
            fields[count] = field;
        }
        // Counting goes on past the last slot, though nothing more is stored, so that the error
        // can give the number of fields typed. Empty fields count too: "1,,3" is three.
        ++count;
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (count != fields.size()) {
        error = coefficientCountText(count, value);
        return false;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fieldLength(fields[i]) > kCoefLimit) {
            error = coefficientTooLongText(kCoefficientNames[i], fields[i], kCoefLimit);
            return false;
        }
    }
    options.coefText = fields;
    return true;
}

// Whole milliseconds, 0 to kSettleLimitMillis, in decimal digits only.
bool parseSettle(const std::string& value, Options& options, std::string& error) {
    unsigned ms = 0;
    bool valid = !value.empty() && value.size() <= 4;
    for (char c : value) {
        valid = valid && c >= '0' && c <= '9';
        // A character that is no digit, or a long value, may make this wrap around; unsigned
        // arithmetic allows that, and valid is already false by then. With at most four digits the
        // sum stays within 9999.
        ms = ms * 10 + unsigned(c - '0');
    }
    if (!valid || ms > kSettleLimitMillis) {
        error = invalidSettleText(value, kSettleLimitMillis);
        return false;
    }
    options.settleMillis = ms;
    return true;
}

// The long option `name` stands for: itself or the one option it begins, as
// getopt_long takes an unambiguous prefix.
const LongOption* findLongOption(const std::string& name, std::string& error) {
    const LongOption* found = nullptr;
    std::string candidates;
    int matches = 0;
    // An exact name wins at once, even if it also begins a longer one. Otherwise the matches are
    // counted: "veri" finds verify alone, while "ver" fits version and verify and is refused with
    // both listed.
    for (const LongOption& o : kLongOptions) {
        if (name == o.name) {
            return &o;
        }
        // An empty name, as in "--=x", would begin every option; the test leaves it with no match,
        // so it is reported as unrecognized.
        if (!name.empty() && std::string(o.name).compare(0, name.size(), name) == 0) {
            found = &o;
            ++matches;
            candidates += std::string(" '--") + o.name + "'";
        }
    }
    if (matches == 1) {
        return found;
    }
    error = matches == 0 ? unrecognizedOptionText(name) : ambiguousOptionText(name, candidates);
    return nullptr;
}

// One option as given: which, and its value, taken from the next argument
// when it is not attached with '='. `i` moves past what was used.
struct GivenOption {
    Opt opt = Opt::Help;
    std::optional<std::string> value;
};

// The caller must have made sure that args[i] has at least two characters and starts with '-',
// since arg[1] is read unchecked.
bool readOption(const std::vector<std::string>& args, size_t& i, GivenOption& given,
                std::string& error) {
    const std::string& arg = args[i];
    if (arg[1] != '-') {
        // Short options: only the two every GNU program has.
        if (arg != "-h" && arg != "-V") {
            error = invalidShortOptionText(arg.substr(1));
            return false;
        }
        given.opt = arg == "-h" ? Opt::Help : Opt::Version;
        return true;
    }
    const size_t eq = arg.find('=');
    // For "--rate=48k", eq is 6 and the name is the 4 characters from position 2. Without '=',
    // npos as the count takes everything after the dashes.
    const LongOption* found =
        findLongOption(arg.substr(2, eq == std::string::npos ? eq : eq - 2), error);
    if (found == nullptr) {
        return false;
    }
    const std::string shown = std::string("--") + found->name;
    given.opt = found->opt;
    if (eq != std::string::npos) {
        if (!found->takesValue) {
            error = optionTakesNoValueText(shown);
            return false;
        }
        // "--rate=" gives an empty value, not the next argument; the option's parser then decides
        // about it.
        given.value = arg.substr(eq + 1);
    } else if (found->takesValue) {
        if (i + 1 >= args.size()) {
            error = optionNeedsValueText(shown);
            return false;
        }
        // The next argument is the value whatever it looks like, even with a dash in front. Moving
        // i here keeps the loop in parseOptions from reading it again.
        given.value = args[++i];
    }
    return true;
}

// What the options and FILEs ask for together, once all are read.
bool settleMode(bool check, bool verify, bool list, const std::vector<std::string>& operands,
                Options& options, std::string& error) {
    if (check && list) {
        error = kMsgCheckWithList;
        return false;
    }
    // Check with list was refused above, so at most one of the two is set here and the message
    // names the right one.
    if (verify && (check || list)) {
        error = check ? kMsgVerifyWithCheck : kMsgVerifyWithList;
        return false;
    }
    if (list) {
        if (!operands.empty()) {
            error = listTakesNoFileText(operands[0]);
            return false;
        }
        options.mode = Options::Mode::List;
        return true;
    }
    if (operands.empty()) {
        error = kMsgMissingFile;
        return false;
    }
    // Past the tests above at most one of check and verify is set, so the order of the choice
    // below doesn't matter; with neither, the files are played.
    options.files = operands;
    options.mode = check    ? Options::Mode::Check
                   : verify ? Options::Mode::Verify
                            : Options::Mode::Play;
    return true;
}

}  // namespace

bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
    bool check = false;
    bool verify = false;
    bool list = false;
    bool optionsEnded = false;
    std::vector<std::string> operands;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is an operand, and so is everything after "--". The length test also protects
        // the look at arg[0] from an empty argument.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        GivenOption given;
        if (!readOption(args, i, given, error)) {
            return false;
        }
        switch (given.opt) {
            // Help and version end the parse at once: later arguments aren't looked at and
            // settleMode is skipped, so no FILE is needed. An error in an earlier argument still
            // comes first.
            case Opt::Help:
                options.mode = Options::Mode::Help;
                return true;
            case Opt::Version:
                options.mode = Options::Mode::Version;
                return true;
            case Opt::Rate:
                // A repeated option overwrites the value before it, so the last --rate counts.
                if (!parseRate(*given.value, options, error)) {
                    return false;
                }
                break;
            case Opt::Coef:
                if (!parseCoefficients(*given.value, options, error)) {
                    return false;
                }
                break;
            case Opt::Check:
                check = true;
                break;
            case Opt::Verify:
                verify = true;
                break;
            case Opt::List:
                list = true;
                break;
            case Opt::NoGapless:
                options.gapless = false;
                break;
            case Opt::Settle:
                if (!parseSettle(*given.value, options, error)) {
                    return false;
                }
                break;
            case Opt::Tracks:
                if (!parseTracks(*given.value, options, error)) {
                    return false;
                }
                break;
        }
    }
    return settleMode(check, verify, list, operands, options, error);
}

bool tracksName(const Options& options, uint32_t number) {
    if (!options.tracks) {
        return true;
    }
    // Both ends belong to the range, and ranges may overlap or come in any order, since one match
    // is enough.
    for (const auto& [first, last] : *options.tracks) {
        if (number >= first && number <= last) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> coefficientWarnings(const CoefficientTexts& coefText) {
    std::vector<std::string> warnings;
    for (size_t i = 0; i < coefText.size(); ++i) {
        if (!coefficientHasTrailingText(coefText[i])) {
            continue;
        }
        // Room for eight hexadecimal digits and the terminating zero.
        char value[9];
        std::snprintf(value, sizeof value, "%08X",
                      static_cast<unsigned>(coefficientValue(coefText[i])));
        warnings.push_back(coefficientTrailingText(kCoefficientNames[i], coefText[i], value));
    }
    return warnings;
}

// The default label is that of kRates[0], the rate selectedRate in cli/PlayerProgram.cpp falls
// back to without --rate; the two have to change together.
std::string usageText(const std::string& program) {
    return playerHelpText(program, rateChoices(), kRates[0].label, defaultCoefficients());
}

}  // namespace morvane::cli
