#ifndef CORVANE_LONG_VECTOR_H
#define CORVANE_LONG_VECTOR_H

// A point of R^d: an array of `dimension` single-precision floats with deep copy. The array is
// its own, or borrowed from a block that holds the arrays of many points (see PointSet), which
// must outlive it; a copy always has an array of its own.
class LongVector {
 public:
  float* values = nullptr;
  int dimension = 0;

  // The `n` floats at `storage`, not owned.
  static LongVector Borrowing(float* storage, int n);

  LongVector() = default;
  explicit LongVector(int n);
  LongVector(float v, int n);
  LongVector(const float* src, int n);
  LongVector(const LongVector& o);
  LongVector(LongVector&& o) noexcept;
  ~LongVector();

  // Reuses the own array when the dimensions agree.
  void copy(const LongVector& o);
  LongVector& operator=(const LongVector& o);
  LongVector& operator=(LongVector&& o) noexcept;

  float& operator[](int i) { return values[i]; }
  float operator[](int i) const { return values[i]; }
  int dim() const { return dimension; }

  LongVector& operator/=(float s);
  // Both operands must have the same dimension; a mismatch ends the run.
  LongVector operator+(const LongVector& o) const;
  LongVector operator-(const LongVector& o) const;
  LongVector operator*(float s) const;
  LongVector operator/(float s) const;

 private:
  bool owned_ = true;
};

// Sum of squares, accumulated in a float in index order.
float norm2(const LongVector& v);
// Euclidean length in single precision.
float norm(const LongVector& v);
// Scales v to length 1 in place and returns its former length; a vector of squared length
// exactly 0 or 1 is left unchanged.
float unitize(LongVector& v);

#endif
