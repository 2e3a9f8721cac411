#ifndef CORVANE_TABLE_ALLOCATOR_H
#define CORVANE_TABLE_ALLOCATOR_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// The memory of large tables (large_tables::Table in LargeTables.h, a point cloud's array).
namespace table_memory {

constexpr std::size_t kHugePageBytes = std::size_t{1} << 21;

inline std::size_t WholeHugePages(std::size_t bytes) {
  return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
}

// A block of a huge page or more is, on Linux, a mapping of its own that starts on a 2 MiB
// boundary and ends on one, asked for 2 MiB pages, so that every page of the table can be
// one: the ordinary pages that a block shares with other memory fault in at a tenth of the
// speed of huge ones. The end of the last page costs at most 2 MiB a block. Smaller blocks,
// and every block elsewhere, come from operator new.
inline void* Allocate(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= kHugePageBytes) {
    const std::size_t mapped = WholeHugePages(bytes);
    void* const raw = mmap(nullptr, mapped + kHugePageBytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const std::uintptr_t rawStart = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = WholeHugePages(rawStart);
    if (start > rawStart) munmap(raw, start - rawStart);
    const std::uintptr_t end = start + mapped, rawEnd = rawStart + mapped + kHugePageBytes;
    if (rawEnd > end) munmap(reinterpret_cast<void*>(end), rawEnd - end);
    madvise(reinterpret_cast<void*>(start), mapped, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
  }
#endif
  return ::operator new(bytes);
}

inline void Free(void* block, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= kHugePageBytes) {
    munmap(block, WholeHugePages(bytes));
    return;
  }
#else
  (void)bytes;
#endif
  ::operator delete(block);
}

}  // namespace table_memory

// The construction of a table's allocators: an element made without a value is
// default-initialised, so that trivial ones are left unwritten.
struct DefaultInitialising {
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* at, Arguments&&... arguments) {
    ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
  }
};

// The allocator of large tables: their memory as table_memory gives it, and a resize leaves
// the elements it adds default-initialised (trivial ones unwritten), so that a table its owner
// fills is written once, by the owner's threads, instead of first by a zero fill on one thread.
template <typename T>
struct TableAllocator : DefaultInitialising {
  using value_type = T;

  TableAllocator() = default;
  template <typename U>
  TableAllocator(const TableAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    return static_cast<T*>(table_memory::Allocate(count * sizeof(T)));
  }
  void deallocate(T* block, std::size_t count) noexcept {
    table_memory::Free(block, count * sizeof(T));
  }
};

template <typename T, typename U>
bool operator==(const TableAllocator<T>&, const TableAllocator<U>&) noexcept {
  return true;
}
template <typename T, typename U>
bool operator!=(const TableAllocator<T>&, const TableAllocator<U>&) noexcept {
  return false;
}

#endif
