// Files the player refuses, made by the tools users convert with: the hint
// morvane-play gives for a file sox wrote, the command in it run through a
// real shell, and every command of the user guide's table of refused files run
// on a file made for its row. Each copy must pass --check and play to the
// simulated board.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "fixtures/ChildProcess.h"
#include "fixtures/WaveFixture.h"
#include "player/ConvertHint.h"
#include "tests/fixtures/DeliveryLines.h"
#include "tests/fixtures/StreamExpect.h"
#include "wave/LocalAudioFile.h"
#include "wave/WaveHeaderReader.h"

namespace morvane::test {
namespace {

const std::string kSimPlayer = MORVANE_PLAY_SIM;
const std::string kUserGuide = MORVANE_USER_GUIDE;

ChildResult shell(const std::string& command) {
    ChildProcess::Setup setup;
    setup.args = {"-c", command};
    return runChild("/bin/sh", setup);
}

// The tool's full path, or "" when it is not installed.
std::string toolPath(const std::string& name) {
    const ChildResult r = shell("command -v " + name);
    return r.exitStatus == 0 && !r.out.empty() ? r.out.substr(0, r.out.find('\n')) : "";
}

// Runs sox with these arguments, no shell in between.
ChildResult sox(const std::vector<std::string>& args) {
    ChildProcess::Setup setup;
    setup.args = args;
    return runChild(toolPath("sox"), setup);
}

ChildResult player(const std::vector<std::string>& args, const std::string& boardLog = "") {
    ChildProcess::Setup setup;
    setup.args = args;
    if (!boardLog.empty()) {
        setup.env["MORVANE_SIM_RECORD"] = boardLog;
    }
    return runChild(kSimPlayer, setup);
}

std::string singleQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The bytes of the file's "data" chunk, as the header reader finds it.
std::vector<uint8_t> dataChunk(const std::string& path) {
    LocalAudioFile file;
    uint32_t cause = 0;
    if (!file.open(path, cause)) {
        return {};
    }
    WaveInfo info;
    WaveHeaderReader::read(file, info);
    file.close();
    const std::vector<uint8_t> all = fileBytes(path);
    if (uint64_t(info.dataOffset) + info.dataSize > all.size()) {
        return {};
    }
    return std::vector<uint8_t>(all.begin() + info.dataOffset,
                                all.begin() + long(info.dataOffset + info.dataSize));
}

bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

// What a playable copy must do: pass --check at one of the six rates, and play
// to its end on the board with no message.
void expectPlayable(const std::string& path, const std::string& boardLog) {
    const ChildResult check = player({"--check", path});
    EXPECT_EQ(check.exitStatus, 0) << check.err;
    EXPECT_EQ(check.err, "");
    bool knownRate = false;
    for (const char* hz : {"44100", "48000", "88200", "96000", "176400", "192000"}) {
        knownRate |= check.out.find("sample rate: " + std::string(hz) + " Hz\n") == 0;
    }
    EXPECT_TRUE(knownRate) << check.out;

    const ChildResult play = player({path}, boardLog);
    EXPECT_EQ(play.exitStatus, 0);
    EXPECT_EQ(withoutStreamNotes(play.err), "");
    EXPECT_EQ(play.out, "");
}

class RefusedFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (toolPath("sox").empty()) {
            GTEST_SKIP() << "sox is not installed (scripts/setup installs it): the converting "
                            "commands cannot be checked";
        }
    }

    TempDir dir;
};

TEST_F(RefusedFilesTest, FileSoxWritesGetsACommandThatMakesItPlayable) {
    // A name each shell would take apart if it were quoted carelessly: were
    // the substitutions run, INJECTED would show on the shell's error output.
    const std::string name = "it's \"24\" $(echo INJECTED >&2) `echo INJECTED >&2` !! \\ tone.wav";
    const std::string tone = dir.file(name);
    const ChildResult made =
        sox({"-n", "-r", "48000", "-b", "24", "-c", "2", tone, "synth", "3", "sine", "440"});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const std::vector<uint8_t> samples = dataChunk(tone);
    ASSERT_EQ(samples.size(), 3u * 48000 * 6);

    const ChildResult check = player({"--check", tone});
    EXPECT_EQ(check.exitStatus, 1);
    const std::string intro = std::string(kMsgNotPcm) +
                              "\nThis file holds 24-bit stereo PCM in the extensible WAVE format, "
                              "as sox and ffmpeg write it. Convert it with: ";
    ASSERT_EQ(check.err.compare(0, intro.size(), intro), 0) << check.err;
    ASSERT_EQ(check.err.back(), '\n');
    const std::string command = check.err.substr(intro.size(), check.err.size() - intro.size() - 1);
    EXPECT_EQ(command.compare(0, 4, "sox "), 0) << command;

    // Play sends nothing for it either.
    const std::string boardLog = dir.file("board.log");
    const ChildResult refused = player({tone}, boardLog);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err, check.err);
    EXPECT_EQ(fileBytes(boardLog + ".bulk").size(), 0u);

    const ChildResult converted = shell(command);
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;
    EXPECT_EQ(converted.err, "");  // no INJECTED, and sox had nothing to say
    const std::string copy = convertedPath(tone);
    ASSERT_TRUE(exists(copy)) << copy;

    // The same samples in the plain form, sent to the board as they lie in
    // the file, the last block filled up with zeros.
    EXPECT_TRUE(dataChunk(copy) == samples);
    expectPlayable(copy, boardLog);
    std::vector<uint8_t> stream = samples;
    stream.resize((samples.size() / kSmallBlock + 1) * kSmallBlock, 0);
    EXPECT_TRUE(fileBytes(boardLog + ".bulk") == stream);
}

