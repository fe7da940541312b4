#include "cli/Options.h"

#include <cstdio>

#include "device/RateTable.h"
#include "player/CoefficientText.h"
#include "player/FieldText.h"
#include "player/PlayerView.h"
#include "texts/CommandLineTexts.h"

namespace morvane::cli {

namespace {

enum class Opt { Help, Version, Rate, Coef, Check, List, NoGapless };

struct LongOption {
    const char* name;
    Opt opt;
    bool takesValue;
};

constexpr LongOption kLongOptions[] = {
    {"help", Opt::Help, false},
    {"version", Opt::Version, false},
    {"rate", Opt::Rate, true},
    {"coef", Opt::Coef, true},
    {"check", Opt::Check, false},
    {"list", Opt::List, false},
    {"no-gapless", Opt::NoGapless, false},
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

// The long option `name` stands for: itself or the one option it begins, as
// getopt_long takes an unambiguous prefix.
const LongOption* findLongOption(const std::string& name, std::string& error) {
    const LongOption* found = nullptr;
    std::string candidates;
    int matches = 0;
    for (const LongOption& o : kLongOptions) {
        if (name == o.name) {
            return &o;
        }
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
        given.value = arg.substr(eq + 1);
    } else if (found->takesValue) {
        if (i + 1 >= args.size()) {
            error = optionNeedsValueText(shown);
            return false;
        }
        given.value = args[++i];
    }
    return true;
}

// What the options and FILEs ask for together, once all are read.
bool settleMode(bool check, bool list, const std::vector<std::string>& operands, Options& options,
                std::string& error) {
    if (check && list) {
        error = kMsgCheckWithList;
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
    options.files = operands;
    options.mode = check ? Options::Mode::Check : Options::Mode::Play;
    return true;
}

}  // namespace

bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
    bool check = false;
    bool list = false;
    bool optionsEnded = false;
    std::vector<std::string> operands;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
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
            case Opt::Help:
                options.mode = Options::Mode::Help;
                return true;
            case Opt::Version:
                options.mode = Options::Mode::Version;
                return true;
            case Opt::Rate:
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
            case Opt::List:
                list = true;
                break;
            case Opt::NoGapless:
                options.gapless = false;
                break;
        }
    }
    return settleMode(check, list, operands, options, error);
}

std::vector<std::string> coefficientWarnings(const CoefficientTexts& coefText) {
    std::vector<std::string> warnings;
    for (size_t i = 0; i < coefText.size(); ++i) {
        if (!coefficientHasTrailingText(coefText[i])) {
            continue;
        }
        char value[9];
        std::snprintf(value, sizeof value, "%08X",
                      static_cast<unsigned>(coefficientValue(coefText[i])));
        warnings.push_back(coefficientTrailingText(kCoefficientNames[i], coefText[i], value));
    }
    return warnings;
}

std::string usageText(const std::string& program) {
    return "Usage: " + program + " [OPTION]... FILE...\n" + "  or:  " + program +
           " --list\n"
           "Play 24-bit stereo PCM WAVE FILEs to an FX2LP audio board one after another,\n"
           "as the Morvane window does with Open File and Play; return when the last\n"
           "stream has ended. Every FILE is checked first. Consecutive FILEs at one rate\n"
           "play as one stream, without a gap between them.\n"
           "\n"
           "      --rate=RATE          select the rate button RATE before opening each FILE:\n"
           "                             " +
           rateChoices() + "\n" + "                             (default " + kRates[0].label +
           "); a file at one of these rates selects its own\n"
           "      --coef=A0,A1,A2,B1,B2  the five filter coefficients as hexadecimal text,\n"
           "                             at most 8 characters each\n"
           "                             (default " +
           defaultCoefficients() +
           ")\n"
           "      --check              only read each FILE's header and show what Open File\n"
           "                             would show and select; the board is not touched\n"
           "      --list               list the attached boards; board 0 is the one played to\n"
           "      --no-gapless         play each FILE as a stream of its own, with Open File\n"
           "                             and Play each, as the window would\n"
           "  -h, --help               display this help and exit\n"
           "  -V, --version            output version information and exit\n"
           "\n"
           "Messages go to standard error; with several FILEs, each is named there once,\n"
           "as it starts playing or before what is said of it (with --check, on standard\n"
           "output). On a terminal a progress line follows the stream. Ctrl-C or SIGTERM\n"
           "stops the stream as the Stop button does, and no further FILE is played.\n"
           "\n"
           "Exit status, the worst of the FILEs':\n"
           " 0  the stream played to its end or was stopped; --check: FILE is playable\n"
           " 1  a command reported a failure; --check: FILE is not playable\n"
           " 2  the command line is wrong\n"
           "\n"
           "Extra boards programmed with ids of their own can be given in the environment\n"
           "variable MORVANE_USB_IDS as vvvv:pppp pairs, e.g. MORVANE_USB_IDS=1d50:6081.\n";
}

}  // namespace morvane::cli
