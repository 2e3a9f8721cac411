#ifndef CORVANE_LARGE_TABLES_H
#define CORVANE_LARGE_TABLES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "Parallel.h"
#include "TableAllocator.h"

// Tables of tens of megabytes to gigabytes: per-vertex states, neighbour rows, the search
// network, walk orders. Three things make them slow that their contents do not:
// - the first write of fresh memory, a page fault per 4 KiB page, which a vector's constructor
//   takes on one thread: about a second a gigabyte here;
// - with 4 KiB pages, nearly every random read of a table beyond about 8 MB also misses the
//   address-translation cache;
// - populating memory holds the kernel's page allocator, and threads that populate side by
//   side wait for each other there: 32 MB of 2 MiB pages took about 1 ms on one thread of this
//   machine and 17 ms on fifteen (medians), 1 GB 40 ms on one and 14 ms on fifteen.
// So on Linux their memory is asked for 2 MiB pages and populated before the vector writes
// it, on a thread for every kPopulatedBytesPerThread, the ordinary pages at either end of a
// table too; a table whose every element is written before it is read (a Table) is not filled
// before that. Where the system refuses either (no transparent huge pages, an old kernel), the
// tables keep ordinary pages and first writes. No result depends on it.
namespace large_tables {

constexpr std::uintptr_t kHugePageBytes = table_memory::kHugePageBytes;
constexpr std::size_t kPopulatedBytesPerThread = std::size_t{1} << 26;

// The whole huge pages inside [begin, begin + bytes): [first, last), empty when none fits.
struct PageRange {
  std::uintptr_t first, last;
};
inline PageRange WholePagesWithin(std::uintptr_t begin, std::size_t bytes) {
  const std::uintptr_t first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePageBytes - 1);
  return first < last ? PageRange{first, last} : PageRange{first, first};
}

// Ordinary pages are populated at about a tenth of the speed of huge ones: in pieces of this
// many bytes, so that the pages a table shares with its neighbours at either end are spread
// over the populating threads too.
constexpr std::uintptr_t kOrdinaryPieceBytes = std::uintptr_t{1} << 18;

// [begin, begin + bytes) widened to whole ordinary pages of `pageBytes` (a power of two that
// divides a huge page), in the pieces populated side by side: each whole huge page inside the
// table, and the ordinary pages around them cut at every multiple of kOrdinaryPieceBytes.
// None when `bytes` is 0.
inline std::vector<PageRange> PopulatedPieces(std::uintptr_t begin, std::size_t bytes,
                                              std::uintptr_t pageBytes) {
  std::vector<PageRange> pieces;
  if (bytes == 0) return pieces;
  const PageRange whole = WholePagesWithin(begin, bytes);
  const std::uintptr_t ordinary = std::max(kOrdinaryPieceBytes, pageBytes);
  const std::uintptr_t last = (begin + bytes + pageBytes - 1) & ~(pageBytes - 1);
  for (std::uintptr_t at = begin & ~(pageBytes - 1); at < last;) {
    const std::uintptr_t step = at >= whole.first && at < whole.last ? kHugePageBytes : ordinary;
    const std::uintptr_t next = std::min(last, (at | (step - 1)) + 1);
    pieces.push_back(PageRange{at, next});
    at = next;
  }
  return pieces;
}

// Must come before the memory is first written: pages in use keep their size. A table with no
// whole huge page inside is left to its first write. Populating the pages that the table
// shares with its neighbours at either end leaves their contents as they are.
inline void Prepare(const void* begin, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE) && defined(MADV_POPULATE_WRITE)
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(begin);
  const PageRange pages = WholePagesWithin(address, bytes);
  if (pages.first == pages.last) return;
  madvise(reinterpret_cast<void*>(pages.first), pages.last - pages.first, MADV_HUGEPAGE);
  const std::vector<PageRange> pieces =
      PopulatedPieces(address, bytes, static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)));
  const int threads = static_cast<int>(std::min<std::size_t>(
      static_cast<std::size_t>(omp_get_max_threads()), 1 + bytes / kPopulatedBytesPerThread));
  parallel::ForEachOnThreads(threads, pieces.size(), 1, [&](int, std::size_t k) {
    madvise(reinterpret_cast<void*>(pieces[k].first), pieces[k].last - pieces[k].first,
            MADV_POPULATE_WRITE);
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

// A vector of memory as table_memory gives it, whose resize leaves trivial elements unwritten.
template <typename T>
using Table = std::vector<T, TableAllocator<T>>;

// `count` elements in prepared memory of the vector's own allocator, left unwritten: for a
// table whose every element is written, on every core, before it is read.
template <typename Vector>
Vector UnwrittenIn(std::size_t count) {
  Vector table;
  table.reserve(count);
  Prepare(table.data(), count * sizeof(typename Vector::value_type));
  table.resize(count);
  return table;
}

// A Table left unwritten.
template <typename T>
Table<T> Unwritten(std::size_t count) {
  return UnwrittenIn<Table<T>>(count);
}

// The heap's memory, with a resize that leaves trivial elements unwritten, as a Table's.
template <typename T>
struct HeapTableAllocator : std::allocator<T>, DefaultInitialising {
  template <typename U>
  struct rebind {
    using other = HeapTableAllocator<U>;
  };
  HeapTableAllocator() = default;
  template <typename U>
  HeapTableAllocator(const HeapTableAllocator<U>&) noexcept {}
  using DefaultInitialising::construct;
};
template <typename T>
using HeapTable = std::vector<T, HeapTableAllocator<T>>;

// A HeapTable left unwritten. Below its mapping threshold (32 MB at most) the heap gives
// memory it already holds, where a mapping of the table's own faults in fresh pages and may
// wait for the kernel to compact memory into huge pages: on this machine, while other
// processes ran, a fresh 13 MB table took 10 to 40 ms at times, against 1 to 2 ms from the
// heap.
template <typename T>
HeapTable<T> UnwrittenOnHeap(std::size_t count) {
  return UnwrittenIn<HeapTable<T>>(count);
}

// Room for `count` elements in prepared memory; the vector must be empty.
template <typename T>
void Reserve(std::vector<T>& table, std::size_t count) {
  table.reserve(count);
  Prepare(table.data(), count * sizeof(T));
}

}  // namespace large_tables

#endif
