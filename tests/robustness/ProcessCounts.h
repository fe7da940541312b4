#pragma once

#include <cstddef>

namespace morvane::test {

// What the test process holds, to see that a run of streams left nothing
// behind: open file descriptors (Windows: handles) and live threads.
size_t openHandles();
size_t liveThreads();

}  // namespace morvane::test
