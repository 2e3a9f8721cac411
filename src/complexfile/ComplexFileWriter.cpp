/*
 * Formats a simplicial complex and its statistics as text and hands the text to a StagedFiles. The
 * complex text is built whole in memory: landmark lines first, then simplex lines by rising
 * dimension, then the closing empty line. A point cloud or coordinate table is turned into
 * LandmarkPositions first, so one routine does the writing. Overloads that take a StagedFiles
 * leave the commit to their caller.
 */
#include "complexfile/ComplexFileWriter.h"

#include <iostream>
#include <string>
#include <vector>

#include "Parallel.h"
#include "io/Progress.h"
#include "io/TextIO.h"

namespace {

void AppendLandmarkLines(std::string& text, const LandmarkPositions& positions,
                         const std::vector<VertexIndex>& landmarks) {
  // The header counts the landmarks while the coordinate loop below runs over the rows, so with a
  // nonzero dimension positions must hold exactly one row per landmark.
  text +=
      std::to_string(positions.rows.Dimension()) + " " + std::to_string(landmarks.size()) + "\n";
  // Without coordinates a landmark is known by its input index: landmarks 4 and 9 give the lines
  // "0 2", "4" and "9".
  if (positions.rows.Dimension() == 0) {
    for (VertexIndex input : landmarks) text += std::to_string(input) + "\n";
    return;
  }
  for (PointCount k = 0; k < positions.rows.Size(); ++k) {
    for (PointDimension j = 0; j < positions.rows.Dimension(); ++j) {
      TextIO::AppendFloat(text, positions.rows.Point(k)[j]);
      text += ' ';
    }
    text += '\n';
  }
}

// Simplices whose lines one thread formats at a time.
constexpr std::size_t kLineBlock = 1024;

// size arrives with its trailing space; a triangle with labels 7, 3, 0 becomes "3 7 3 0 ", with a
// space before the line break too.
void AppendSimplexLine(std::string& text, const InducedComplex& complex, NodeHandle simplex,
                       const std::string& size) {
  text += size;
  complex.ForEachLabel(simplex, [&](int label) {
    text += std::to_string(label);
    text += ' ';
  });
  text += '\n';
}

// The threads format blocks of the walk, each into its own text; the texts join in walk order.
void AppendSimplexLines(std::string& text, const InducedComplex& complex) {
  // Starts at 1 because the landmark lines already stand for the vertices.
  for (int d = 1; d <= complex.maxDim; ++d) {
    if (complex.simplexCount[d] == 0) continue;
    const std::string size = std::to_string(d + 1) + " ";
    std::vector<NodeHandle> walk;
    walk.reserve(complex.simplexCount[d]);
    complex.ForEachSimplex(d, [&](NodeHandle simplex) { walk.push_back(simplex); });
    const BlockSplit blocks(walk.size(), kLineBlock);
    std::vector<std::string> lines(blocks.size());
    // Each block appends to its own string, so the threads need no lock and the order they finish
    // in does not affect the file.
    ForEachBlockInParallel(blocks, [&](std::size_t block) {
      for (std::size_t k = blocks.Begin(block); k != blocks.End(block); ++k) {
        AppendSimplexLine(lines[block], complex, walk[k], size);
      }
    });
    for (const std::string& block : lines) text += block;
  }
}

}  // namespace

std::string StatisticsText(const SimplicialTree& complex) {
  std::string text;
  for (int d = 0; d <= complex.maxDim; ++d) {
    text += "DIM " + std::to_string(d) + " : " + std::to_string(complex.simplexCount[d]) + "\n";
  }
  text += "Total size : " + std::to_string(complex.ComplexSize()) + "\n";
  return text;
}

void WriteStatisticsFile(const char* fileName, const SimplicialTree& complex,
                         StagedFiles& outputs) {
  std::cout << "Writing statistics < " << fileName << " >" << std::endl;
  outputs.Stage(fileName, StatisticsText(complex));
  std::cout << "---- Done ----" << std::endl << std::endl;
}

void WriteStatisticsFile(const char* fileName, const SimplicialTree& complex) {
  StagedFiles file;
  WriteStatisticsFile(fileName, complex, file);
  file.Commit();
}

LandmarkPositions PositionsOfLandmarks(const PointCloud& points,
                                       const std::vector<VertexIndex>& landmarks) {
  LandmarkPositions positions{PointCloud(points.Dimension())};
  // Rows follow the order of landmarks: for landmarks 5, 2, row 0 is point 5 and row 1 is point 2.
  for (VertexIndex input : landmarks)
    positions.rows.Append(points.Point(static_cast<PointCount>(input)));
  return positions;
}

LandmarkPositions PositionsOfLandmarks(const CoordinateTable& table,
                                       const std::vector<VertexIndex>& landmarks) {
  // The first row sets the dimension for the whole table; rows are passed on as bare pointers, so
  // each one used must hold at least that many coordinates.
  const PointDimension dimension =
      table.empty() ? 0 : static_cast<PointDimension>(table.front().size());
  LandmarkPositions positions{PointCloud(dimension)};
  // Returns before indexing the table, which may be empty; AppendLandmarkLines then writes input
  // indices.
  if (positions.rows.Dimension() == 0) return positions;
  for (VertexIndex input : landmarks) positions.rows.Append(table[input].data());
  return positions;
}

std::string ComplexFileText(const LandmarkPositions& positions,
                            const std::vector<VertexIndex>& landmarks,
                            const InducedComplex& complex) {
  std::string text;
  AppendLandmarkLines(text, positions, landmarks);
  AppendSimplexLines(text, complex);
  // ReadComplexFile refuses a file without this closing empty line.
  text += '\n';
  return text;
}

void WriteComplexFile(const char* fileName, const LandmarkPositions& positions,
                      const std::vector<VertexIndex>& landmarks, const InducedComplex& complex,
                      StagedFiles& outputs) {
  std::cout << "Writing < " << fileName << " >" << std::endl;
  Progress::Stage stage("writing");
  outputs.Stage(fileName, ComplexFileText(positions, landmarks, complex));
  std::cout << "---- Done ---- " << std::endl << std::endl;
}

void WriteComplexFile(const char* fileName, const PointCloud& points,
                      const std::vector<VertexIndex>& landmarks, const InducedComplex& complex,
                      StagedFiles& outputs) {
  WriteComplexFile(fileName, PositionsOfLandmarks(points, landmarks), landmarks, complex, outputs);
}

void WriteComplexFile(const char* fileName, const CoordinateTable& table,
                      const std::vector<VertexIndex>& landmarks, const InducedComplex& complex,
                      StagedFiles& outputs) {
  WriteComplexFile(fileName, PositionsOfLandmarks(table, landmarks), landmarks, complex, outputs);
}
