/*
 * Hands the command line to runPlayerProgram and exits with its result.
 */
#include "cli/PlayerProgram.h"

int main(int argc, char** argv) {
    return morvane::cli::runPlayerProgram(argc, argv);
}
