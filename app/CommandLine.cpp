/*
 * Sorts the arguments in one pass into a request, files and the first unknown option, and answers
 * a help or version request as text. The parser expects a list without the program's name, which
 * answerCommandLine strips from argv first.
 */
#include "app/CommandLine.h"

#include <QFileInfo>
#include <QString>

#include "texts/ProgramTexts.h"

namespace morvane {

namespace {

bool looksLikeOption(const std::string& arg) {
    // A lone "-" is too short to be an option and counts as a file; "--" passes and is dealt with
    // by the parser.
    return arg.size() > 1 && arg[0] == '-';
}

std::optional<CommandLineRequest> requestOf(const std::string& arg) {
    if (arg == "--help" || arg == "-h") {
        return CommandLineRequest::Help;
    }
    if (arg == "--version" || arg == "-V") {
        return CommandLineRequest::Version;
    }
    return std::nullopt;
}

}  // namespace

WindowCommandLine parseWindowCommandLine(const std::vector<std::string>& args) {
    WindowCommandLine line;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (optionsEnded || !looksLikeOption(arg)) {
            line.files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (const std::optional<CommandLineRequest> request = requestOf(arg)) {
            // Only the first request is kept: "--version --help" asks for the version.
            if (line.request == CommandLineRequest::Window) {
                line.request = *request;
            }
        } else if (line.unknownOption.empty()) {
            // Parsing goes on after an unknown option, so a later --help is still found.
            line.unknownOption = arg;
        }
    }
    return line;
}

std::string commandLineProgramName(int argc, char** argv) {
    // Only the last suffix is dropped: "/opt/tool-1.2" gives "tool-1".
    return argc > 0 && argv[0] != nullptr
               ? QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName().toStdString()
               : std::string("morvane");
}

std::optional<int> answerCommandLine(int argc, char** argv) {
    // With argc 0 both ends are argv and the list is empty.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLineRequest request = commandLineRequest(args);
    if (request == CommandLineRequest::Window) {
        return std::nullopt;
    }
    const std::string program = commandLineProgramName(argc, argv);
    const std::string text =
        request == CommandLineRequest::Help ? windowHelpText(program) : versionLine(program);
    return showCommandLineText(program, text) ? 0 : 1;
}

}  // namespace morvane
