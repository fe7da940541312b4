#include "device/AllocationFault.h"

#include <atomic>

namespace morvane {

namespace {

// Calls left before the one that fails; negative when nothing is to fail.
std::atomic<long long> callsLeft{-1};
std::atomic<const char*> failed{nullptr};

}  // namespace

bool allocationFails(const char* what) noexcept {
    if (callsLeft.load(std::memory_order_relaxed) < 0) {
        return false;
    }
    if (callsLeft.fetch_sub(1) != 0) {
        return false;
    }
    failed.store(what);
    return true;
}

void failAllocationAt(size_t n) noexcept {
    failed.store(nullptr);
    callsLeft.store(static_cast<long long>(n));
}

void stopFailingAllocations() noexcept {
    callsLeft.store(-1);
}

const char* failedAllocation() noexcept {
    return failed.load();
}

}  // namespace morvane
