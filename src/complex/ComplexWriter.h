#ifndef CORVANE_COMPLEX_WRITER_H
#define CORVANE_COMPLEX_WRITER_H

#include <vector>

#include "Vocabulary.h"
#include "complex/InducedComplex.h"
#include "graph/SimpleGraph.h"
#include "points/PointSet.h"

// Writes the complex file: a header "D L", one line of coordinates per landmark ordinal, one
// line per simplex of dimension 1 to maxDim in walk order (labels largest first), and an
// empty line. Element k of `landmarks` is the input index of landmark ordinal k.
void WriteComplexFile(const char* fileName, const PointSet& points,
                      const std::vector<VertexIndex>& landmarks, const InducedComplex& complex);
// Takes the landmark positions from the rows of a weighted-graph file's coordinate table; an
// empty table gives the header "0 L" and the landmark's vertex index alone on each line.
void WriteComplexFile(const char* fileName, const CoordinateTable& table,
                      const std::vector<VertexIndex>& landmarks, const InducedComplex& complex);

#endif
