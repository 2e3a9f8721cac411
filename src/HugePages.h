#ifndef CORVANE_HUGE_PAGES_H
#define CORVANE_HUGE_PAGES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Tables of tens of megabytes read at random (per-vertex states, neighbour rows, the search
// network) are asked to be backed by 2 MiB pages: with 4 KiB pages nearly every such read
// also misses the address-translation cache once a table outgrows about 8 MB. Linux grants
// it under transparent huge pages ("always" or "madvise"); elsewhere, or when refused, the
// tables keep ordinary pages. It changes no result.
namespace huge_pages {

constexpr std::uintptr_t kPageBytes = std::uintptr_t{1} << 21;

// The whole huge pages inside [begin, begin + bytes): [first, last), empty when none fits.
struct PageRange {
  std::uintptr_t first, last;
};
inline PageRange WholePagesWithin(std::uintptr_t begin, std::size_t bytes) {
  const std::uintptr_t first = (begin + kPageBytes - 1) & ~(kPageBytes - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kPageBytes - 1);
  return first < last ? PageRange{first, last} : PageRange{first, first};
}

// Must come before the memory is first written: pages already in use keep their size.
inline void Advise(const void* begin, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const PageRange pages = WholePagesWithin(reinterpret_cast<std::uintptr_t>(begin), bytes);
  if (pages.first != pages.last) {
    madvise(reinterpret_cast<void*>(pages.first), pages.last - pages.first, MADV_HUGEPAGE);
  }
#else
  (void)begin;
  (void)bytes;
#endif
}

// `count` copies of `value` in memory advised before they are written.
template <typename T>
std::vector<T> Table(std::size_t count, const T& value = T()) {
  std::vector<T> table;
  table.reserve(count);
  Advise(table.data(), count * sizeof(T));
  table.assign(count, value);
  return table;
}

// Room for `count` elements, advised; the vector must be empty.
template <typename T>
void Reserve(std::vector<T>& table, std::size_t count) {
  table.reserve(count);
  Advise(table.data(), count * sizeof(T));
}

}  // namespace huge_pages

#endif
