/*
 * Composes a complex's whole text in memory and hands it to the file layer in one call. Both
 * public overloads pass a callable that appends the header and landmark lines to a shared
 * template, which adds the simplex lines and the closing empty line. The overloads differ only in
 * where a landmark's coordinates come from.
 */
#include "complex/ComplexWriter.h"

#include <iostream>
#include <string>
#include <vector>

#include "io/Progress.h"
#include "io/TextIO.h"

namespace {

void AppendHeader(std::string& text, std::size_t coordinateCount, std::size_t landmarkCount) {
  text += std::to_string(coordinateCount) + " " + std::to_string(landmarkCount) + "\n";
}

// Every number is followed by a space, the last included, so a line ends in a space before its
// newline.
template <typename Coordinates>
void AppendCoordinateLine(std::string& text, const Coordinates& coordinates, int count) {
  for (int i = 0; i < count; ++i) {
    TextIO::AppendFloat(text, coordinates[i]);
    text += ' ';
  }
  text += '\n';
}

void AppendSimplexLines(std::string& text, const InducedComplex& complex) {
  for (int d = 1; d <= complex.maxDim; ++d) {
    if (complex.simplexCount[d] == 0) continue;
    // The line opens with the number of vertices, not the dimension: a triangle (d = 2) on 1, 4
    // and 9 gives "3 9 4 1 ".
    const std::string size = std::to_string(d + 1) + " ";
    complex.ForEachSimplex(d, [&](NodeHandle simplex) {
      text += size;
      // A node holds one label; the parent links up to kNoNode supply the rest.
      for (NodeHandle node = simplex; node != kNoNode; node = complex.nodes[node].parent) {
        text += std::to_string(complex.nodes[node].vertex);
        text += ' ';
      }
      text += '\n';
    });
  }
}

// Finishes the text composed by `appendLandmarks` and writes it in one piece.
template <typename AppendLandmarks>
void WriteComplexFile(const char* fileName, const InducedComplex& complex,
                      AppendLandmarks&& appendLandmarks) {
  std::cout << "Writing < " << fileName << " >" << std::endl;
  Progress::Stage stage("writing");
  std::string text;
  appendLandmarks(text);
  AppendSimplexLines(text, complex);
  text += '\n';
  TextIO::WriteWholeFileOrFail(fileName, text);
  std::cout << "---- Done ---- " << std::endl << std::endl;
}

}  // namespace

void WriteComplexFile(const char* fileName, const PointSet& points,
                      const std::vector<VertexIndex>& landmarks, const InducedComplex& complex) {
  WriteComplexFile(fileName, complex, [&](std::string& text) {
    AppendHeader(text, points.dimension, landmarks.size());
    const int dimension = static_cast<int>(points.dimension);
    for (VertexIndex input : landmarks) {
      AppendCoordinateLine(text, points.points[input], dimension);
    }
  });
}

void WriteComplexFile(const char* fileName, const CoordinateTable& table,
                      const std::vector<VertexIndex>& landmarks, const InducedComplex& complex) {
  WriteComplexFile(fileName, complex, [&](std::string& text) {
    // The first row sets the count for all lines, so each landmark's row must be at least that
    // long.
    const std::size_t dimension = table.empty() ? 0 : table.front().size();
    AppendHeader(text, dimension, landmarks.size());
    for (VertexIndex input : landmarks) {
      if (table.empty()) {
        text += std::to_string(input) + "\n";
      } else {
        AppendCoordinateLine(text, table[input], static_cast<int>(dimension));
      }
    }
  });
}
