// The window program's --help and --version: what asks for them, and the
// built program answering them in a child process without opening a window.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/CommandLine.h"
#include "fixtures/ChildProcess.h"
#include "texts/Version.h"

namespace morvane::test {
namespace {

// Each row goes through both parseWindowCommandLine and commandLineRequest, so the two cannot come
// to disagree on the request. The first of help and version decides it, yet files and the unknown
// option are still gathered from the whole line. Qt's options count as unknown here: "-platform
// offscreen --version" gives Version, with "offscreen" as a file and "-platform" as the unknown
// option.
TEST(CommandLineTest, HelpVersionFileAndUnknownOptionsComeFromOneReading) {
    using R = CommandLineRequest;
    const struct {
        std::vector<std::string> args;
        CommandLineRequest request;
        std::vector<std::string> files;
        // The first unknown option only, or empty for none: with "--bogus" and "-x" on one line,
        // "--bogus" is expected.
        const char* unknownOption;
    } cases[] = {
        {{}, R::Window, {}, ""},
        {{"/music/a.wav"}, R::Window, {"/music/a.wav"}, ""},
        {{"a.wav", "b.wav"}, R::Window, {"a.wav", "b.wav"}, ""},
        {{"--version"}, R::Version, {}, ""},
        {{"-V"}, R::Version, {}, ""},
        {{"--help"}, R::Help, {}, ""},
        {{"-h"}, R::Help, {}, ""},
        // Among Qt's options and the file, and the first of the two wins.
        {{"-platform", "offscreen", "--version"}, R::Version, {"offscreen"}, "-platform"},
        {{"a.wav", "--help"}, R::Help, {"a.wav"}, ""},
        {{"--help", "--version"}, R::Help, {}, ""},
        {{"-V", "--help"}, R::Version, {}, ""},
        // After "--" every argument is a file's name; and no abbreviations.
        {{"--", "--version"}, R::Window, {"--version"}, ""},
        {{"--", "-"}, R::Window, {"-"}, ""},
        {{"--"}, R::Window, {}, ""},
        {{"a.wav", "--", "-h", "b.wav"}, R::Window, {"a.wav", "-h", "b.wav"}, ""},
        {{"--vers"}, R::Window, {}, "--vers"},
        {{"-v"}, R::Window, {}, "-v"},
        {{"--bogus", "a.wav", "-x", "b"}, R::Window, {"a.wav", "b"}, "--bogus"},
        {{"--bogus", "--help"}, R::Help, {}, "--bogus"},
        // A lone dash is a name (standard input), not an option.
        {{"-"}, R::Window, {"-"}, ""},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += " " + arg;
        }
        // Names the failing row by the command a user would type. The checks below do not stop the
        // test, so the remaining rows still run.
        SCOPED_TRACE("morvane" + shown);
        const WindowCommandLine line = parseWindowCommandLine(c.args);
        EXPECT_EQ(line.request, c.request);
        EXPECT_EQ(line.files, c.files);
        EXPECT_EQ(line.unknownOption, c.unknownOption);
        EXPECT_EQ(commandLineRequest(c.args), c.request);
    }
}

#ifdef MORVANE_WINDOW_PROGRAM

// A Qt platform that does not exist: were the program to start Qt for a
// window, it would fail at once instead of answering.
ChildProcess::Setup noWindow(std::vector<std::string> args) {
    ChildProcess::Setup setup;
    setup.args = std::move(args);
    setup.env["QT_QPA_PLATFORM"] = "no-such-platform";
    return setup;
}

// Lets output with Windows line ends compare equal to texts written with plain newlines. The erase
// is needed because std::remove only moves the kept characters forward and leaves the length
// unchanged.
std::string withoutCr(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Compared as a whole, so a change to the wording or spacing of the program's help must be made
// here too.
const char* const kWindowHelp =
    "Usage: morvane [FILE]...\n"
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
    "\n"
    "Extra boards programmed with ids of their own can be given in the environment\n"
    "variable MORVANE_USB_IDS as vvvv:pppp pairs, e.g. MORVANE_USB_IDS=1d50:6081.\n";

// The last argument list puts a Qt option and its value ahead of the version option, so the
// program has to look past both to answer.
TEST(CommandLineTest, TheWindowProgramAnswersOnStandardOutput) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"-V"},
          std::vector<std::string>{"-platform", "xcb", "--version"}}) {
        SCOPED_TRACE(args.back());
        const ChildResult r = runChild(MORVANE_WINDOW_PROGRAM, noWindow(args));
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        // The version macro is joined to its neighbours by the compiler, so it has to be a string
        // literal.
        EXPECT_EQ(withoutCr(r.out), "morvane (Morvane) " MORVANE_VERSION_TEXT "\n");
        EXPECT_EQ(r.err, "");
    }
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const ChildResult r = runChild(MORVANE_WINDOW_PROGRAM, noWindow({option}));
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(withoutCr(r.out), kWindowHelp);
        EXPECT_EQ(r.err, "");
    }
}

