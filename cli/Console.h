#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace morvane::cli {

// True when `stream` is a terminal (a console on Windows).
bool isTerminal(std::FILE* stream);

// The program's arguments after its name, as UTF-8 (the file layer takes
// UTF-8 paths), and the program's name without folder or extension.
std::vector<std::string> commandLineArguments(int argc, char** argv);
std::string programName(int argc, char** argv);

}  // namespace morvane::cli