// A 16-bit stereo file keeps its refusal, with the flac command that makes
// a FLAC copy; the copy plays, each sample shifted up to 24 bits.
TEST_F(RefusedFilesTest, SixteenBitFileGetsAFlacCommandThatMakesItPlayable) {
    if (toolPath("flac").empty()) {
        GTEST_SKIP() << "flac is not installed (scripts/setup installs it)";
    }
    const std::string tone = dir.file("it's a tone.wav");
    const ChildResult made = sox({"-n", "-r", "44100", "-b", "16", "-c", "2", "-t", "wavpcm", tone,
                                  "synth", "2", "sine", "440", "sine", "660"});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const std::vector<uint8_t> samples = dataChunk(tone);
    ASSERT_EQ(samples.size(), 2u * 44100 * 4);

    const ChildResult check = player({"--check", tone});
    EXPECT_EQ(check.exitStatus, 1);
    const std::string intro = std::string(kMsgNot24Bit) + "\n" + kMsgConvertWithFlac;
    ASSERT_EQ(check.err.compare(0, intro.size(), intro), 0) << check.err;
    const std::string command =
        "flac " + check.err.substr(intro.size(), check.err.size() - intro.size() - 1);

    const ChildResult converted = shell(command + " 2>/dev/null");
    ASSERT_EQ(converted.exitStatus, 0) << command;
    const std::string copy = dir.file("it's a tone.flac");
    ASSERT_TRUE(exists(copy)) << copy;

    const ChildResult checked = player({"--check", copy});
    EXPECT_EQ(checked.exitStatus, 0) << checked.err;
    const std::string boardLog = dir.file("board.log");
    const ChildResult play = player({copy}, boardLog);
    EXPECT_EQ(play.exitStatus, 0);
    EXPECT_EQ(withoutSignalPath(play.err), formatMessage(kMsgReachedBoardFlac, copy, 0) + "\n");
    // Each 16-bit sample as the 24-bit one with a zero low byte.
    std::vector<uint8_t> stream;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        stream.insert(stream.end(), {0, samples[i], samples[i + 1]});
    }
    stream.resize((stream.size() / kSmallBlock + 1) * kSmallBlock, 0);
    EXPECT_TRUE(fileBytes(boardLog + ".bulk") == stream);
}

// ---- The user guide's table ----

struct Row {
    std::string message;  // the first cell, without its quotes
    // The third cell's sox and sndfile-convert commands that convert IN.
    std::vector<std::string> commands;
};

// The rows of the table under "## Files Morvane refuses".
std::vector<Row> guideRows() {
    std::ifstream in(kUserGuide);
    std::vector<Row> rows;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, 3, "## ") == 0) {
            inSection = line == "## Files Morvane refuses";
            continue;
        }
        if (!inSection || line.compare(0, 2, "| ") != 0 || line.compare(0, 9, "| message") == 0) {
            continue;
        }
        std::vector<std::string> cells;
        std::stringstream cellsIn(line.substr(2));
        for (std::string cell; std::getline(cellsIn, cell, '|');) {
            cells.push_back(cell);
        }
        if (cells.size() < 3) {
            continue;
        }
        Row row;
        row.message = cells[0].substr(cells[0].find_first_not_of(" \""));
        const std::string& how = cells[2];
        for (size_t open = how.find('`'); open != std::string::npos;) {
            const size_t close = how.find('`', open + 1);
            if (close == std::string::npos) {
                break;
            }
            const std::string code = how.substr(open + 1, close - open - 1);
            const bool converts = code.find(" IN ") != std::string::npos;
            if (converts &&
                (code.compare(0, 4, "sox ") == 0 || code.compare(0, 16, "sndfile-convert ") == 0)) {
                row.commands.push_back(code);
            }
            open = how.find('`', close + 1);
        }
        rows.push_back(row);
    }
    return rows;
}

