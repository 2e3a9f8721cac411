#ifndef CORVANE_SCALE_H
#define CORVANE_SCALE_H

// A scale of a run (epsilon or delta): its single-precision value and the single-precision
// square that every comparison of squared distances uses, widened to double. Searches by
// squared Euclidean distance take Square(), searches by path length take Value(); neither
// squares anything itself, so the boundary pairs are decided alike everywhere.
class Scale {
 public:
  Scale() = default;
  explicit Scale(float value) : value_(value), square_(static_cast<double>(value * value)) {}

  float Value() const { return value_; }
  double Square() const { return square_; }

 private:
  float value_ = 0;
  double square_ = 0;
};

#endif
