#ifndef CORVANE_SIMPLICIAL_COMPLEX_H
#define CORVANE_SIMPLICIAL_COMPLEX_H

#include <cstddef>
#include <functional>

// What the homology reads of a complex, whether a run built it or it was read from a complex
// file: the simplices of each dimension, numbered 0 .. SimplexCount(d)-1, each a set of
// labels; the labels 0 .. SimplexCount(0)-1 are the vertices, and every face of a simplex is
// a simplex too. Each simplex costs an indirect call, small beside what its reader does with it.
class SimplicialComplex {
 public:
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

  // The largest dimension that has a simplex; -1 when there are no vertices. The calls below
  // take a dimension d from 0 to it.
  virtual int TopDimension() const = 0;
  virtual std::size_t SimplexCount(int d) const = 0;
  // Calls visit(labels) for every d-simplex by increasing number: its d+1 labels in
  // increasing order, valid during the call only.
  virtual void VisitSimplices(int d, const std::function<void(const int*)>& visit) const = 0;
  // The number of the d-simplex of the d+1 increasing labels `labels`, or kAbsent.
  virtual std::size_t Find(int d, const int* labels) const = 0;

 protected:
  // Complexes are held by value and never destroyed through this interface.
  ~SimplicialComplex() = default;
};

#endif
