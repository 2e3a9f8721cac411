#ifndef CORVANE_COMPLEX_WRITER_H
#define CORVANE_COMPLEX_WRITER_H

#include <map>

#include "complex/InducedComplex.h"
#include "points/PointSet.h"
#include "graph/SimpleGraph.h"

// Writes the complex file: a header "D L", one line of coordinates per landmark ordinal, one
// line per simplex of dimension 1 to maxDim in walk order (labels largest first), and an
// empty line. `landmarks` maps input index to ordinal 0..L-1.
void WriteComplexFile(const char* fileName, const PointSet& points,
                           std::map<int, int>& landmarks, InducedComplex& complex);
// Takes the landmark positions from the rows of a weighted-graph file's coordinate table; an
// empty table gives the header "0 L" and the landmark's vertex index alone on each line.
void WriteComplexFile(const char* fileName, const CoordinateTable& table,
                           std::map<int, int>& landmarks, InducedComplex& complex);

#endif
