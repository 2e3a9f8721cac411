#ifndef CORVANE_PIPELINE_H
#define CORVANE_PIPELINE_H

#include <cstdint>
#include <functional>
#include <vector>

#include "Scale.h"
#include "graph/ColouredGraph.h"
#include "graph/CompressedRows.h"
#include "graph/SimpleGraph.h"
#include "points/KdTree.h"
#include "points/PointCloud.h"
#include "random/GlibcRandom.h"
#include "sampling/SearchNetwork.h"
#include "sampling/Subsampling.h"

// The stages between an input and its induced complex, shared by every front end.

// The landmarks and colours of an input, and its graph with only the edges between different
// colours, `colourCount` set to the number of landmarks.
struct ColouredInput {
  Subsample subsample;
  ColouredGraph colouredGraph;
};

// Called as each stage of a road begins, with its name ("kd_tree", "network", "subsampling",
// "colouring", "coloured_graph", then "complex" in the run layer; a sweep's "neighbour_rows"
// too), and with nullptr once the last has ended. It may throw to end the run there: an interpreter
// checks for an interrupt, which cannot reach a stage while it runs; a benchmark times the stages.
using StageBoundary = std::function<void(const char* next)>;

// The Rips graph at scale `epsilon`: an edge between every two points at most epsilon apart.
void ConstructRipsGraph(Scale epsilon, const PointCloud& points, SimpleGraph& graph);

// The point-cloud road: Rips graph, subsampling by Euclidean distance or, with
// `useGraphDistance`, by graph distance over the Euclidean edge lengths, then colouring.
ColouredInput ColourPointCloud(
    const PointCloud& points, Scale epsilon, Scale delta, bool useGraphDistance,
    GlibcRandom& random, const StageBoundary& stageBegins = [](const char*) {});
// The same road from `tree`, the points' own (KdTree(points)), built before the road (and
// read by others, say): its stages start after "kd_tree". The road takes the tree and frees
// it when it would free its own.
ColouredInput ColourPointCloud(
    KdTree&& tree, Scale epsilon, Scale delta, bool useGraphDistance, GlibcRandom& random,
    const StageBoundary& stageBegins = [](const char*) {});
// The weighted-graph road: subsampling by graph distance over the weights of `bothWays` (every
// edge in the rows of both its ends with its weight, CompressedRows.h), then colouring; with
// `withWeights` the coloured graph's edges keep their weights. The rows are released before
// the colouring returns.
ColouredInput ColourWeightedGraph(
    CompressedRows&& bothWays, Scale delta, bool withWeights, GlibcRandom& random,
    const StageBoundary& stageBegins = [](const char*) {});
// The same on a graph, whose memory is released as soon as its rows are made.
ColouredInput ColourWeightedGraph(
    SimpleGraph&& graph, Scale delta, bool withWeights, GlibcRandom& random,
    const StageBoundary& stageBegins = [](const char*) {});

// The point-cloud road with the landmarks in the priority order of `seed` (PriorityOrder.h)
// instead of the stream of draws; everything after the colouring is the same.
ColouredInput ColourPointCloudByPriority(
    const PointCloud& points, Scale epsilon, Scale delta, bool useGraphDistance, std::uint64_t seed,
    const StageBoundary& stageBegins = [](const char*) {});
// The same road from the points' own tree, taken as ColourPointCloud above takes it.
ColouredInput ColourPointCloudByPriority(
    KdTree&& tree, Scale epsilon, Scale delta, bool useGraphDistance, std::uint64_t seed,
    const StageBoundary& stageBegins = [](const char*) {});

// The pieces of the point-cloud roads, for a caller that keeps the Rips graph's search
// structures across several subsamplings at one epsilon (run/PointCloudRun.h).

// The network of the Rips graph built in the tree's order straight from the join, vertex k
// being input point inputOf[k]; the tree, taken, is gone before the network is searched.
SearchNetwork NetworkInTreeOrder(KdTree&& tree, Scale epsilon, std::vector<VertexIndex>& inputOf,
                                 const StageBoundary& stageBegins);
// The coloured graph of a subsample taken over `network`, which also serves the colouring.
ColouredInput ColourOverNetwork(Subsample subsample, const SearchNetwork& network,
                                const std::vector<VertexIndex>& inputOf,
                                const StageBoundary& stageBegins);

#endif
