#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvane {

// What the window program's command line asks for before any window opens.
enum class CommandLineRequest { Window, Help, Version };

// The window program's command line, from the arguments after the program's
// name. Read twice: before Qt, for --help and --version, which must not need a
// display; and after Qt has taken its own options out, for the file and for an
// option nobody knows.
struct WindowCommandLine {
    // --help or -h, --version or -V, anywhere before "--" (the first counts).
    CommandLineRequest request = CommandLineRequest::Window;
    // Every argument that is not an option, and every one after "--", in
    // order: the files, folders and playlists the window starts with.
    std::vector<std::string> files;
    // The first argument before "--" that begins with '-' and is not one of
    // the above. Before Qt it may be one of Qt's options.
    std::string unknownOption;
};
WindowCommandLine parseWindowCommandLine(const std::vector<std::string>& args);

inline CommandLineRequest commandLineRequest(const std::vector<std::string>& args) {
    return parseWindowCommandLine(args).request;
}

// The name the program was started as, without folder and extension, as the
// window's message boxes are captioned; "morvane" when argv has none.
std::string commandLineProgramName(int argc, char** argv);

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

// Tells the user who started `program` why it cannot go on: on standard
// error, or on Windows where showCommandLineText shows its texts.
void showCommandLineError(const std::string& program, const std::string& text);

}  // namespace morvane
