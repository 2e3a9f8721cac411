#ifndef CORVANE_CODED_ROWS_H
#define CORVANE_CODED_ROWS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Prefetch.h"
#include "Vocabulary.h"

// Rows of ascending, distinct columns in few bytes, as runs of consecutive columns: a row
// holds how far its first column lies from the row's own index (zigzag, so either side costs the
// same), then each run's length less one and the gap from its end to the next run's start less
// one, every number in 7-bit groups, low group first, the high bit of a byte telling that
// another group follows. Where a graph numbers neighbours near each other (a kd-tree's leaf
// order, whose leaves a row meets whole or in large part) a row of 60 columns is some 17 runs
// of two or three bytes, against 240 bytes in CompressedRows, and a reader steps through a run
// without decoding. A row is read front to back only; 8 bytes a row beside the codes.
class CodedRows {
 public:
  // No rows.
  CodedRows() : byteStart_(1, 0) {}
  // Rows whose codes take byteStart[r + 1] - byteStart[r] bytes each, to be written by Code;
  // byteStart has one more element than rows and starts at 0.
  explicit CodedRows(std::vector<std::uint64_t> byteStart);

  // The bytes `count` columns (ascending, distinct) take as row `row`.
  static std::uint64_t CodedSize(std::size_t row, const int* columns, std::size_t count);
  // Writes row `row`, as long as CodedSize said; rows may be written from several threads.
  void Code(std::size_t row, const int* columns, std::size_t count);

  std::size_t RowCount() const { return byteStart_.size() - 1; }
  std::uint64_t ByteCount() const { return bytes_.size(); }

  // Calls visit(column) for every column of `row`, ascending.
  template <typename Visit>
  void ForEachColumn(std::size_t row, Visit&& visit) const {
    ForEachRun(row, [&](std::uint32_t first, std::uint32_t count) {
      for (std::uint32_t column = first; column != first + count; ++column) {
        visit(static_cast<VertexIndex>(column));
      }
    });
  }
  // Calls visit(first, count) for every run of `row`, columns first..first + count - 1, in
  // order; count is at least 1.
  template <typename Visit>
  void ForEachRun(std::size_t row, Visit&& visit) const {
    const std::uint8_t* code = bytes_.data() + byteStart_[row];
    const std::uint8_t* const end = bytes_.data() + byteStart_[row + 1];
    if (code == end) return;
    const std::uint32_t zigzag = Read(code);
    auto column = static_cast<std::uint32_t>(
        static_cast<std::int64_t>(row) + (zigzag & 1 ? -1 - static_cast<std::int64_t>(zigzag >> 1)
                                                     : static_cast<std::int64_t>(zigzag >> 1)));
    for (;;) {
      const std::uint32_t count = Read(code) + 1;
      visit(column, count);
      if (code == end) return;
      column += count + Read(code) + 1;
    }
  }
  // Starts fetching where `row` begins and ends, for a PrefetchRow soon after.
  void PrefetchRowBounds(std::size_t row) const { Prefetch(byteStart_.data() + row); }
  // Starts fetching `row` into the cache, for a visit soon after.
  void PrefetchRow(std::size_t row) const {
    const std::uint64_t begin = byteStart_[row], end = byteStart_[row + 1];
    for (std::uint64_t b = begin; b < end; b += 64) {
      Prefetch(bytes_.data() + b);
      KeepLoop();
    }
    if (begin != end) Prefetch(bytes_.data() + end - 1);
  }

 private:
  // GCC drops a loop that only prefetches, hints and all; an empty volatile statement keeps it.
  static void KeepLoop() {
#if defined(__GNUC__)
    asm volatile("");
#endif
  }
  static std::uint32_t Read(const std::uint8_t*& code) {
    std::uint32_t value = *code++;
    if (value < 0x80) return value;
    value &= 0x7F;
    for (int shift = 7;; shift += 7) {
      const std::uint32_t group = *code++;
      value |= (group & 0x7F) << shift;
      if (group < 0x80) return value;
    }
  }

  std::vector<std::uint64_t> byteStart_;
  std::vector<std::uint8_t> bytes_;
};

#endif
