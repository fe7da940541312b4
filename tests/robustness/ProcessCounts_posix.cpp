/*
 * Counts this process's descriptors and threads by listing folders under /proc/self.
 */
#include <dirent.h>

#include "tests/robustness/ProcessCounts.h"

namespace morvane::test {

namespace {

// Entries of a /proc/self folder.
size_t countEntries(const char* folder) {
    size_t n = 0;
    // Listing the fd folder counts opendir's own descriptor too, which cancels out between two
    // calls.
    if (DIR* d = opendir(folder)) {
        while (dirent* e = readdir(d)) {
            n += e->d_name[0] != '.';
        }
        closedir(d);
    }
    return n;
}

}  // namespace

size_t openHandles() {
    return countEntries("/proc/self/fd");
}

size_t liveThreads() {
    return countEntries("/proc/self/task");
}

}  // namespace morvane::test
