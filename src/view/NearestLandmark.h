#ifndef CORVANE_NEAREST_LANDMARK_H
#define CORVANE_NEAREST_LANDMARK_H

#include <cstdint>
#include <vector>

// Exact nearest-landmark search over the landmarks of a complex file, in their own
// coordinates: a k-d tree of the landmark ordinals, split at the median of the widest side.
class NearestLandmark {
 public:
  // `landmarks` holds `dimension` coordinates per landmark; at least one landmark.
  NearestLandmark(const std::vector<float>& landmarks, int dimension);

  // The ordinal of the landmark nearest to `point` (`dimension` coordinates); of equally
  // near landmarks the smallest ordinal, so the answer does not depend on the tree's shape.
  std::uint32_t Find(const float* point) const;

 private:
  struct Node {
    int begin, end;  // range of `order_`
    int low = -1, high = -1;
    std::vector<float> boxLow, boxHigh;
  };

  int Build(int begin, int end);
  double BoxDistance(const Node& node, const float* point) const;
  const float* Landmark(std::uint32_t ordinal) const;

  static constexpr int kLeafSize = 8;
  const std::vector<float>& landmarks_;
  int dimension_;
  std::vector<std::uint32_t> order_;
  std::vector<Node> nodes_;
};

#endif
