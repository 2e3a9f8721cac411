#ifndef CORVANE_VOCABULARY_H
#define CORVANE_VOCABULARY_H

// The numbers every subsystem speaks of, one type each.

// A point of the input, or a vertex of a graph: its position in input order, 0..n-1.
using VertexIndex = int;
// A landmark by the order it was drawn in, 0..L-1; also the colour of the vertices it owns.
using LandmarkOrdinal = int;
// One coordinate of a point.
using Coordinate = float;

#endif
