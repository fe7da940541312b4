#include "app/CommandLine.h"

#include <QFileInfo>
#include <QString>

#include "texts/Texts.h"
#include "texts/Version.h"

namespace morvane {

CommandLineRequest commandLineRequest(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        if (arg == "--help" || arg == "-h") {
            return CommandLineRequest::Help;
        }
        if (arg == "--version" || arg == "-V") {
            return CommandLineRequest::Version;
        }
    }
    return CommandLineRequest::Window;
}

std::string windowHelpText(const std::string& program) {
    return "Usage: " + program + " [FILE]\n" +
           "Open the Morvane window, which plays 24-bit stereo PCM WAVE files into an\n"
           "FX2LP USB audio board; with FILE, start with FILE taken as if chosen in\n"
           "Open File.\n"
           "\n"
           "  -h, --help     display this help and exit\n"
           "  -V, --version  output version information and exit\n"
           "  --             the argument after it is the FILE, also when it begins\n"
           "                   with '-'\n"
           "\n"
           "Qt's own options, such as -platform and -style, are taken as well. Extra\n"
           "boards programmed with ids of their own can be given in the environment\n"
           "variable MORVANE_USB_IDS as vvvv:pppp pairs, e.g. MORVANE_USB_IDS=1d50:6081.\n"
           "morvane-play plays files from a terminal with the same commands.\n";
}

std::string windowVersionText(const std::string& program) {
    return program + " (" MORVANE_PRODUCT_NAME ") " MORVANE_VERSION_TEXT "\n";
}

std::optional<int> answerCommandLine(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLineRequest request = commandLineRequest(args);
    if (request == CommandLineRequest::Window) {
        return std::nullopt;
    }
    // As the window's message boxes are captioned: the program file's name
    // without its extension.
    const std::string program =
        argc > 0 && argv[0] != nullptr
            ? QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName().toStdString()
            : std::string("morvane");
    const std::string text =
        request == CommandLineRequest::Help ? windowHelpText(program) : windowVersionText(program);
    return showCommandLineText(program, text) ? 0 : 1;
}

}  // namespace morvane