// The user guide's command with IN and OUT.wav put in for these files.
std::string withFiles(const std::string& command, const std::string& in, const std::string& out) {
    std::stringstream words(command);
    std::string line;
    for (std::string word; words >> word;) {
        line += line.empty() ? "" : " ";
        line += word == "IN" ? singleQuoted(in) : word == "OUT.wav" ? singleQuoted(out) : word;
    }
    return line;
}

// A file for each row of the table, made by sox, and how the player shows the
// row's message for it.
struct Input {
    const char* row;  // how the row's first cell begins
    const char* extension;
    std::vector<std::string> soxOptions;  // the output file's
    const char* seconds;
    // The message on --check; on --check as the start of a line, and on
    // playing; none.
    enum { Check, Play, Silent } shows;
};

const Input kInputs[] = {
    {"This is not a AUDIO file!",
     ".aiff",
     {"-r", "48000", "-b", "24", "-c", "2"},
     "2",
     Input::Check},
    {"This file is not a PCM data!",
     ".wav",
     {"-r", "48000", "-e", "floating-point", "-b", "32", "-c", "2"},
     "2",
     Input::Check},
    {"This file holds 24-bit stereo",
     ".wav",
     {"-r", "48000", "-b", "24", "-c", "2"},
     "2",
     Input::Check},
    {"This file is not a STEREO data!",
     ".wav",
     {"-r", "44100", "-b", "16", "-c", "1"},
     "2",
     Input::Check},
    {"Wave file must be 24bit!", ".wav", {"-r", "96000", "-b", "16", "-c", "2"}, "2", Input::Check},
    {"Sample rate error!", ".wav", {"-r", "384000", "-b", "16", "-c", "2"}, "2", Input::Check},
    // Long enough for Play at the 192k button, which takes blocks twice the size.
    {"no message",
     ".wav",
     {"-r", "32000", "-b", "24", "-c", "2", "-t", "wavpcm"},
     "4",
     Input::Silent},
    {"File is too small.",
     ".wav",
     {"-r", "48000", "-b", "24", "-c", "2", "-t", "wavpcm"},
     "0.5",
     Input::Play},
};

TEST_F(RefusedFilesTest, EveryCommandInTheUserGuideMakesAPlayableCopy) {
    const std::vector<Row> rows = guideRows();
    ASSERT_FALSE(rows.empty()) << "no table under \"## Files Morvane refuses\" in " << kUserGuide;
    const bool haveSndfile = !toolPath("sndfile-convert").empty();
    std::vector<std::string> notRun;
    int made = 0;

    for (const Row& row : rows) {
        if (row.commands.empty()) {
            continue;
        }
        SCOPED_TRACE(row.message);
        const Input* input = nullptr;
        for (const Input& i : kInputs) {
            if (row.message.compare(0, std::strlen(i.row), i.row) == 0) {
                input = &i;
            }
        }
        ASSERT_NE(input, nullptr) << "no input file for this row";

        const std::string in = dir.file("in-" + std::to_string(++made) + input->extension);
        std::vector<std::string> args = {"-n"};
        args.insert(args.end(), input->soxOptions.begin(), input->soxOptions.end());
        args.insert(args.end(), {in, "synth", input->seconds, "sine", "440", "gain", "-3"});
        const ChildResult gen = sox(args);
        ASSERT_EQ(gen.exitStatus, 0) << gen.err;

        // The file really is one the row is about.
        const ChildResult check = player({"--check", in});
        // Up to the closing quote, or to an ellipsis that stands for the rest.
        std::string message = row.message.substr(0, row.message.find('"'));
        message = message.substr(0, message.find(" …"));
        switch (input->shows) {
            case Input::Check:
                EXPECT_EQ(check.exitStatus, 1);
                EXPECT_NE(check.err.find(message), std::string::npos) << check.err;
                break;
            case Input::Play:
                EXPECT_EQ(check.exitStatus, 1);
                EXPECT_EQ(check.err.compare(0, message.size(), message), 0) << check.err;
                EXPECT_EQ(player({in}).out, message + "\n");
                break;
            case Input::Silent:
                EXPECT_EQ(check.exitStatus, 0) << check.err;
                EXPECT_EQ(check.err, "");
                break;
        }

        for (const std::string& command : row.commands) {
            SCOPED_TRACE(command);
            if (command.compare(0, 16, "sndfile-convert ") == 0 && !haveSndfile) {
                notRun.push_back(command);
                continue;
            }
            const std::string out = dir.file("out-" + std::to_string(++made) + ".wav");
            const ChildResult converted = shell(withFiles(command, in, out));
            ASSERT_EQ(converted.exitStatus, 0) << converted.err;
            expectPlayable(out, dir.file("board-" + std::to_string(made) + ".log"));
        }
    }
    if (!notRun.empty()) {
        GTEST_SKIP() << "sndfile-convert is not installed (scripts/setup installs it); not run: "
                     << testing::PrintToString(notRun);
    }
}

}  // namespace
}  // namespace morvane::test
