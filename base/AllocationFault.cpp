#include "base/AllocationFault.h"

#include <atomic>
#include <cstring>

namespace morvane {

namespace {

// Calls left before the one that fails; negative when nothing is to fail.
std::atomic<long long> callsLeft{-1};
std::atomic<const char*> failed{nullptr};
std::atomic<const char*> counted{nullptr};  // the name that counts, or any

}  // namespace

bool allocationFails(const char* what) noexcept {
    if (callsLeft.load(std::memory_order_relaxed) < 0) {
        return false;
    }
    const char* only = counted.load();
    if (only != nullptr && std::strcmp(only, what) != 0) {
        return false;
    }
    if (callsLeft.fetch_sub(1) != 0) {
        return false;
    }
    failed.store(what);
    return true;
}

void failAllocationAt(size_t n, const char* what) noexcept {
    failed.store(nullptr);
    counted.store(what);
    callsLeft.store(static_cast<long long>(n));
}

void stopFailingAllocations() noexcept {
    callsLeft.store(-1);
}

const char* failedAllocation() noexcept {
    return failed.load();
}

}  // namespace morvane
