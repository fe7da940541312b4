#pragma once

// What the two programs say on their command lines, before or instead of
// playing: --version and --help, and the failures of their standard streams
// and of the window's start. Each is written once, for both programs where
// both say it.

#include <cstring>
#include <string>

#include "texts/Texts.h"
#include "texts/Version.h"

namespace morvane {

// The environment variable with the user's extra boards (device/KnownBoards.h
// reads it).
inline constexpr const char* kUsbIdsVariable = "MORVANE_USB_IDS";

// --version: "morvane-play (Morvane) 1.0.0.1"
inline std::string versionLine(const std::string& program) {
    return program + " (" MORVANE_PRODUCT_NAME ") " MORVANE_VERSION_TEXT "\n";
}

// The last paragraph of both --help texts.
inline std::string usbIdsHelpParagraph() {
    return std::string(
               "Extra boards programmed with ids of their own can be given in the "
               "environment\nvariable ") +
           kUsbIdsVariable + " as vvvv:pppp pairs, e.g. " + kUsbIdsVariable + "=1d50:6081.\n";
}

// The window program's --help.
inline std::string windowHelpText(const std::string& program) {
    return "Usage: " + program + " [FILE]...\n" +
           "Open the Morvane window, which plays 24-bit stereo PCM WAVE files into an\n"
           "FX2LP USB audio board; with FILE, start with FILE taken as if chosen in\n"
           "Open File. Several FILEs, a folder (its audio files in name order) or an\n"
           "M3U playlist make a list that plays without a gap.\n"
           "\n"
           "  -h, --help     display this help and exit\n"
           "  -V, --version  output version information and exit\n"
           "  --             the arguments after it are FILEs, also when they begin\n"
           "                   with '-'\n"
           "\n"
           "Qt's own options, such as -platform and -style, are taken as well.\n"
           "morvane-play plays files from a terminal with the same commands.\n"
           "\n" +
           usbIdsHelpParagraph();
}

// morvane-play's --help. `rateChoices` lists the rate buttons ("192k, ... or
// 44.1k"), `defaultRate` is the one selected at start-up and
// `defaultCoefficients` the five fields' start-up texts joined by commas.
inline std::string playerHelpText(const std::string& program, const std::string& rateChoices,
                                  const std::string& defaultRate,
                                  const std::string& defaultCoefficients) {
    return "Usage: " + program + " [OPTION]... FILE...\n" + "  or:  " + program +
           " --list\n"
           "Play 24-bit stereo PCM WAVE and stereo FLAC FILEs to an FX2LP audio board one\n"
           "after another (FLAC samples of fewer bits shifted up to 24 bits),\n"
           "as the Morvane window does with Open File and Play; return when the last\n"
           "stream has ended. Every FILE is checked first. Consecutive FILEs at one rate\n"
           "play as one stream, without a gap between them.\n"
           "\n"
           "      --rate=RATE          select the rate button RATE before opening each FILE:\n"
           "                             " +
           rateChoices + "\n" + "                             (default " + defaultRate +
           "); a file at one of these rates selects its own\n"
           "      --coef=A0,A1,A2,B1,B2  the five filter coefficients as hexadecimal text,\n"
           "                             at most 8 characters each\n"
           "                             (default " +
           defaultCoefficients +
           ")\n"
           "      --settle=MS          after each stream's start, give the board MS\n"
           "                             milliseconds of silence at the stream's rate\n"
           "                             before the audio, for a board that mutes or\n"
           "                             clicks after a rate change (0 to 5000; default 0)\n"
           "      --check              only read each FILE's header and show what Open File\n"
           "                             would show and select; the board is not touched;\n"
           "                             a cue sheet (.cue), or a FLAC FILE with one inside,\n"
           "                             lists its tracks first\n"
           "      --verify             decode each FLAC FILE in full, without the board, and\n"
           "                             say whether it is bit-exact (its MD5 signature\n"
           "                             matches), damaged, or unverifiable (no signature);\n"
           "                             intact, for a file the board cannot take\n"
           "      --list               list the attached boards; board 0 is the one played to\n"
           "      --tracks=LIST        play only these tracks of each cue sheet FILE, or FLAC\n"
           "                             FILE with its sheet inside, e.g. 3 or 2-5,7\n"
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
           "When standard input is a terminal, these keys act on the stream playing:\n"
           "  Space        pause, and resume; the progress line says \"paused\" meanwhile\n"
           "  Left, Right  10 seconds back or forward in the FILE playing\n"
           "  Down, Up     60 seconds back or forward\n"
           "  n, p         the next FILE, or the previous one (after 3 seconds of a\n"
           "                 FILE, p goes back to its start)\n"
           "  q            stop, as Ctrl-C does\n"
           "\n"
           "Exit status, the worst of the FILEs':\n"
           " 0  the stream played to its end or was stopped; --check: FILE is playable\n"
           " 1  a command reported a failure (a damaged FLAC FILE among them); --check:\n"
           "    FILE is not playable; --verify: FILE is not bit-exact\n"
           " 2  the command line is wrong\n"
           "\n" +
           usbIdsHelpParagraph();
}

// Standard output could not be written; `error` is the errno of the failed
// write or flush, 0 when the stream only had its error flag set, which names
// no cause.
inline std::string writeErrorText(const std::string& program, int error) {
    return program + ": write error on standard output" +
           (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) + "\n";
}

// The window program could not start its window system: no display to open
// (on Linux, neither DISPLAY nor WAYLAND_DISPLAY leads to one).
inline std::string noDisplayText(const std::string& program) {
    return program + ": cannot open the window, because no display could be opened\n";
}

// The window program's settings could not be read (a damaged file, or one it
// may not read): it starts with its defaults.
inline std::string settingsIgnoredText(const std::string& program, const std::string& where) {
    return program + ": the settings in " + where +
           " are damaged or cannot be read; starting with the defaults\n";
}

// An argument of the window program that looks like an option and is neither
// one of its own nor one of Qt's.
inline std::string windowOptionErrorText(const std::string& program, const std::string& arg) {
    return program + ": unrecognized option '" + arg + "'\nTry '" + program +
           " --help' for more information.\n";
}

}  // namespace morvane
