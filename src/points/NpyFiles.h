#ifndef CORVANE_NPY_FILES_H
#define CORVANE_NPY_FILES_H

#include <string_view>

#include "points/PointCloud.h"

// Point clouds in NumPy's array file format (.npy): a two-dimensional array of n rows and d
// columns is n points of dimension d. Every real dtype is taken in either byte order and in C
// or Fortran order: float16, float32, float64, the x87 extended float128 of x86 machines, and
// signed and unsigned integers of 1 to 8 bytes. Each value becomes the float that the text
// reader makes of its shortest decimal text (half precision widens exactly to float).
namespace NpyFiles {

// True when `bytes` start with the format's magic string, "\x93NUMPY".
bool HasMagic(std::string_view bytes);

// Reads a file of C-order float32 points in this machine's byte order straight into the
// cloud's array, on every core, and sets its corners: true when done. False, with `set`
// cleared, for any other file or one the reader below would refuse, which the caller then
// reads as a whole through ReadPoints: this reader never refuses a file itself.
bool ReadFloatPointsDirectly(const char* fileName, PointCloud& set);

// Reads the points of the file's `bytes` into `set`, with its corners, on every core. Ends the
// run on a header this reader does not take, data that do not match the header, or a value
// that is not a finite number in single precision, naming the file (and the point).
void ReadPoints(std::string_view bytes, const char* fileName, PointCloud& set);

}  // namespace NpyFiles

#endif
