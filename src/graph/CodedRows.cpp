/*
 * Writes rows of ascending columns as variable-length numbers. A caller sums CodedSize over the
 * rows into byteStart, constructs the table from it, then calls Code for each row with the same
 * columns. Both walk the numbers through ForEachNumber, so the measured and written sizes agree.
 */
#include "graph/CodedRows.h"

#include <utility>

#include "LargeTables.h"

namespace {

// 0, -1, 1, -2 become 0, 1, 2, 3, so small distances on either side stay short.
std::uint32_t Zigzag(std::int64_t difference) {
  return static_cast<std::uint32_t>(difference < 0 ? 2 * (-1 - difference) + 1 : 2 * difference);
}

std::uint64_t GroupsOf(std::uint32_t value) {
  std::uint64_t groups = 1;
  for (; value >= 0x80; value >>= 7) ++groups;
  return groups;
}

std::uint8_t* Write(std::uint8_t* code, std::uint32_t value) {
  // 300 is written as the bytes 0xAC, 0x02.
  for (; value >= 0x80; value >>= 7) *code++ = static_cast<std::uint8_t>(value | 0x80);
  *code++ = static_cast<std::uint8_t>(value);
  return code;
}

std::uint32_t FirstNumber(std::size_t row, int column) {
  return Zigzag(static_cast<std::int64_t>(column) - static_cast<std::int64_t>(row));
}

// Calls code(number) for every number of the row's code in turn.
template <typename Code>
void ForEachNumber(std::size_t row, const int* columns, std::size_t count, Code&& code) {
  if (count == 0) return;
  code(FirstNumber(row, columns[0]));
  std::size_t runStart = 0;
  // Row 5 with columns 3, 4, 5, 9 yields 3, 2, 2, 0; the extra step at i == count closes the last
  // run.
  for (std::size_t i = 1; i <= count; ++i) {
    if (i < count && columns[i] == columns[i - 1] + 1) continue;
    code(static_cast<std::uint32_t>(i - 1 - runStart));
    if (i < count) code(static_cast<std::uint32_t>(columns[i] - columns[i - 1] - 2));
    runStart = i;
  }
}

}  // namespace

// byteStart_ must stay declared before bytes_, whose size is read from it after the move.
CodedRows::CodedRows(std::vector<std::uint64_t> byteStart)
    : byteStart_(std::move(byteStart)),
      bytes_(large_tables::Make<std::uint8_t>(byteStart_.back())) {}

std::uint64_t CodedRows::CodedSize(std::size_t row, const int* columns, std::size_t count) {
  std::uint64_t bytes = 0;
  ForEachNumber(row, columns, count, [&](std::uint32_t number) { bytes += GroupsOf(number); });
  return bytes;
}

void CodedRows::Code(std::size_t row, const int* columns, std::size_t count) {
  std::uint8_t* code = bytes_.data() + byteStart_[row];
  ForEachNumber(row, columns, count, [&](std::uint32_t number) { code = Write(code, number); });
}
