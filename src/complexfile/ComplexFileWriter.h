#ifndef CORVANE_COMPLEX_FILE_WRITER_H
#define CORVANE_COMPLEX_FILE_WRITER_H

#include <cstddef>
#include <string>
#include <vector>

#include "Vocabulary.h"
#include "complex/InducedComplex.h"
#include "complex/SimplicialTree.h"
#include "graph/SimpleGraph.h"
#include "io/StagedFiles.h"
#include "points/PointCloud.h"

// Where the complex file puts its landmarks: point k of `rows` is landmark ordinal k; rows of
// dimension 0 write the landmark's input index alone instead.
struct LandmarkPositions {
  PointCloud rows;
};

// Element k of `landmarks` is the input index of landmark ordinal k.
LandmarkPositions PositionsOfLandmarks(const PointCloud& points,
                                       const std::vector<VertexIndex>& landmarks);
// From the rows of a weighted-graph file's coordinate table; an empty table gives dimension 0.
LandmarkPositions PositionsOfLandmarks(const CoordinateTable& table,
                                       const std::vector<VertexIndex>& landmarks);

// The complex file: a header "D L", one line per landmark ordinal, one line per simplex of
// dimension 1 to maxDim in walk order (labels largest first), and an empty line.
std::string ComplexFileText(const LandmarkPositions& positions,
                            const std::vector<VertexIndex>& landmarks,
                            const InducedComplex& complex);

// The statistics file: the number of simplices per dimension and in total.
std::string StatisticsText(const SimplicialTree& complex);

// Writes the statistics file with the command line's progress lines, staged in `outputs`
// to be put in place with the other outputs of the run.
void WriteStatisticsFile(const char* fileName, const SimplicialTree& complex, StagedFiles& outputs);
// The same file on its own.
void WriteStatisticsFile(const char* fileName, const SimplicialTree& complex);

// Writes the complex file with the command line's progress lines, staged in `outputs` to be
// put in place with the other outputs of the run.
void WriteComplexFile(const char* fileName, const LandmarkPositions& positions,
                      const std::vector<VertexIndex>& landmarks, const InducedComplex& complex,
                      StagedFiles& outputs);
void WriteComplexFile(const char* fileName, const PointCloud& points,
                      const std::vector<VertexIndex>& landmarks, const InducedComplex& complex,
                      StagedFiles& outputs);
void WriteComplexFile(const char* fileName, const CoordinateTable& table,
                      const std::vector<VertexIndex>& landmarks, const InducedComplex& complex,
                      StagedFiles& outputs);

// The same file on its own.
template <typename Positions>
void WriteComplexFile(const char* fileName, const Positions& positions,
                      const std::vector<VertexIndex>& landmarks, const InducedComplex& complex) {
  StagedFiles file;
  WriteComplexFile(fileName, positions, landmarks, complex, file);
  file.Commit();
}

#endif
