// How soon the board hears a pause, a resume and a seek.

#include <cstdio>
#include <string>

#include "bench/Figures.h"
#include "bench/UsbfsStreams.h"

namespace morvane::bench {

// One child process supplies the answers for the three rows. If the file or the stream fails, the
// three still come back, with the reason noted on the pause row and no verdicts.
std::vector<Row> transportLatencyFigures(const Options& options) {
    const int rounds = options.smoke ? 2 : 10;
    const double blockMs = usbfsBlockTime().count() * 1000;
    const std::string times =
        std::to_string(rounds) + " times, each at a different point of a block";
    Row pause, resume, seek;
    pause.figure = "Pause to silence, 192k";
    pause.how =
        "Pause on the window's thread to the end of the board's sound (the transfer it "
        "played completed or cancelled), " +
        times + ": the worker's wait on the board woken, the abort";
    pause.anchor = "one block at 192k: " + fixed(blockMs, 1) + " ms";
    pause.goal = "at most one block + 10 ms";
    resume.figure = "Resume to sound, 192k";
    resume.how =
        "Resume on the window's thread to the start of the board's first transfer with "
        "sound, " +
        times + ": the abort of the silence queued, the ring queued again";
    resume.anchor = "-";
    resume.goal = "at most 50 ms";
    seek.figure = "Seek to sound, 192k";
    seek.how =
        "A seek on the window's thread to the start of the board's first transfer with "
        "sound from the new place, " +
        times +
        ": the abort, silence while the read-ahead reads a ring's worth from there (from "
        "the page cache), the abort of that silence";
    seek.anchor = "-";
    seek.goal = "at most 50 ms";

    const std::string file = writeUsbfsFile(options, "transport.wav", 12);
    if (file.empty()) {
        pause.notes.push_back(pause.figure + ": could not write the file");
        return {pause, resume, seek};
    }
    std::fprintf(stderr, "Pause, resume and seek: %d rounds\n", rounds);
    // The single job's answer is copied out, since the vector it sits in is gone at the end of
    // this statement.
    const HostAnswer a = runSideBySide({transportJob(file, rounds)})[0];
    std::remove(file.c_str());
    if (!a.ok) {
        pause.notes.push_back(pause.figure + ": " + a.output);
        return {pause, resume, seek};
    }
    // Builds the keys of the answer from the row's name: "pause" reads pauseMedianMs and
    // pauseMaxMs. The names passed in must match what the host reports.
    auto spread = [&](const std::string& name) {
        return "median " + fixed(a[name + "MedianMs"], 1) + " ms, at most " +
               fixed(a[name + "MaxMs"], 1) + " ms";
    };
    pause.measured = spread("pause");
    pause.ratio = fixed(a["pauseMaxMs"] / blockMs, 2) + " at most";
    // The slowest round decides, not the median. With a 20 ms block, a worst pause of 25 ms shows
    // 1.25 as its ratio and is met, as it is under 30 ms.
    pause.verdict = a["pauseMaxMs"] <= blockMs + 10 ? Row::Met : Row::Missed;
    // Pointers, so that the loop fills the rows themselves and not copies; the address also tells
    // which name to use.
    for (Row* row : {&resume, &seek}) {
        const std::string name = row == &resume ? "resume" : "seek";
        row->measured = spread(name);
        row->ratio = "-";
        row->verdict = a[name + "MaxMs"] <= 50 ? Row::Met : Row::Missed;
    }
    return {pause, resume, seek};
}

}  // namespace morvane::bench
