// Hints to the kernel about large buffers.
#pragma once

#include <string>

namespace support::memory {

// Asks the kernel to back the whole 2 MiB pages inside the allocated storage
// of s (its capacity) with huge pages, for a buffer of tens of megabytes that
// is about to be filled: one fault per 2 MiB instead of one per 4 KiB page.
// Only a hint: nothing changes when the kernel declines it or the storage is
// smaller than such a page.
void preferHugePages(std::string& s);

}  // namespace support::memory
