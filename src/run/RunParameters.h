#ifndef CORVANE_RUN_PARAMETERS_H
#define CORVANE_RUN_PARAMETERS_H

#include "Scale.h"

// The values a run is asked for, checked once for every front end. A refused value ends the
// run with RunError (status kStatusCommandLine) whose message opens with the front end's name
// for the value: "the argument for option '--epsilon' must be ..." on the command line,
// "epsilon must be ..." in Python.

// How a front end names the values of a run in its messages.
struct ParameterNames {
  const char* epsilon;
  const char* delta;
  const char* dim;
};

// Every tree keeps a list per vertex and dimension and the statistics file a line per
// dimension, so an unbounded dimension would exhaust memory before any work; cliques of more
// than a hundred vertices are far beyond what a run can enumerate anyway.
constexpr int kMaximumDimension = 100;

struct RunParameters {
  Scale epsilon;
  Scale delta;
  int dim = 0;
  bool useGraphDistance = false;
  // Every simplex also records its birth, for the persistence pairs and file; a run without
  // them costs nothing extra. Not a checked value: any front end may set it.
  bool recordBirths = false;

  // Refuses a scale that is negative or not finite (epsilon, then delta), then one whose
  // square is not a finite float (epsilon, then delta), then a dim outside 0 to
  // kMaximumDimension. A road without epsilon passes 0.
  static RunParameters Checked(float epsilon, float delta, int dim, bool useGraphDistance,
                               const ParameterNames& names);
};

#endif
