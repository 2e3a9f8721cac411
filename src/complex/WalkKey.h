#ifndef CORVANE_WALK_KEY_H
#define CORVANE_WALK_KEY_H

#include <cstdint>

// Where a walk of a flag complex meets a clique, as one integer that orders the walk: the
// high half is the clique's largest vertex, the walk going by largest vertex; the low half is
// its place in that vertex's list, the list's entry point first, then its other cliques from
// the largest handle back. A place depends only on the graph near its vertex, so a block of
// the graph may put the vertex's global index in the high half and keep the place.
struct WalkKey {
  static constexpr std::uint64_t Of(std::uint32_t vertex, std::uint32_t place) {
    return (std::uint64_t{vertex} << 32) | place;
  }
  // The place of the clique of arena handle `clique` (a handle is below 2^31).
  static constexpr std::uint32_t PlaceInList(std::int32_t clique, bool entryPoint) {
    return entryPoint ? 0 : (std::uint32_t{1} << 31) - static_cast<std::uint32_t>(clique);
  }
  static constexpr std::uint64_t OfClique(std::int32_t clique, int vertex, bool entryPoint) {
    return Of(static_cast<std::uint32_t>(vertex), PlaceInList(clique, entryPoint));
  }
};

#endif
