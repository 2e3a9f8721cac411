// The parallel loops: every item once, the first failure rethrown after the threads join,
// and the parallel sort and prefix sums equal to sequential ones on any thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "Parallel.h"

namespace {

class Parallel : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { omp_set_num_threads(GetParam()); }
  void TearDown() override { omp_set_num_threads(threadsBefore_); }

 private:
  int threadsBefore_ = omp_get_max_threads();
};

}  // namespace

// Sizes around the point where the sort starts to cut parts, and parts that are no power of
// two, with keys that repeat so that only the tie-break makes the order total.
TEST_P(Parallel, SortGivesTheSequentialOrder) {
  std::mt19937 random(7);
  for (std::size_t count : {0, 1, 4095, 4096 * 2 + 1, 4096 * 5 + 3, 100000}) {
    std::vector<std::uint32_t> key(count);
    for (std::uint32_t& k : key) k = random() % 1000;
    std::vector<int> items(count);
    for (std::size_t i = 0; i < count; ++i) items[i] = static_cast<int>(i);
    std::shuffle(items.begin(), items.end(), random);
    const auto less = [&](int a, int b) { return key[a] != key[b] ? key[a] < key[b] : a < b; };
    std::vector<int> expected = items;
    std::sort(expected.begin(), expected.end(), less);
    parallel::Sort(items, less);
    EXPECT_EQ(items, expected) << count << " items";
  }
}

// Sizes below and around the parallel loops' minimum, and parts that are not all alike.
TEST_P(Parallel, PrefixSumsAreTheSequentialOnes) {
  std::mt19937 random(11);
  for (std::size_t count : {0, 1, 4095, 4096 * 3 + 1, 100003}) {
    std::vector<std::uint64_t> values(count);
    for (std::uint64_t& v : values) v = random() % 100;
    std::vector<std::uint64_t> expected = values;
    for (std::size_t k = 1; k < count; ++k) expected[k] += expected[k - 1];
    parallel::PrefixSums(values);
    EXPECT_EQ(values, expected) << count << " values";
  }
}

TEST_P(Parallel, EveryLoopVisitsEachItemOnce) {
  const std::size_t count = 50000;
  std::vector<int> evenParts(count, 0), onThreads(count, 0), blocks(count, 0);
  parallel::ForEvenParts(static_cast<std::ptrdiff_t>(count),
                         [&](std::ptrdiff_t i) { ++evenParts[i]; });
  std::vector<int> threadSeen(static_cast<std::size_t>(GetParam()), 0);
  parallel::ForEachOnThreads(GetParam(), count, 64, [&](int thread, std::size_t i) {
    ++onThreads[i];
    threadSeen.at(static_cast<std::size_t>(thread)) = 1;
  });
  const BlockSplit split(count, 1000);
  ForEachBlockInParallel(split, [&](std::size_t block) {
    for (std::size_t i = split.Begin(block); i != split.End(block); ++i) ++blocks[i];
  });
  const std::vector<int> once(count, 1);
  EXPECT_EQ(evenParts, once);
  EXPECT_EQ(onThreads, once);
  EXPECT_EQ(blocks, once);
}

TEST_P(Parallel, TheFirstFailureIsRethrownOnceTheThreadsHaveJoined) {
  const auto fails = [](std::size_t item) {
    if (item == 777) throw std::runtime_error("item 777");
  };
  EXPECT_THROW(
      parallel::ForEachOnThreads(GetParam(), 5000, 64, [&](int, std::size_t item) { fails(item); }),
      std::runtime_error);
  EXPECT_THROW(ForEachBlockInParallel(BlockSplit(5000, 10),
                                      [&](std::size_t block) { fails(block * 10 + 7); }),
               std::runtime_error);
  EXPECT_THROW(
      parallel::For(5000, [&](std::ptrdiff_t item) { fails(static_cast<std::size_t>(item)); }),
      std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(ThreadCounts, Parallel, ::testing::Values(1, 3, 8));
