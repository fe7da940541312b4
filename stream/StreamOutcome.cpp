#include "stream/StreamOutcome.h"

#include <algorithm>
#include <new>

#include "texts/Texts.h"

namespace morvane {

namespace {

// Made before any stream, so that telling the user memory ran out needs none.
const std::string kOutOfMemoryText = kMsgOutOfMemory;

// The message of a failure the stream tells itself; none for the others.
const char* failureText(StreamFailure failure) {
    switch (failure) {
        case StreamFailure::DeviceLost:
            return kMsgDeviceLost;
        case StreamFailure::NotResponding:
            return kMsgDeviceNotResponding;
        case StreamFailure::None:
        case StreamFailure::TooSmall:  // the front end's to say
        case StreamFailure::ReadError:
        case StreamFailure::OutOfMemory:
            break;
    }
    return nullptr;
}

}  // namespace

StreamFailure tellOutcome(StreamHost& host, StreamOutcome outcome) {
    StreamFailure& failure = outcome.failure;
    const auto tell = [&failure](auto call) {
        try {
            call();
        } catch (const std::bad_alloc&) {
            failure = StreamFailure::OutOfMemory;
        }
    };
    if (outcome.waitingShown) {
        tell([&] { host.showWaitingForFile(false); });
    }
    tell([&] { host.resetProgress(); });
    // Before the buttons come back: the next Open File or Play clears it.
    if (outcome.gaps) {
        tell([&] { host.showNotice(*outcome.gaps); });
    }
    std::stable_sort(outcome.verdicts.begin(), outcome.verdicts.end(),
                     [](const StreamMark& a, const StreamMark& b) { return a.at < b.at; });
    for (const StreamMark& verdict : outcome.verdicts) {
        for (const std::string& text : verdict.messages) {
            tell([&] { host.showVerdict(verdict.index, text, verdict.damaged); });
        }
    }
    tell([&] { host.restoreButtons(); });

    if (failure == StreamFailure::ReadError) {
        tell([&] { host.showReadError(outcome.readCause); });
    } else if (const char* text = failureText(failure)) {
        tell([&] { host.showMessage(text); });
    }
    // Told last: a call above that runs out of memory turns any failure into
    // this one, and the user is told of it once.
    if (failure == StreamFailure::OutOfMemory) {
        tell([&] { host.showMessage(kOutOfMemoryText); });
    }
    return failure;
}

}  // namespace morvane
