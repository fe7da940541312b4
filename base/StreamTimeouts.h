#pragma once

namespace morvane {

// Every time-out on a stream's way to its end, in milliseconds.
//
// How they fit: once Stop is pressed (a closing window presses it too), the
// worker is at the board's stop request within one transfer wait (a wait for
// the oldest transfer, or a stalled transfer's recovery, already under way)
// and one drain of the aborted transfers: kTransferWaitMs + kDrainWaitMs.
// The window's close wait
// outlasts that, so the board's stop has been attempted by the time a closing
// window gives up on its worker. What comes after is not waited for: the stop
// request itself (up to the control time-out) and the board's release (up to
// the layer's close wait, for transfers still out).

// How long a transfer may take before the endpoint is aborted: several
// blocks' worth of audio at any rate, and the same again for the abort to land.
inline constexpr unsigned kTransferWaitMs = 500;

// After Stop or a failure, how long the ring waits for every aborted transfer
// to come back before it gives a slot up for good.
inline constexpr unsigned kDrainWaitMs = 2000;

// A vendor control request, the stop request included.
inline constexpr unsigned kControlTimeoutMs = 10000;

// How long the USB layer's close waits for cancelled transfers to come back.
inline constexpr unsigned kLayerCloseWaitMs = 2000;

// How long closing the window waits for a running stream to wind down.
inline constexpr unsigned kWindowCloseWaitMs = 3000;

static_assert(kTransferWaitMs + kDrainWaitMs < kWindowCloseWaitMs,
              "a closing window gives the worker time to reach the board's stop request");

}  // namespace morvane
