/*
 * Turns benchmark jobs into argument lists, runs each in a child copy of this executable under the
 * umockdev wrapper, and reads the figures back from the text the child prints. The job builders
 * only make strings; runSideBySide starts the hosts and fills one answer per job, which the gap
 * texts then put into words. The rest writes the audio files to stream and works out a block's
 * length in time.
 */
#include "bench/UsbfsStreams.h"

#include <memory>
#include <sstream>

#include "bench/BenchFiles.h"
#include "bench/Platform.h"
#include "stream/StreamTiming.h"

namespace morvane::bench {

HostJob streamJob(const std::string& file, const FaultyAudioFile::Stall& stall) {
    // Arguments go by position, and durations as bare counts, so their order and units must match
    // what the host reads.
    return {"stream", file, std::to_string(stall.at), std::to_string(stall.notBefore.count()),
            std::to_string(stall.lasts.count())};
}

HostJob holdJob(const std::string& file, std::chrono::milliseconds held) {
    return {"hold", file, std::to_string(held.count())};
}

HostJob throttledJob(const std::string& file, uint32_t hz, uint64_t bytesPerSecond) {
    return {"throttled", file, std::to_string(hz), std::to_string(bytesPerSecond)};
}

HostJob commandsJob(const std::string& file, int rounds) {
    return {"commands", file, std::to_string(rounds)};
}

HostJob transportJob(const std::string& file, int rounds) {
    return {"transport", file, std::to_string(rounds)};
}

HostJob programJob(const std::string& file) {
    return {"program", file};
}

HostJob costJob(const std::string& streamer, const std::string& file, const std::string& trace) {
    // The dash keeps the list at four entries: costJob("bare", f, "") gives cost, bare, f, -.
    return {"cost", streamer, file, trace.empty() ? "-" : trace};
}

// A name the host did not report reads as 0, the same as a reported 0, so look at ok first. The
// lookup adds no entry.
double HostAnswer::operator[](const std::string& name) const {
    const auto it = values.find(name);
    return it != values.end() ? it->second : 0;
}

namespace {

std::string gapText(double count, double seconds, int decimals) {
    if (count == 0) {
        return "no gap";
    }
    return fixed(count, 0) + (count == 1 ? " gap" : " gaps") + " of " + fixed(seconds, decimals) +
           " s";
}

}  // namespace

std::string gapsHeard(const HostAnswer& answer) {
    return gapText(answer["underruns"], answer["silence"], 2);
}

std::string gapsTold(const HostAnswer& answer) {
    return gapText(answer["reported"], answer["reportedSeconds"], 1);
}

namespace {

// The host's last line that starts "result ": NAME=VALUE pairs.
bool parseAnswer(HostAnswer& answer) {
    const size_t at = answer.output.rfind("result ");
    if (at == std::string::npos) {
        return false;
    }
    // The 7 is the length of "result ". In "x\nresult a=1 b=2\n", at is 2 and the newline is at
    // 16, leaving 7 characters: "a=1 b=2". With no newline, the huge count makes substr stop at
    // the end of the text.
    std::istringstream line(answer.output.substr(at + 7, answer.output.find('\n', at) - at - 7));
    for (std::string pair; line >> pair;) {
        const size_t eq = pair.find('=');
        if (eq == std::string::npos) {
            return false;
        }
        answer.values[pair.substr(0, eq)] = std::stod(pair.substr(eq + 1));
    }
    return true;
}

}  // namespace

std::vector<HostAnswer> runSideBySide(const std::vector<HostJob>& jobs) {
    const std::string self = test::selfExecutable();
    std::vector<std::unique_ptr<test::ChildProcess>> hosts;
    for (const HostJob& job : jobs) {
        test::ChildProcess::Setup setup;
        setup.args = {self, "--usbfs-host"};
        setup.args.insert(setup.args.end(), job.begin(), job.end());
        hosts.push_back(std::make_unique<test::ChildProcess>(MORVANE_UMOCKDEV_WRAPPER, setup));
    }
    std::vector<HostAnswer> answers(jobs.size());
    // Waiting starts only after the loop above has created every host; answers[i] belongs to
    // jobs[i].
    for (size_t i = 0; i < hosts.size(); ++i) {
        const test::ChildResult run = hosts[i]->finish(kChildTimeoutMs);
        answers[i].output = run.out + run.err;
        // The output must be stored first, since parseAnswer searches it. A nonzero exit status
        // skips parsing and leaves values empty.
        answers[i].ok = run.exitStatus == 0 && parseAnswer(answers[i]);
    }
    return answers;
}

std::string writeUsbfsFile(const Options& options, const std::string& name, double seconds) {
    return writeUsbfsFile(options, name, seconds, kUsbfsRate);
}

std::string writeUsbfsFile(const Options& options, const std::string& name, double seconds,
                           uint32_t hz) {
    // The cast drops a partial frame, so the data is always whole frames.
    const uint64_t frames = uint64_t(seconds * hz);
    return writeWaveFile(options.scratch + "/" + name, hz, frames * kBytesPerFrame, false);
}

std::chrono::duration<double> usbfsBlockTime() {
    return std::chrono::duration<double>(double(blockSizeFor(0)) /
                                         double(bytesPerSecond(kUsbfsRate)));
}

}  // namespace morvane::bench
