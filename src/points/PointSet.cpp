#include "points/PointSet.h"

#include <iostream>
#include <set>

namespace {

void CopyFrame(const PointSet& source, PointSet& target) {
  target.maxCorner = source.maxCorner;
  target.minCorner = source.minCorner;
  target.dimension = source.dimension;
  target.points.clear();
}

bool HoldsIndex(const PointSet& set, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < set.points.size();
}

}  // namespace

void PointSet::CreateSubset(PointSet& target, const std::vector<VertexIndex>& landmarks) const {
  CopyFrame(*this, target);
  target.points.resize(landmarks.size());
  for (std::size_t ordinal = 0; ordinal < landmarks.size(); ++ordinal) {
    if (HoldsIndex(*this, landmarks[ordinal])) target.points[ordinal] = points[landmarks[ordinal]];
  }
}

void PointSet::ResampleByLandmarks(const std::map<int, int>& ordinals, PointSet& target) const {
  CopyFrame(*this, target);
  for (int i = 0; static_cast<std::size_t>(i) < ordinals.size(); ++i) {
    auto entry = ordinals.find(i);
    if (entry != ordinals.end() && HoldsIndex(*this, entry->second)) {
      target.points.push_back(points[entry->second]);
    }
  }
}

void PointSet::ClearDuplicatedCopy(const char* fileName) {
  std::set<LongVector, LongVectorLessThan> distinct(points.begin(), points.end());
  if (distinct.size() < points.size()) {
    std::cout << "DUPLICATED COPIES FOUND" << std::endl;
    points.assign(distinct.begin(), distinct.end());
  } else {
    std::cout << "THERE IS NO COPIES" << std::endl;
  }
  WriteBackToFile(fileName);
}
