// Hints to the kernel about large buffers.
#pragma once

#include <cstddef>
#include <string>

namespace support::memory {

// Asks the kernel to back the whole 2 MiB pages inside the allocated storage
// of s (its capacity) with huge pages, for a buffer of tens of megabytes that
// is about to be filled: one fault per 2 MiB instead of one per 4 KiB page.
// Only a hint: nothing changes when the kernel declines it or the storage is
// smaller than such a page.
void preferHugePages(std::string& s);
// The same for size bytes of raw storage at data.
void preferHugePages(void* data, std::size_t size);

// Hands the free memory the allocator holds back to the kernel, for a
// moment when a large amount of it was just freed (a parser's working
// memory) and the next steps need fresh memory of their own: the process's
// peak size then does not count both.
void releaseFreeMemory();

// For the start of a run, which is short and works on a few large buffers
// in turn (a download, the tree, the rendered text): freed memory stays with
// the process instead of going back to the kernel from the top of the heap,
// so that the next buffer reuses it rather than faulting fresh pages in one
// by one. The kernel takes it back at exit; releaseFreeMemory still returns
// it on request.
void keepFreedMemory();

}  // namespace support::memory
