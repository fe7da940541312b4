#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bench/Figures.h"
#include "doubles/FaultyAudioFile.h"

namespace morvane::bench {

// Streams at 192k through the real libusb layer to the board emulated at the
// usbfs level (doubles/UsbfsBoard, umockdev), paced at the audio rate.
// Each runs in a host process of its own (`morvane-bench --usbfs-host`, under
// umockdev-wrapper: one emulated bus a process), which makes the board and
// either the player, as the window runs it, or the shipped morvane-play as
// its child. The bench starts several hosts at once: their streams mostly
// wait on their boards' clocks.

inline constexpr uint32_t kUsbfsRate = 192000;

// One host's job: the arguments after --usbfs-host.
using HostJob = std::vector<std::string>;

// The player plays `file` once, its file layer holding one read as `stall`
// says. Answers: underruns and silence (s) the board heard, reported and
// reportedSeconds (the gaps the player's sentence tells), stallsMet,
// workerRealTime and boardRealTime (1 when at real-time priority).
HostJob streamJob(const std::string& file, const FaultyAudioFile::Stall& stall);
// The player plays `file`; once it is under way the user-interface thread
// is held for `held` (a busy window, a stopped terminal). Answers underruns
// and silence (s) the board heard, and reported (the notices said).
HostJob holdJob(const std::string& file, std::chrono::milliseconds held);
// The player plays `file`, at `hz`, its file layer reading at most
// `bytesPerSecond`, to a board that takes each transfer a block before it
// plays it. Answers: underruns, silence and longest (s) the board heard,
// reported and reportedSeconds as for streamJob.
HostJob throttledJob(const std::string& file, uint32_t hz, uint64_t bytesPerSecond);
// Play, then Stop once the stream is under way, `rounds` times. Answers the
// median and the most (NAMEMedianMs, NAMEMaxMs) of play (Play to the first
// bulk URB), stop (Stop to VR_STOP), and the two parts of stop: watch (to the
// first discard of the abort) and abort (from there to VR_STOP).
HostJob commandsJob(const std::string& file, int rounds);
// Play, then `rounds` times a pause, a resume and a seek, each at a
// different point of a block. Answers the median and the most (as for
// commandsJob) of pause (the pause to the board's end of sound), resume and
// seek (each to the start of the first transfer with sound after it).
HostJob transportJob(const std::string& file, int rounds);
// morvane-play plays `file` in a child process of the host. Answers
// peakRssBytes, underruns and seconds.
HostJob programJob(const std::string& file);

// One stream of `file` to the paced board by `streamer` in a child process of
// the host: "player", the shipped morvane-play, or "bare", the bare streamer
// (bareStreamer). With a `trace` path, the child runs under `strace -f -c`
// writing there. Answers cpuNs (the child's CPU time, user and system, from
// its rusage), blocks (the bulk URBs the board got), underruns,
// peakRssBytes (the child's peak resident set) and ioctls (the child's on the
// board's node); traced,
// also futex and fstat (every stat of an open file: fstat, newfstatat, statx),
// the child's calls.
HostJob costJob(const std::string& streamer, const std::string& file, const std::string& trace);

// The bare streamer (`morvane-bench --bare-streamer FILE`): one thread,
// libusb alone, 16 transfers in flight, each completion reading the next
// block of the file into its buffer and queuing it again. Returns the exit
// status.
int bareStreamer(const std::string& path);

// What a host answered.
struct HostAnswer {
    bool ok = false;
    std::map<std::string, double> values;  // its "result" line
    std::string output;                    // all it wrote, for a note when not ok

    double operator[](const std::string& name) const;
};

// A stream's gaps, "no gap" or "1 gap of 0.21 s": as the board heard them,
// and as the player's sentence told them.
std::string gapsHeard(const HostAnswer& answer);
std::string gapsTold(const HostAnswer& answer);

// Runs each job in a host process of its own, all at once, and waits for them.
std::vector<HostAnswer> runSideBySide(const std::vector<HostJob>& jobs);

// A 192k WAVE file of `seconds` of audio in the scratch folder; empty when it
// could not be written.
std::string writeUsbfsFile(const Options& options, const std::string& name, double seconds);

// A WAVE file at `hz` of `seconds` of audio in the scratch folder.
std::string writeUsbfsFile(const Options& options, const std::string& name, double seconds,
                           uint32_t hz);

// How long one block lasts at 192k.
std::chrono::duration<double> usbfsBlockTime();

// The host process: args are the job. Prints its answer; returns the exit
// status.
int usbfsHost(const std::vector<std::string>& args);

}  // namespace morvane::bench
