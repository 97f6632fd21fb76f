/*
 * Wraps madvise, malloc_trim and mallopt so that callers need no platform checks: where a call is
 * unavailable the function does nothing, and results are discarded.
 */
#include "support/memory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace support::memory {

void preferHugePages(void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t hugePage = std::uintptr_t{1} << 21;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // The start rounds up and the end down, so bytes outside the buffer are never advised: 3 MiB
  // starting at 1 MiB gives 2 to 4 MiB.
  const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
  const std::uintptr_t end = (begin + size) & ~(hugePage - 1);
  // The result is not needed: a declined hint leaves ordinary pages.
  if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

void preferHugePages(std::string& s) { preferHugePages(s.data(), s.capacity()); }

void releaseFreeMemory() {
#if defined(__GLIBC__)
  (void)malloc_trim(0);
#endif
}

void keepFreedMemory() {
#if defined(__GLIBC__)
  constexpr int keptBytes = 1 << 30;
  (void)mallopt(M_TRIM_THRESHOLD, keptBytes);
#endif
}

}  // namespace support::memory
