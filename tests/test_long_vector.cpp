/*
 * Pins down how a float vector sized at run time owns its array, computes component by component,
 * normalises itself and ends the run when dimensions differ.
 */
#include <gtest/gtest.h>

#include "DeathMatchers.h"
#include "points/LongVector.h"

static LongVector Vec(std::initializer_list<float> values) {
  return LongVector(values.begin(), static_cast<int>(values.size()));
}

TEST(LongVector, DefaultHasNoArrayAndAssignmentGivesOwnCopy) {
  LongVector v;
  EXPECT_EQ(v.dim(), 0);
  EXPECT_EQ(v.values, nullptr);
  LongVector source = Vec({1, 2, 3});
  v = source;
  ASSERT_EQ(v.dim(), 3);
  EXPECT_NE(v.values, source.values);
  // Writing to the source after the assignment would show through a shared array; v[1] must stay
  // 2.
  source[1] = 9;
  EXPECT_EQ(v[1], 2);
}

TEST(LongVector, AssignmentReusesArrayOnlyForEqualDimension) {
  LongVector target = Vec({1, 2});
  float* before = target.values;
  LongVector sameDimension = Vec({5, 6});
  target = sameDimension;
  EXPECT_EQ(target.values, before);
  EXPECT_EQ(target[0], 5);
  LongVector otherDimension = Vec({7, 8, 9});
  // Only the new dimension and last value are checked here, since a fresh array may land at any
  // address.
  target = otherDimension;
  EXPECT_EQ(target.dim(), 3);
  EXPECT_EQ(target[2], 9);
}

TEST(LongVector, ArithmeticIsComponentWise) {
  LongVector a = Vec({1, 2}), b = Vec({0.5f, -1});
  LongVector sum = a + b, difference = a - b, scaled = a * 3, divided = a / 2;
  EXPECT_EQ(sum[0], 1.5f);
  EXPECT_EQ(sum[1], 1);
  EXPECT_EQ(difference[1], 3);
  EXPECT_EQ(scaled[0], 3);
  EXPECT_EQ(scaled[1], 6);
  EXPECT_EQ(divided[1], 1);
  // Gives 0.25 only if the four operators above left a[0] at 1.
  a /= 4;
  EXPECT_EQ(a[0], 0.25f);
}

TEST(LongVector, NormsAndUnitize) {
  struct Case {
    std::initializer_list<float> values;
    float returned, first, second;
  };
  // unitize returns the length from before scaling: {3, 4} gives 5 and becomes {3/5, 4/5}. A zero
  // vector returns 0 and stays zero instead of turning into NaN.
  for (const Case& c :
       {Case{{3, 4}, 5, 0.6f, 0.8f}, Case{{0, 0}, 0, 0, 0}, Case{{1, 0}, 1, 1, 0}}) {
    LongVector v = Vec(c.values);
    EXPECT_FLOAT_EQ(unitize(v), c.returned);
    EXPECT_FLOAT_EQ(v[0], c.first);
    EXPECT_FLOAT_EQ(v[1], c.second);
  }
  EXPECT_EQ(norm2(Vec({3, 4})), 25);
  EXPECT_EQ(norm(Vec({3, 4})), 5);
  LongVector empty(nullptr, 0);
  EXPECT_EQ(empty.values, nullptr);
  EXPECT_EQ(norm(empty), 0);
}

TEST(LongVectorDeathTest, MismatchedDimensionsEndTheRun) {
  // The longer operand is on the right here and on the left below, so a mismatch must be caught
  // both ways.
  EXPECT_RUN_FAILS(Vec({1, 2}) - Vec({1, 2, 3}), "DIMENSION NOT MATCHED");
  EXPECT_RUN_FAILS(Vec({1, 2}) + Vec({1}), "DIMENSION NOT MATCHED");
}
