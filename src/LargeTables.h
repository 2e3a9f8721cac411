#ifndef CORVANE_LARGE_TABLES_H
#define CORVANE_LARGE_TABLES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "Parallel.h"

// Tables of tens of megabytes to gigabytes: per-vertex states, neighbour rows, the search
// network, walk orders. Two things make them slow that their contents do not:
// - the first write of fresh memory, a page fault per page, which a vector's constructor
//   takes on one thread: about a second a gigabyte here, a tenth of that on every core;
// - with 4 KiB pages, nearly every random read of a table beyond about 8 MB also misses the
//   address-translation cache.
// So on Linux their memory is asked for 2 MiB pages and populated on every core before the
// vector writes it. Where the system refuses either (no transparent huge pages, an old
// kernel), the tables keep ordinary pages and first writes. No result depends on it.
namespace large_tables {

constexpr std::uintptr_t kHugePageBytes = std::uintptr_t{1} << 21;

// The whole huge pages inside [begin, begin + bytes): [first, last), empty when none fits.
struct PageRange {
  std::uintptr_t first, last;
};
inline PageRange WholePagesWithin(std::uintptr_t begin, std::size_t bytes) {
  const std::uintptr_t first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePageBytes - 1);
  return first < last ? PageRange{first, last} : PageRange{first, first};
}

// Must come before the memory is first written: pages in use keep their size. Memory
// outside the whole pages is left to the first write.
inline void Prepare(const void* begin, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE) && defined(MADV_POPULATE_WRITE)
  const PageRange pages = WholePagesWithin(reinterpret_cast<std::uintptr_t>(begin), bytes);
  if (pages.first == pages.last) return;
  madvise(reinterpret_cast<void*>(pages.first), pages.last - pages.first, MADV_HUGEPAGE);
  const std::ptrdiff_t count =
      static_cast<std::ptrdiff_t>((pages.last - pages.first) / kHugePageBytes);
  parallel::ForEachPiece(count, [&](std::ptrdiff_t page) {
    const std::uintptr_t first = pages.first + static_cast<std::uintptr_t>(page) * kHugePageBytes;
    madvise(reinterpret_cast<void*>(first), kHugePageBytes, MADV_POPULATE_WRITE);
  });
#else
  (void)begin;
  (void)bytes;
#endif
}

// `count` copies of `value`, in prepared memory.
template <typename T>
std::vector<T> Make(std::size_t count, const T& value = T()) {
  std::vector<T> table;
  table.reserve(count);
  Prepare(table.data(), count * sizeof(T));
  table.assign(count, value);
  return table;
}

// Room for `count` elements in prepared memory; the vector must be empty.
template <typename T>
void Reserve(std::vector<T>& table, std::size_t count) {
  table.reserve(count);
  Prepare(table.data(), count * sizeof(T));
}

}  // namespace large_tables

#endif
