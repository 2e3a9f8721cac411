#ifndef CORVANE_UNINITIALISED_ALLOCATOR_H
#define CORVANE_UNINITIALISED_ALLOCATOR_H

#include <memory>
#include <utility>

// An allocator whose vectors leave the elements a resize adds uninitialised, so that an array
// its owner fills is written once, by the owner's threads, instead of first by a zero fill on
// one thread.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* at, Arguments&&... arguments) {
    ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
  }
};

#endif
