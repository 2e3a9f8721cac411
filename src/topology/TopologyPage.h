#ifndef CORVANE_TOPOLOGY_PAGE_H
#define CORVANE_TOPOLOGY_PAGE_H

#include <string>
#include <string_view>

#include "points/PointCloud.h"
#include "topology/Topology.h"

namespace topology {

// corvane-view's page of the first run (its complex, persistence diagram and scale slider, over
// `points`, thinned as corvane-view thins them) with the reading beside it: per dimension the
// answer and its evidence, epsilon and the reach marked on the diagram. `name` heads the
// caption; `pageTemplate` and `script` are the viewer's. Costs a copy of the points.
std::string PageOf(const TopologyResult& result, const PointCloud& points, const std::string& name,
                   std::string_view pageTemplate, std::string_view script);

}  // namespace topology

#endif
