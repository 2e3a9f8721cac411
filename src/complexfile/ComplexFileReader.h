#ifndef CORVANE_COMPLEX_FILE_READER_H
#define CORVANE_COMPLEX_FILE_READER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "complex/SimplicialComplex.h"

// The simplices of one dimension. Each simplex is a tuple of `size` labels in increasing
// order; the tuples are stored one after another in increasing lexicographic order, so a
// simplex is found by binary search and its position doubles as its index in the dimension.
struct SimplexTable {
  static constexpr std::size_t kAbsent = SimplicialComplex::kAbsent;

  int size = 0;
  std::vector<int> labels;
  // The line of the file that lists each simplex.
  std::vector<std::size_t> lines;
  // Position of the first simplex whose smallest label is v, for v = 0 .. landmarkCount: a
  // search starts within the few simplices that share the smallest label. Empty when the
  // table is too small to need it.
  std::vector<std::size_t> firstWithLabel;

  std::size_t count() const { return lines.size(); }
  const int* simplex(std::size_t position) const {
    return labels.data() + position * static_cast<std::size_t>(size);
  }
  // Position of the tuple of `size` increasing labels below landmarkCount, or kAbsent.
  std::size_t find(const int* tuple) const;
};

// A complex as a complex file lists it: the landmarks are its vertices (dimension 0, the
// labels 0 .. landmarkCount-1), and every face of a simplex is a simplex too.
// Its d-simplices are numbered by their positions in dimensions[d].
struct ListedComplex final : SimplicialComplex {
  int coordinateCount = 0;
  int landmarkCount = 0;
  // dimensions[d] holds the d-simplices, from 0 up to the top dimension present; empty when
  // there are no landmarks.
  std::vector<SimplexTable> dimensions;

  int topDimension() const { return static_cast<int>(dimensions.size()) - 1; }

  int TopDimension() const override { return topDimension(); }
  std::size_t SimplexCount(int d) const override { return dimensions[d].count(); }
  void VisitSimplices(int d, const std::function<void(const int*)>& visit) const override;
  std::size_t Find(int d, const int* labels) const override { return dimensions[d].find(labels); }
};

namespace ComplexFileReader {

// Reads and validates a complex file; ends the run with "Can NOT open file NAME" when it
// cannot be read, or with a message naming the offending line when it is not a complex or
// does not end with its closing empty line. Memory stays proportional to the file's size.
ListedComplex ReadComplexFile(const std::string& name);

// The content of the file, as it is; ends the run with "Can NOT open file NAME" when it
// cannot be read.
std::string ReadComplexFileText(const std::string& name);

// The same as ReadComplexFile for the content of a file already in memory; `name` only
// appears in the messages.
ListedComplex ParseComplexText(std::string_view text, const std::string& name);

// Calls visit(facetPosition) for each facet of simplex `position` of dimension `dimension`
// (at least 1), in order of the dropped label; the position is within dimensions[dimension-1]
// and is SimplexTable::kAbsent for a facet that is not listed.
template <typename Visit>
void ForEachFacet(const ListedComplex& complex, int dimension, std::size_t position,
                  Visit&& visit) {
  const SimplexTable& table = complex.dimensions[dimension];
  const SimplexTable& facets = complex.dimensions[dimension - 1];
  const int* simplex = table.simplex(position);
  std::vector<int> facet(static_cast<std::size_t>(facets.size));
  for (int dropped = 0; dropped < table.size; ++dropped) {
    for (int from = 0, to = 0; from < table.size; ++from) {
      if (from != dropped) facet[to++] = simplex[from];
    }
    visit(facets.find(facet.data()));
  }
}

}  // namespace ComplexFileReader

#endif
