#pragma once

#include <cstddef>

namespace morvane {

// Every allocation a stream makes on its way, from Play's opening of the board
// to the stream's end, asks here first. In the program nothing ever fails here;
// a test makes one chosen allocation fail, so that each one's failure path can
// be walked in turn without exhausting the machine's memory.
//
// `what` names the allocation, for the test's report.
bool allocationFails(const char* what) noexcept;

// For tests: the allocation `n` calls from now (0: the next one) fails, once.
// With `what`, only the allocations of that name count.
void failAllocationAt(size_t n, const char* what = nullptr) noexcept;
// For tests: nothing fails any more; forgets the count.
void stopFailingAllocations() noexcept;
// For tests: what failed since failAllocationAt, or nullptr when nothing did.
const char* failedAllocation() noexcept;

}  // namespace morvane
