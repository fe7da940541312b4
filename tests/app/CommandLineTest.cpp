// The window program's --help and --version: what asks for them, and the
// built program answering them in a child process without opening a window.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/CommandLine.h"
#include "doubles/ChildProcess.h"
#include "texts/Version.h"

namespace morvane::test {
namespace {

TEST(CommandLineTest, HelpAndVersionAreAskedForBeforeTheEndOfTheOptions) {
    using R = CommandLineRequest;
    const struct {
        std::vector<std::string> args;
        CommandLineRequest request;
    } cases[] = {
        {{}, R::Window},
        {{"/music/a.wav"}, R::Window},
        {{"--version"}, R::Version},
        {{"-V"}, R::Version},
        {{"--help"}, R::Help},
        {{"-h"}, R::Help},
        // Among Qt's options and the file, and the first of the two wins.
        {{"-platform", "offscreen", "--version"}, R::Version},
        {{"a.wav", "--help"}, R::Help},
        {{"--help", "--version"}, R::Help},
        {{"-V", "--help"}, R::Version},
        // After "--" it is a file's name; and no abbreviations.
        {{"--", "--version"}, R::Window},
        {{"a.wav", "--", "-h"}, R::Window},
        {{"--vers"}, R::Window},
        {{"-v"}, R::Window},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += " " + arg;
        }
        SCOPED_TRACE("morvane" + shown);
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

std::string withoutCr(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

TEST(CommandLineTest, TheWindowProgramAnswersOnStandardOutput) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"-V"},
          std::vector<std::string>{"-platform", "xcb", "--version"}}) {
        SCOPED_TRACE(args.back());
        const ChildResult r = runChild(MORVANE_WINDOW_PROGRAM, noWindow(args));
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(withoutCr(r.out), "morvane (Morvane) " MORVANE_VERSION_TEXT "\n");
        EXPECT_EQ(r.err, "");
    }
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const ChildResult r = runChild(MORVANE_WINDOW_PROGRAM, noWindow({option}));
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        EXPECT_EQ(withoutCr(r.out), windowHelpText("morvane"));
        EXPECT_EQ(r.err, "");
    }
}

#ifndef _WIN32
TEST(CommandLineTest, AnAnswerThatCannotBeWrittenIsAFailure) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        ChildProcess::Redirects full;
        full.stdoutFile = "/dev/full";
        const ChildResult r = runChild(MORVANE_WINDOW_PROGRAM, noWindow({option}), full);
        EXPECT_EQ(r.exitStatus, 1);
        EXPECT_EQ(r.err, "morvane: write error on standard output: " +
                             std::string(std::strerror(ENOSPC)) + "\n");
    }
}
#endif

#endif

}  // namespace
}  // namespace morvane::test
