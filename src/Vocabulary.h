#ifndef CORVANE_VOCABULARY_H
#define CORVANE_VOCABULARY_H

#include <cstddef>
#include <cstdint>

// The numbers every subsystem speaks of, one type each.

// A point of the input, or a vertex of a graph: its position in input order, 0..n-1. The graph
// code indexes vertices in 32 bits.
using VertexIndex = int;
// A landmark by the order it was drawn in, 0..L-1; also the colour of the vertices it owns.
using LandmarkOrdinal = int;
// One coordinate of a point.
using Coordinate = float;
// The number of coordinates of a point (the dimension of the space it lies in); the dimension
// of a simplex is an `int` of the complex code, a different quantity.
using PointDimension = std::uint32_t;
// A number of points held by a reader or a point cloud, or a point's position in one: 64 bits,
// so a cloud is not limited to 2^31 points.
using PointCount = std::size_t;

#endif
