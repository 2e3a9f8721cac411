#include "sampling/DijkstraSearch.h"

DijkstraSearch::DijkstraSearch(const SearchNetwork& network)
    : network_(network),
      nodes_(static_cast<std::size_t>(network.VertexCount())),
      states_(nodes_.size(), State::kUnlabeled) {
  for (std::size_t v = 0; v < nodes_.size(); ++v) nodes_[v].id = static_cast<VertexIndex>(v);
}

// Resetting only the vertices of the last search readies the tables without a pass over all.
void DijkstraSearch::Reset() {
  for (VertexIndex v : reached_) states_[v] = State::kUnlabeled;
  reached_.clear();
}

void DijkstraSearch::Label(VertexIndex v, double key) {
  states_[v] = State::kLabeled;
  nodes_[v].key = key;
  heap_.insertVertex(&nodes_[v]);
  reached_.push_back(v);
}

void DijkstraSearch::RelaxEdgesInto(VertexIndex settled, double distance) {
  network_.ForEachEdgeInto(settled, [&](VertexIndex tail, double length) {
    State state = states_[tail];
    if (state == State::kScanned) return;
    if (state == State::kUnlabeled) {
      Label(tail, length + distance);
    } else if (nodes_[tail].key > distance + length) {
      heap_.decreaseKey(length + distance, &nodes_[tail]);
    }
  });
}
