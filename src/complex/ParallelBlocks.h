#ifndef CORVANE_PARALLEL_BLOCKS_H
#define CORVANE_PARALLEL_BLOCKS_H

#include <algorithm>
#include <cstddef>
#include <exception>

#include "io/Progress.h"

// Loops over fewer items stay on one thread: waking the threads would cost more than the loop.
constexpr std::ptrdiff_t kParallelLoopMinimum = 4096;

// Consecutive blocks of the items 0..count-1 for work on every thread. The callers combine
// the blocks' results in block order, or into results that do not depend on the split.
class BlockSplit {
 public:
  // Blocks of `blockSize` items (the last one shorter): the split depends on the count alone.
  BlockSplit(std::size_t count, std::size_t blockSize)
      : count_(count), blockSize_(std::max<std::size_t>(blockSize, 1)) {}
  // At most `parts` blocks of at least `minimumSize` items, as even as the count allows.
  static BlockSplit IntoParts(std::size_t count, std::size_t parts, std::size_t minimumSize) {
    const std::size_t even = (count + parts - 1) / std::max<std::size_t>(parts, 1);
    return BlockSplit(count, std::max(even, minimumSize));
  }

  std::size_t size() const { return (count_ + blockSize_ - 1) / blockSize_; }
  std::size_t Begin(std::size_t block) const { return block * blockSize_; }
  std::size_t End(std::size_t block) const { return std::min(count_, Begin(block) + blockSize_); }

 private:
  std::size_t count_;
  std::size_t blockSize_;
};

// Calls work(block) for every block of `blocks` on every thread (OMP_NUM_THREADS of them).
// No exception may leave a parallel region: the first one a block throws stops the blocks not
// yet begun and is rethrown here once every thread has finished. Each block starts at a
// progress point of the calling thread's run.
template <typename Work>
void ForEachBlockInParallel(const BlockSplit& blocks, Work&& work) {
  const std::ptrdiff_t blockCount = static_cast<std::ptrdiff_t>(blocks.size());
  std::exception_ptr failure;
  bool failed = false;
  Progress::WatchedRun* const run = Progress::RunOfThisThread();
#pragma omp parallel for schedule(dynamic) if (blockCount > 1)
  for (std::ptrdiff_t block = 0; block < blockCount; ++block) {
    bool stop = false;
#pragma omp atomic read
    stop = failed;
    if (stop) continue;
    try {
      Progress::WorkFor workFor(run);
      Progress::Checkpoint();
      work(static_cast<std::size_t>(block));
    } catch (...) {
#pragma omp critical(corvane_block_failure)
      if (!failure) failure = std::current_exception();
#pragma omp atomic write
      failed = true;
    }
  }
  if (failure) std::rethrow_exception(failure);
}

#endif
