#ifndef CORVANE_PERSISTENCE_FILE_H
#define CORVANE_PERSISTENCE_FILE_H

#include <string>
#include <string_view>
#include <vector>

#include "homology/Persistence.h"

// The persistence file, PREFIX_persistence.txt beside a run's complex file:
//
//   persistence SCALE TOP
//   pairs D M          for D = 0 .. TOP, then M lines "BIRTH DEATH" (DEATH "inf" for a class
//   ...                that never dies; at D = TOP every class does, for want of higher simplices)
//   births D N         for D = 0 .. TOP, then N lines "BIRTH", one per D-simplex in the order
//   ...                of the complex file (the landmarks first, born at 0)
//
// SCALE is "distance" on the point-cloud roads, where a value is the Euclidean length whose
// single-precision square a run compares with the square of its epsilon, or "weight" on the
// weighted-graph road, where it is an edge weight. Every value reads back to the birth it
// stands for: a distance is printed as the shortest decimal of the double root of that square,
// a weight as the shortest decimal of its float.
namespace Homology {

enum class ScaleKind { kDistance, kWeight };

// The birth a run records for an edge of this value, and the birth compared with a scale:
// a simplex is born by `scale` when its birth is at most BirthOfScale(kind, scale).
float BirthOfScale(ScaleKind kind, float scale);
// The value shown for a birth.
double ScaleOfBirth(ScaleKind kind, float birth);

struct PersistenceRecord {
  ScaleKind kind = ScaleKind::kDistance;
  Filtration filtration;  // births only: the file holds no facets
  PersistenceDiagram diagram;
};

std::string PersistenceFileText(const Filtration& filtration, const PersistenceDiagram& diagram,
                                ScaleKind kind);
// The persistence file of a complex that recorded its births.
std::string PersistenceFileText(const InducedComplex& complex, ScaleKind kind);

// Reads a persistence file; ends the run with "Can NOT open file NAME" when it cannot be read,
// or with a message naming the offending line.
PersistenceRecord ReadPersistenceFile(const std::string& name);
PersistenceRecord ParsePersistenceText(std::string_view text, const std::string& name);

// The name of the persistence file beside a complex file PREFIX_complex.txt; empty for a
// name of another form.
std::string PersistenceFileBeside(const std::string& complexFile);

}  // namespace Homology

#endif
