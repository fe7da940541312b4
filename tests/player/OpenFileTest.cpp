/*
 * Drives the player's Open File command with small files in a temporary folder and compares what
 * the screen shows with what the simulated board was sent. A test writes a file, hands its path
 * over as the dialog's answer or through openFileFrom, then reads the controls, messages, notices
 * and control requests. Messages and requests pile up over a rig's life, so tests with several
 * cases build a new PlayerRig for each, or compare with a count taken beforehand. Tests of a
 * refusal mostly load a playable file first, so that Play going dark is a real change.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/WaveFixture.h"
#include "player/FieldText.h"
#include "tests/fixtures/PlayerRig.h"
#include "tests/fixtures/StreamExpect.h"
#include "wave/WaveHeaderReader.h"

namespace morvane::test {
namespace {

using Event = SimulatedBoard::Event;

// GoogleTest builds this fixture anew for each test, so no test sees another's files or board
// events. Members are destroyed in reverse order, which puts the end of the rig before that of
// dir.
class OpenFileTest : public ::testing::Test {
  protected:
    TempDir dir;
    PlayerRig rig;

    // Open File reads only the header, so the chunk's size field says how long
    // the file plays while the file itself stays small.
    std::string wave(uint32_t rate, uint64_t seconds = 3) {
        // A frame of 24-bit stereo is 6 bytes, so 600 bytes hold 100 frames while the size field
        // claims seconds * 6 * rate. That product has to fit the 32 bits of the header field: 3725
        // seconds at 192000 Hz give 4291200000, just below the limit of 4294967295.
        WaveLayout layout;
        layout.sampleRate = rate;
        layout.dataBytes = 600;
        layout.declaredDataSize = int64_t(seconds * 6 * rate);
        // The name carries the rate alone, so two calls at one rate give the same path whatever
        // their lengths.
        return dir.writeWave("file-" + std::to_string(rate) + ".wav", layout);
    }
};

TEST_F(OpenFileTest, StartsWithTheDefaults) {
    const ControlValues& c = rig.screen.controls;
    EXPECT_EQ(c.rateIndex, 0);
    EXPECT_EQ(c.path, "");
    EXPECT_EQ(c.timeText, "");
    EXPECT_EQ(c.coefText[0], "3FFFFFFF");
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(c.coefText[i], "00000000");
    }
    EXPECT_FALSE(rig.screen.enabled[Button::Play]);
    EXPECT_FALSE(rig.screen.enabled[Button::Stop]);
    // Board 0 is opened at once, as the program starts.
    ASSERT_FALSE(rig.board.events().empty());
    EXPECT_EQ(rig.board.events().front().kind, Event::Open);
}

TEST_F(OpenFileTest, SelectsTheFilesRateAndSendsItsCode) {
    // Button indexes run from the highest rate down and the board's codes from the lowest up, so
    // in each row the code is 5 minus the index: 96000 Hz is button 2 and code 3.
    const struct {
        uint32_t hz;
        int rateIndex;
        uint8_t code;
    } rates[] = {{44100, 5, 0}, {48000, 4, 1},  {88200, 3, 2},
                 {96000, 2, 3}, {176400, 1, 4}, {192000, 0, 5}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.hz);
        // The count of exactly one request needs an unused board. For 192000 Hz the expected index
        // is also the one at start-up, so there it is the byte sent that shows the file was taken.
        PlayerRig fresh;
        fresh.openFileWith(wave(r.hz, 3725));
        EXPECT_EQ(fresh.screen.controls.rateIndex, r.rateIndex);
        const auto requests = fresh.board.controlRequests();
        ASSERT_EQ(requests.size(), 1u);
        const SetupPacket& s = requests[0].setup;
        EXPECT_EQ(s.bmRequestType, 0x40);
        EXPECT_EQ(s.bRequest, 0x41);
        EXPECT_EQ(s.wValue, 0);
        EXPECT_EQ(s.wIndex, 0x78);
        EXPECT_EQ(s.wLength, 1);
        EXPECT_EQ(requests[0].data, std::vector<uint8_t>{r.code});
        EXPECT_TRUE(fresh.screen.enabled[Button::Play]);
        // 3725 seconds are 1 * 3600 + 2 * 60 + 5. The text comes from the declared size, as the
        // file itself holds only 600 bytes.
        EXPECT_EQ(fresh.screen.controls.timeText, "01:02:05");
        EXPECT_TRUE(fresh.screen.messages.empty());
        // The command leaves the board closed.
        EXPECT_EQ(fresh.board.events().back().kind, Event::Close);
        EXPECT_FALSE(fresh.board.isOpen());
    }
}

// With no button for 32000 Hz, the code sent follows the button already selected: button 0 sends
// 5, and after selectRate(4) the same file sends 1. The file still counts as playable.
TEST_F(OpenFileTest, RateTheBoardLacksKeepsTheSelectedButton) {
    rig.openFileWith(wave(32000));
    EXPECT_EQ(rig.screen.controls.rateIndex, 0);
    EXPECT_EQ(rig.board.controlRequests().back().data, std::vector<uint8_t>{5});
    EXPECT_TRUE(rig.screen.enabled[Button::Play]);

    rig.selectRate(4);
    rig.openFileWith(wave(32000));
    EXPECT_EQ(rig.screen.controls.rateIndex, 4);
    EXPECT_EQ(rig.board.controlRequests().back().data, std::vector<uint8_t>{1});
}

TEST_F(OpenFileTest, ARateTheLinkCannotCarryIsNotedYetSentAndPlayable) {
    const auto tooSlow = [](const std::string& link, const std::string& rate) {
        return "The board is connected at " + link + ", too slow for " + rate +
               ": connect it to a USB 2.0 port directly, not through a USB 1.1 hub.";
    };
    // A 24-bit stereo stream takes 48 bits a frame: 9.216 Mbit/s at 192000 Hz, 8.467 at 176400,
    // 4.608 at 96000 and 2.117 at 44100. The full speed rows therefore set the limit between 4.608
    // and 8.467, well under the nominal 12 Mbit/s. An unknown speed gives no notice.
    const struct {
        LinkSpeed speed;
        uint32_t hz;
        uint8_t code;        // the rate the board is sent
        std::string notice;  // "" for none
    } cases[] = {
        {LinkSpeed::Full, 192000, 5,
         "The board is connected at full speed (12 Mbit/s), too slow for 192k: connect it to a "
         "USB 2.0 port directly, not through a USB 1.1 hub."},
        {LinkSpeed::Full, 176400, 4, tooSlow("full speed (12 Mbit/s)", "176.4k")},
        // A rate the board lacks keeps the selected button, 192k.
        {LinkSpeed::Full, 32000, 5, tooSlow("full speed (12 Mbit/s)", "192k")},
        {LinkSpeed::Full, 96000, 3, ""},
        {LinkSpeed::Low, 44100, 0, tooSlow("low speed (1.5 Mbit/s)", "44.1k")},
        {LinkSpeed::High, 192000, 5, ""},
        {LinkSpeed::Super, 192000, 5, ""},
        {LinkSpeed::Unknown, 192000, 5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz at speed " << int(c.speed));
        PlayerRig fresh;
        // The speed is set before the file is opened because the notice is raised during that
        // command.
        fresh.board.setLinkSpeed(c.speed);
        fresh.openFileWith(wave(c.hz));
        // An empty notice in the table stands for an empty list, not for a list holding one empty
        // string.
        EXPECT_EQ(fresh.screen.notices,
                  c.notice.empty() ? std::vector<std::string>{} : std::vector{c.notice});
        EXPECT_TRUE(fresh.screen.messages.empty());
        const auto requests = fresh.board.controlRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].data, std::vector<uint8_t>{c.code});
        EXPECT_TRUE(fresh.screen.enabled[Button::Play]);
    }

    // A file Open File refuses gets its messages only.
    rig.board.setLinkSpeed(LinkSpeed::Full);
    WaveLayout mono;
    mono.channels = 1;
    // A stereo file at this rate draws a notice at full speed in the table above, so the empty
    // notices here are due to the refusal.
    mono.sampleRate = 192000;
    mono.dataBytes = 6000;
    rig.openFileWith(dir.writeWave("mono.wav", mono));
    EXPECT_EQ(rig.screen.messages, std::vector<std::string>{kMsgNotStereo});
    EXPECT_TRUE(rig.screen.notices.empty());
}

TEST_F(OpenFileTest, FilesTheBoardCannotPlaySendNothingAndDisablePlay) {
    WaveLayout mono;
    mono.channels = 1;
    mono.dataBytes = 6000;
    WaveLayout sixteen;
    sixteen.bitsPerSample = 16;
    sixteen.dataBytes = 6000;
    const std::string sixteenPath = dir.writeWave("16bit.wav", sixteen);
    const struct {
        std::string path;
        std::vector<std::string> messages;
        int rateIndex;
    } cases[] = {
        {dir.writeWave("mono.wav", mono), {kMsgNotStereo}, 4},
        // With the lossless way to play it: a FLAC copy.
        {sixteenPath,
         {kMsgNot24Bit, std::string(kMsgConvertWithFlac) + "\"" + sixteenPath + "\""},
         4},
        {dir.write("song.dff", {'F', 'R', 'M', '8', 0, 0, 0, 0}), {kMsgNotAudio}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        PlayerRig fresh;
        fresh.openFileWith(wave(44100));
        ASSERT_TRUE(fresh.screen.enabled[Button::Play]);
        // The count is taken before selectRate, so its being unchanged at the end shows that
        // neither the button nor the refused file sent a request.
        const size_t requestsBefore = fresh.board.controlRequests().size();
        // Moves the button off 5, where the 44100 Hz file left it. A refused WAVE file still moves
        // it to its own rate, hence 4 in the table, while a file that is no WAVE leaves this 0
        // alone.
        fresh.selectRate(0);

        fresh.openFileWith(c.path);
        EXPECT_EQ(fresh.screen.messages, c.messages);
        EXPECT_FALSE(fresh.screen.enabled[Button::Play]);
        EXPECT_EQ(fresh.board.controlRequests().size(), requestsBefore);
        EXPECT_EQ(fresh.screen.controls.rateIndex, c.rateIndex);
        EXPECT_EQ(fresh.screen.controls.path, c.path);
    }
}

TEST_F(OpenFileTest, ExtensiblePcmIsExplainedAfterTheReadersMessages) {
    const auto extensible = [](uint16_t channels, uint16_t bits, uint32_t hz, uint16_t subFormat) {
        WaveLayout l;
        l.formatTag = 0xFFFE;
        l.subFormat = subFormat;
        l.channels = channels;
        l.bitsPerSample = bits;
        l.sampleRate = hz;
        l.dataBytes = 6000;
        return l;
    };
    // The path is kept because the expected text quotes it as the input of the command. The output
    // gets "-pcm" before its extension in the same folder, so the command does not write over its
    // source.
    const std::string stereo = dir.writeWave("tone.wav", extensible(2, 24, 48000, 1));
    const std::string sentence = " PCM in the extensible WAVE format, as sox and ffmpeg write it.";
    const struct {
        const char* name;
        std::string path;
        std::vector<std::string> messages;
    } cases[] = {
        {"stereo 24-bit",
         stereo,
         {kMsgNotPcm, "This file holds 24-bit stereo" + sentence + " Convert it with: sox \"" +
                          stereo + "\" -t wavpcm \"" + dir.file("tone-pcm.wav") + "\""}},
        {"mono 16-bit",
         dir.writeWave("mono.wav", extensible(1, 16, 48000, 1)),
         {kMsgNotPcm, kMsgNotStereo, kMsgNot24Bit, "This file holds 16-bit mono" + sentence}},
        // Converting alone would not make it playable: no command.
        {"stereo 24-bit above 192000 Hz",
         dir.writeWave("fast.wav", extensible(2, 24, 384000, 1)),
         {kMsgNotPcm, kMsgRateError, "This file holds 24-bit stereo" + sentence}},
        {"IEEE float",
         dir.writeWave("float.wav", extensible(2, 32, 48000, 3)),
         {kMsgNotPcm, kMsgNot24Bit}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig fresh;
        fresh.openFileWith(wave(44100));
        ASSERT_TRUE(fresh.screen.enabled[Button::Play]);
        const size_t requestsBefore = fresh.board.controlRequests().size();

        fresh.openFileWith(c.path);
        // The whole list is compared, so order counts: the reader's complaints come first and the
        // explanation last. Float data gets no explanation, and the command appears only where the
        // format tag is the sole obstacle.
        EXPECT_EQ(fresh.screen.messages, c.messages);
        EXPECT_FALSE(fresh.screen.enabled[Button::Play]);
        EXPECT_EQ(fresh.board.controlRequests().size(), requestsBefore);
    }
}

TEST_F(OpenFileTest, CancellingTheDialogDisablesPlay) {
    rig.openFileWith(wave(48000));
    ASSERT_TRUE(rig.screen.enabled[Button::Play]);
    // An empty optional is the dialog's answer for Cancel. It has to be queued before openFile
    // runs, and the command then drops the earlier file without a message.
    rig.screen.fileAnswers.push_back(std::nullopt);
    openFile(rig.state);
    EXPECT_FALSE(rig.screen.enabled[Button::Play]);
    EXPECT_TRUE(rig.screen.messages.empty());
}

TEST_F(OpenFileTest, FileThatCannotBeOpenedShowsItsCause) {
    rig.openFileWith(wave(48000));
    const std::string missing = dir.file("missing.wav");
    rig.openFileWith(missing);
    // Several files chosen at once come back as their folder.
    rig.openFileWith(dir.path());
    // Nothing clears the messages between the two attempts, so both are expected, in order.
    EXPECT_EQ(rig.screen.messages,
              (std::vector<std::string>{"Can't open file " + missing + ", error = 2",
                                        "Can't open file " + dir.path() + ", error = 5"}));
    EXPECT_FALSE(rig.screen.enabled[Button::Play]);
    EXPECT_EQ(rig.screen.controls.path, dir.path());
}

TEST_F(OpenFileTest, PathLongerThanTheFieldIsRefusedBeforeAnythingIsOpened) {
    // The field counts UTF-16 units: each "é" is one, though two bytes.
    const std::string folder = dir.file(std::string(60, 'd')) + "/" + [] {
        std::string e;
        for (int i = 0; i < 60; ++i) {
            e += "\xc3\xa9";
        }
        return e;
    }();
    std::filesystem::create_directories(std::filesystem::u8path(folder));
    const size_t folderUnits = fieldLength(folder);
    // Keeps the unsigned subtraction in fileOf from wrapping round when the temporary folder has a
    // long path. At least 11 units remain, enough for the slash, the extension and six letters.
    ASSERT_LT(folderUnits + 10, kPathLimit);
    // A path of `units` units in that folder, holding a playable file.
    auto fileOf = [&](size_t units, uint32_t hz) {
        // Takes off 1 for the slash and 4 for ".wav". For 200 units in a folder of 150 the name
        // gets 45 letters, and 150 + 1 + 45 + 4 is 200 again.
        const std::string name = std::string(units - folderUnits - 1 - 4, 'a') + ".wav";
        const std::string path = folder + "/" + name;
        WaveLayout layout;
        layout.sampleRate = hz;
        layout.dataBytes = 600;
        dir.write(path.substr(dir.path().size() + 1), waveBytes(layout));
        return path;
    };
    // The two files differ in rate, so a button at 4 afterwards means the 48000 Hz file's state
    // was kept; the long one would have moved it to 5. In bytes this path is 60 above its count of
    // units, so a check on bytes would wrongly refuse it.
    const std::string fits = fileOf(kPathLimit, 48000);
    const std::string tooLong = fileOf(kPathLimit + 1, 44100);
    // The file the field would keep of the long path.
    const std::string cut = fitField(tooLong, kPathLimit);
    // With a file at the shortened path too, opening a cut-off path would find something. The test
    // can then tell a refusal from a mere failure to open.
    dir.write(cut.substr(dir.path().size() + 1), waveBytes(WaveLayout{}));

    rig.openFileWith(fits);
    // The streamed text is evaluated only when the assertion fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(rig.screen.messages.empty()) << rig.screen.messages.front();
    ASSERT_TRUE(rig.screen.enabled[Button::Play]);
    ASSERT_EQ(rig.screen.controls.path, fits);
    const size_t requestsBefore = rig.board.controlRequests().size();

    rig.openFileWith(tooLong);
    EXPECT_EQ(rig.screen.messages, std::vector<std::string>{pathTooLongMessage()});
    EXPECT_NE(pathTooLongMessage().find("256 characters"), std::string::npos);
    // Play goes dark even though the field still names a playable file, because the refused
    // attempt drops the file that was loaded.
    EXPECT_FALSE(rig.screen.enabled[Button::Play]);
    EXPECT_EQ(rig.board.controlRequests().size(), requestsBefore);
    EXPECT_EQ(rig.screen.controls.path, fits);  // the field as it was
    EXPECT_EQ(rig.screen.controls.rateIndex, 4);
    EXPECT_FALSE(rig.file.isOpen());
}

TEST_F(OpenFileTest, AbsentBoardIsReportedAfterTheRateIsShown) {
    rig.openFileWith(wave(48000, 2));
    ASSERT_EQ(rig.screen.controls.timeText, "00:00:02");
    rig.board.setPresent(false);

    // The rate button moves to 2 before the board is found missing, but the time is set only after
    // that point: it stays at 2 seconds instead of becoming 00:01:10.
    rig.openFileWith(wave(96000, 70));
    EXPECT_EQ(rig.screen.messages, std::vector<std::string>{kMsgNoDevice});
    EXPECT_EQ(rig.screen.controls.rateIndex, 2);
    EXPECT_EQ(rig.screen.controls.timeText, "00:00:02");
    EXPECT_FALSE(rig.screen.enabled[Button::Play]);
    EXPECT_EQ(rig.board.controlRequests().size(), 1u);  // only the first file's
}

TEST_F(OpenFileTest, FileFromOutsideIsOpenedAsIfChosenButNeverDuringAStream) {
    rig.selectRate(2);
    const std::string good = wave(44100, 70);
    ASSERT_TRUE(openFileFrom(rig.state, good));
    EXPECT_TRUE(rig.screen.dialogs.empty());  // no dialog is shown
    EXPECT_EQ(rig.screen.controls.path, good);
    EXPECT_EQ(rig.screen.controls.rateIndex, 5);
    EXPECT_EQ(rig.screen.controls.timeText, "00:01:10");
    EXPECT_TRUE(rig.screen.enabled[Button::Play]);
    ASSERT_EQ(rig.board.controlRequests().size(), 1u);
    EXPECT_EQ(rig.board.controlRequests()[0].data, std::vector<uint8_t>{0});

    // A file that fails a check fails as it would from the dialog.
    const std::string missing = dir.file("missing.wav");
    // The result tells whether the attempt was allowed, not whether the file can be played: it is
    // true here although opening fails.
    ASSERT_TRUE(openFileFrom(rig.state, missing));
    EXPECT_EQ(rig.screen.messages,
              std::vector<std::string>{"Can't open file " + missing + ", error = 2"});
    EXPECT_FALSE(rig.screen.enabled[Button::Play]);

    // While a stream runs, and until the worker has given the buttons back,
    // a file from outside is turned away untouched.
    WaveLayout layout;
    layout.sampleRate = 48000;
    // This file is really streamed, so unlike those from wave() it must hold its data and not just
    // declare it.
    layout.dataBytes = 100ull * kSmallBlock;
    rig.openFileWith(dir.writeWave("long.wav", layout));
    // 48000 * 6 is 288000, the file's own bytes a second; the factor of 4 makes that 1152000.
    rig.board.setCompletion(SimulatedBoard::Completion::Paced, 48000 * 6 * 4);
    play(rig.state);
    ASSERT_TRUE(rig.serveUntil([&] { return rig.board.transfersQueued() >= 20; }));
    const size_t requests = rig.board.controlRequests().size();
    // A copy, since the screen's controls change in place and the loop needs the values from
    // before the attempts.
    const ControlValues shown = rig.screen.controls;
    // The first pass falls in mid-stream, the second after stop() but before the test waits for
    // the stream to end. The refused file has another path and rate than the one playing, so a
    // partial open would show in either control.
    for (bool stopping : {false, true}) {
        if (stopping) {
            stop(rig.state);
        }
        EXPECT_FALSE(openFileAvailable(rig.state));
        EXPECT_FALSE(openFileFrom(rig.state, good));
        EXPECT_EQ(rig.screen.controls.path, shown.path);
        EXPECT_EQ(rig.screen.controls.rateIndex, shown.rateIndex);
        EXPECT_EQ(rig.board.controlRequests().size(), requests);
    }
    ASSERT_TRUE(rig.waitForStreamEnd());
    EXPECT_TRUE(openFileAvailable(rig.state));
    // The call refused twice above now succeeds, and the button moves from 4 to 5.
    EXPECT_TRUE(openFileFrom(rig.state, good));
    EXPECT_EQ(rig.screen.controls.rateIndex, 5);
}

}  // namespace
}  // namespace morvane::test
