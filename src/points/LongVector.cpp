/*
 * Float vectors whose length is set at run time, with the arithmetic and norms on them. A flag
 * records whether a vector owns its array or merely points into storage held elsewhere, and only
 * an owner frees it. Construction by copy yields an owner; moves hand over the pointer together
 * with the flag.
 */
#include "points/LongVector.h"

#include <algorithm>
#include <cmath>

#include "io/Failure.h"

LongVector::LongVector(int n) : values(new float[n > 0 ? n : 0]), dimension(n) {}

LongVector::LongVector(float v, int n) : LongVector(n) {
  std::fill(values, values + n, v);
}

LongVector::LongVector(const float* src, int n) : dimension(n) {
  if (n > 0) {
    values = new float[n];
    std::copy(src, src + n, values);
  }
}

LongVector::LongVector(const LongVector& o) : LongVector(o.dimension) {
  std::copy(o.values, o.values + o.dimension, values);
}

// The caller's storage must outlive the result and whatever it is moved into, since no coordinates
// are copied here.
LongVector LongVector::Borrowing(float* storage, int n) {
  LongVector borrowed;
  borrowed.values = storage;
  borrowed.dimension = n;
  borrowed.owned_ = false;
  return borrowed;
}

// Moves let point lists grow without copying every coordinate array.
LongVector::LongVector(LongVector&& o) noexcept
    : values(o.values), dimension(o.dimension), owned_(o.owned_) {
  // Without this reset both destructors would delete the same array.
  o.values = nullptr;
  o.dimension = 0;
  o.owned_ = true;
}

LongVector::~LongVector() {
  if (owned_) delete[] values;
}

// With equal dimensions the existing array is overwritten, so a borrowed vector writes through to
// its lender's storage. Otherwise it lets go of that storage and becomes an owner.
void LongVector::copy(const LongVector& o) {
  if (this == &o) return;
  if (dimension != o.dimension || values == nullptr) {
    if (owned_) delete[] values;
    dimension = o.dimension;
    values = new float[dimension > 0 ? dimension : 0];
    owned_ = true;
  }
  std::copy(o.values, o.values + o.dimension, values);
}

LongVector& LongVector::operator=(const LongVector& o) {
  copy(o);
  return *this;
}

// Swapping leaves the old array with `o`, whose destructor releases it if owned.
LongVector& LongVector::operator=(LongVector&& o) noexcept {
  std::swap(values, o.values);
  std::swap(dimension, o.dimension);
  std::swap(owned_, o.owned_);
  return *this;
}

LongVector& LongVector::operator/=(float s) {
  for (int i = 0; i < dimension; ++i) values[i] /= s;
  return *this;
}

// The operators index both arrays by the left operand's dimension, so they check first.
static void RequireSameDimension(const LongVector& a, const LongVector& b) {
  if (a.dimension != b.dimension) Fail("DIMENSION NOT MATCHED");
}

LongVector LongVector::operator+(const LongVector& o) const {
  RequireSameDimension(*this, o);
  LongVector r(dimension);
  for (int i = 0; i < dimension; ++i) r.values[i] = values[i] + o.values[i];
  return r;
}

LongVector LongVector::operator-(const LongVector& o) const {
  RequireSameDimension(*this, o);
  LongVector r(dimension);
  for (int i = 0; i < dimension; ++i) r.values[i] = values[i] - o.values[i];
  return r;
}

LongVector LongVector::operator*(float s) const {
  LongVector r(dimension);
  for (int i = 0; i < dimension; ++i) r.values[i] = values[i] * s;
  return r;
}

LongVector LongVector::operator/(float s) const {
  LongVector r(dimension);
  for (int i = 0; i < dimension; ++i) r.values[i] = values[i] / s;
  return r;
}

float norm2(const LongVector& v) {
  float sum = 0.0f;
  for (int i = 0; i < v.dimension; ++i) sum += v.values[i] * v.values[i];
  return sum;
}

float norm(const LongVector& v) {
  return sqrtf(norm2(v));
}

// Returns the length before scaling: (3, 4) has squared sum 25, becomes (0.6, 0.8) and gives 5. A
// zero sum returns early, avoiding division by zero.
float unitize(LongVector& v) {
  float s = norm2(v);
  if (s == 1.0f || s == 0.0f) return s;
  float n = sqrtf(s);
  v /= n;
  return n;
}
