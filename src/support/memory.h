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

// Hands the free memory the allocator holds back to the kernel (glibc's
// malloc_trim; nothing elsewhere), for a moment when a large amount of it was
// just freed and the next steps need fresh memory of their own: the
// process's peak size then does not count both. Both programs call it in one
// place, paper::Open, once the HTML library's working memory is freed from
// under a paper that is then read (not after a check, whose verdict reuses
// that memory); the language server also calls it after a large document.
void releaseFreeMemory();

// Raises glibc's trim threshold to 1 GiB (nothing elsewhere), called by
// frame::Main before anything else: memory freed at the top of the heap stays
// with the process instead of going back to the kernel, so a later buffer
// reuses it rather than faulting fresh pages in. That is all it does: on a
// paper near the size limit it saves vesk about 2,000 page faults (the
// download's buffers are reused), and nothing measurable for vesk-local. The
// kernel takes the memory back at exit; releaseFreeMemory still returns it.
void keepFreedMemory();

}  // namespace support::memory
