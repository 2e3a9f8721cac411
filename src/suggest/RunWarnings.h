#ifndef CORVANE_RUN_WARNINGS_H
#define CORVANE_RUN_WARNINGS_H

#include <string>
#include <vector>

#include "graph/CompressedRows.h"
#include "graph/SimpleGraph.h"
#include "points/KdTree.h"
#include "points/PointCloud.h"

// Where the data cannot support a run's answer, said before the run: each warning one line
// without its line feed. They read a small sample, so they cost a fraction of the run.
namespace suggest {

// Too few neighbours within epsilon in the sparsest tenth of the points; a delta above 0 but
// below epsilon. `tree` is the points' own (KdTree(points)), read only: the run that follows
// takes the same tree (PreparedPoints, run/Run.h).
std::vector<std::string> PointCloudWarnings(const PointCloud& points, const KdTree& tree,
                                            float epsilon, float delta);
// A graph with too few triangles on its edges to be a Rips graph (a mesh's edge graph, say).
std::vector<std::string> WeightedGraphWarnings(const SimpleGraph& graph);
// The same on a graph's rows with every edge at both ends, ascending (CompressedRows.h).
std::vector<std::string> WeightedGraphWarnings(const CompressedRows& bothWays);

}  // namespace suggest

#endif
