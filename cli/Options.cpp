#include "cli/Options.h"

#include <cstdio>

#include "device/RateTable.h"
#include "player/CoefficientText.h"
#include "player/FieldText.h"
#include "player/PlayerView.h"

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

bool parseRate(const std::string& value, Options& options, std::string& error) {
    for (size_t i = 0; i < kRates.size(); ++i) {
        if (value == kRates[i].label) {
            options.rateIndex = static_cast<int>(i);
            return true;
        }
    }
    error = "invalid rate '" + value + "' for --rate; choose one of " + rateChoices();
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
        error = "--coef takes five values A0,A1,A2,B1,B2 separated by commas, not " +
                std::to_string(count) + " in '" + value + "'";
        return false;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fieldLength(fields[i]) > kCoefLimit) {
            error = std::string("coefficient ") + kCoefficientNames[i] + " '" + fields[i] +
                    "' is longer than the field's " + std::to_string(kCoefLimit) + " characters";
            return false;
        }
    }
    options.coefText = fields;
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

        Opt opt = Opt::Help;
        std::optional<std::string> value;
        bool takesValue = false;
        std::string shown;  // the option as the user gave it, for messages
        if (arg[1] == '-') {
            const size_t eq = arg.find('=');
            const std::string name = arg.substr(2, eq == std::string::npos ? eq : eq - 2);
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
            }
            const LongOption* found = nullptr;
            std::string candidates;
            int matches = 0;
            for (const LongOption& o : kLongOptions) {
                if (name == o.name) {
                    found = &o;
                    matches = 1;
                    break;
                }
                if (!name.empty() && std::string(o.name).compare(0, name.size(), name) == 0) {
                    found = &o;
                    ++matches;
                    candidates += std::string(" '--") + o.name + "'";
                }
            }
            if (matches == 0) {
                error = "unrecognized option '--" + name + "'";
                return false;
            }
            if (matches > 1) {
                error = "option '--" + name + "' is ambiguous; possibilities:";
                error += candidates;
                return false;
            }
            opt = found->opt;
            takesValue = found->takesValue;
            shown = std::string("--") + found->name;
            if (!takesValue && value) {
                error = "option '" + shown + "' doesn't allow an argument";
                return false;
            }
        } else {
            // Short options: only the two every GNU program has.
            if (arg == "-h") {
                opt = Opt::Help;
            } else if (arg == "-V") {
                opt = Opt::Version;
            } else {
                error = "invalid option -- '" + arg.substr(1) + "'";
                return false;
            }
        }

        if (takesValue && !value) {
            if (i + 1 >= args.size()) {
                error = "option '" + shown + "' requires an argument";
                return false;
            }
            value = args[++i];
        }

        switch (opt) {
            case Opt::Help:
                options.mode = Options::Mode::Help;
                return true;
            case Opt::Version:
                options.mode = Options::Mode::Version;
                return true;
            case Opt::Rate:
                if (!parseRate(*value, options, error)) {
                    return false;
                }
                break;
            case Opt::Coef:
                if (!parseCoefficients(*value, options, error)) {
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

    if (check && list) {
        error = "--check and --list cannot be used together";
        return false;
    }
    if (list) {
        if (!operands.empty()) {
            error = "--list takes no FILE, but '" + operands[0] + "' was given";
            return false;
        }
        options.mode = Options::Mode::List;
        return true;
    }
    if (operands.empty()) {
        error = "missing FILE to play";
        return false;
    }
    options.files = operands;
    options.mode = check ? Options::Mode::Check : Options::Mode::Play;
    return true;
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
        warnings.push_back(std::string("coefficient ") + kCoefficientNames[i] + " '" + coefText[i] +
                           "' has characters after its hexadecimal digits; they are ignored, "
                           "as the window ignores them, and the board gets " +
                           value);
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
           "                             (default 3FFFFFFF,00000000,00000000,00000000,00000000)\n"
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
