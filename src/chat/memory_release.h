#pragma once

#include <cstddef>

// The C library keeps the memory of freed entries for later use instead of handing it back, so
// a replaced history of a million entries would stay in the process. After this many entries
// have gone at once, the free memory is handed back.
constexpr std::size_t kReleaseAfterEntries = 10'000;
// The same after a channel frame of this many characters.
constexpr std::size_t kReleaseAfterFrameChars = 8 * 1024 * 1024;

void releaseFreedMemory();