#ifndef _WIN32
// Writes to /dev/full fail with ENOSPC. Output that does not go to a terminal is usually buffered,
// so the failure may show only when it is flushed; an exit status of 0 would mean that the program
// missed it.
TEST(CommandLineTest, AnAnswerThatCannotBeWrittenIsAFailure) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        ChildProcess::Redirects full;
        full.stdoutFile = "/dev/full";
        const ChildResult r = runChild(MORVANE_WINDOW_PROGRAM, noWindow({option}), full);
        EXPECT_EQ(r.exitStatus, 1);
        // The reason is taken from strerror instead of being spelled out, since its wording
        // differs between C libraries.
        EXPECT_EQ(r.err, "morvane: write error on standard output: " +
                             std::string(std::strerror(ENOSPC)) + "\n");
    }
}

// Neither a display nor a platform chosen: what a login over ssh or a
// service has. Empty values count as unset for Qt and for Xlib.
ChildProcess::Setup noDisplay(std::vector<std::string> args) {
    ChildProcess::Setup setup;
    setup.args = std::move(args);
    for (const char* variable :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) {
        setup.env[variable] = "";
    }
    return setup;
}

// The "--bogus" row expects the display message and status 1, not the usage error and its status
// 2: without a display, the program ends before it complains of an unknown option.
TEST(CommandLineTest, WithoutADisplayTheWindowProgramSaysSoInOneLine) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/music/a.wav"}, std::vector<std::string>{"--", "-a.wav"},
          std::vector<std::string>{"--bogus"}, std::vector<std::string>{}}) {
        // The last list is empty, and back() on an empty vector is undefined, so that case gets a
        // name of its own.
        SCOPED_TRACE(args.empty() ? std::string("no argument") : args.back());
        const ChildResult r = runChild(MORVANE_WINDOW_PROGRAM, noDisplay(args));
        // Qt aborts the process when it can load no platform plugin, which would show here as a
        // signal. Zero means that the program ended by itself, with its own message.
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.err, "morvane: cannot open the window, because no display could be opened\n");
        EXPECT_EQ(r.out, "");
    }
    // What needs no window still answers.
    const ChildResult version = runChild(MORVANE_WINDOW_PROGRAM, noDisplay({"--version"}));
    EXPECT_EQ(version.exitStatus, 0) << version.err;
    // No carriage returns to strip here, as this test is built only where _WIN32 is not defined.
    EXPECT_EQ(version.out, "morvane (Morvane) " MORVANE_VERSION_TEXT "\n");
    const ChildResult help = runChild(MORVANE_WINDOW_PROGRAM, noDisplay({"-h"}));
    EXPECT_EQ(help.exitStatus, 0) << help.err;
    EXPECT_EQ(help.out, kWindowHelp);
}

// "--vers" is among the options because an abbreviation of "--version" must be refused like any
// other unknown option.
TEST(CommandLineTest, AnOptionNeitherQtNorTheWindowKnowsIsAUsageError) {
    for (const char* option : {"--bogus", "-x", "--vers"}) {
        SCOPED_TRACE(option);
        ChildProcess::Setup setup;
        // The offscreen platform lets Qt start without a display. Qt's own option must also be
        // accepted on the way, or the message would name "-platform" instead of the option under
        // test.
        setup.args = {"-platform", "offscreen", option, "/music/a.wav"};
        const ChildResult r = runChild(MORVANE_WINDOW_PROGRAM, setup);
        // Status 2 sets a usage error apart from the 1 that a failed write or a missing display
        // gives.
        EXPECT_EQ(r.exitStatus, 2);
        // After whatever Qt had to say on its start (XDG_RUNTIME_DIR, fonts).
        const std::string usage = "morvane: unrecognized option '" + std::string(option) +
                                  "'\nTry 'morvane --help' for more information.\n";
        EXPECT_GE(r.err.size(), usage.size());
        // Only the end of the error output is compared. With 130 bytes of output and a usage text
        // of 100, the comparison starts at byte 30. Should the output be shorter than the text,
        // min makes the start 0; a plain subtraction would wrap, and substr would throw instead of
        // letting the check show the difference.
        EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), usage.size())), usage);
    }
}
#endif

#endif

}  // namespace
}  // namespace morvane::test
