#ifndef CORVANE_DIJKSTRA_SEARCH_H
#define CORVANE_DIJKSTRA_SEARCH_H

#include <vector>

#include "sampling/FibonacciHeap.h"

namespace DijkstraAlgorithm {

// Shortest-path distances to `source` over the incoming edges of the nodes of `nodeTable`
// (entry i is the node with id i), settling exactly the nodes within `radius`, boundary
// included: they end in `scannedState` with their distance as key. The neighbours of settled
// nodes beyond the radius end LABELED with their last tentative key. `reached` receives the
// source and then every labelled id, in the order first labelled.
// Every reachable node must be detached and in `unlabeledState` at the start; every node the
// search touches is left detached, so the table serves the next call once the caller has reset
// the states of the nodes in `reached`. Only the ball and its boundary are touched.
void DijkstraShortestPath(double radius, int source, std::vector<FibonacciHeap::Node*>& nodeTable,
                          FibonacciHeap::State unlabeledState, FibonacciHeap::State scannedState,
                          std::vector<int>& reached);

}  // namespace DijkstraAlgorithm

#endif
