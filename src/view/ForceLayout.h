#ifndef CORVANE_FORCE_LAYOUT_H
#define CORVANE_FORCE_LAYOUT_H

#include <cstdint>
#include <vector>

namespace View {

// A 3-D force-directed layout of a graph on `vertexCount` vertices: edges (two vertex
// numbers each) pull their ends together, vertices near each other push apart. Three floats
// per vertex; the same graph always gives the same positions.
std::vector<float> ForceLayout(int vertexCount, const std::vector<std::uint32_t>& edges);

}  // namespace View

#endif
