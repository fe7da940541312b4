#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvane {

// What the window program's command line asks for before any window opens.
enum class CommandLineRequest { Window, Help, Version };

// From the arguments after the program's name: --help or -h, and --version or
// -V, anywhere before "--" (the first of them counts). Anything else is for
// the window: Qt's own options and the file to open.
CommandLineRequest commandLineRequest(const std::vector<std::string>& args);

// The texts of --help and --version, for the program called `program`.
std::string windowHelpText(const std::string& program);
std::string windowVersionText(const std::string& program);

// Answers --help and --version without opening a window, and returns the
// program's exit status then: 0, or 1 when the text could not be written.
// Nothing when the window is to open.
std::optional<int> answerCommandLine(int argc, char** argv);

// Shows `text` where the user who started `program` reads it, and tells
// whether it could be written. On Linux and macOS it goes to standard output.
// A Windows window program has no console of its own: the text goes to the
// output it was started with when that was redirected, else to the console
// it was started from, else into a message box.
bool showCommandLineText(const std::string& program, const std::string& text);

}  // namespace morvane
