#ifndef CORVANE_PREFETCH_H
#define CORVANE_PREFETCH_H

// A hint to the cache; it changes no result.
inline void Prefetch(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

#endif
