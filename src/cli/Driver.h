#ifndef CORVANE_DRIVER_H
#define CORVANE_DRIVER_H

#include <map>
#include <string>
#include <vector>

#include "points/PointSet.h"
#include "graph/SimpleGraph.h"

// The licence notice printed by -l.
extern const char* strLicense;

// Binds the command line to the seven run settings. True when the run may go ahead; false
// after an "ERROR: " line on standard error.
bool ParseCommand(int argc, char** argv, int& type, std::string& inputFile,
                  std::string& outputPrefix, bool& useGraphDistance, float& epsilon, float& delta,
                  int& dim);

// Pipeline stages between the input and the complex.
void ConstructRipsGraph(float epsilon, const PointSet& points, SimpleGraph& graph);
void ComputeEdgeWeights(const PointSet& points, SimpleGraph& graph);
void DeltaSparseSampling_EuclideanDistance(const PointSet& points, float delta,
                                           std::map<int, int>& landmarks,
                                           std::vector<int>& colours);
void DeltaSparseSampling_GraphDistance(const SimpleGraph& graph, float delta,
                                       std::map<int, int>& landmarks, std::vector<int>& colours);
void ComputeBiColoredGraph(float epsilon, float delta, bool useGraphDistance,
                           const PointSet& points, std::map<int, int>& landmarks,
                           SimpleGraph& colouredGraph);
void ComputeBiColoredGraph(const char* fileName, float delta, CoordinateTable& table,
                           std::map<int, int>& landmarks, SimpleGraph& colouredGraph);

// Parses the command line and runs one road; returns the exit status of a completed run or of
// a refused command line, and throws RunError on any other failure.
int RunCommand(int argc, char** argv);
// The whole program: RunCommand with its failures reported; returns the exit status.
int RunCorvane(int argc, char** argv);

#endif
