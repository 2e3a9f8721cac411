// Point clouds in NumPy's .npy files: every dtype, byte order and value order reads as the same
// points written as text would, and malformed files are refused by name.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "DeathMatchers.h"
#include "ProcessRunner.h"
#include "io/TextIO.h"
#include "points/PointCloud.h"

using testing_support::ReadFileText;
using testing_support::ScratchDir;
using testing_support::WriteFileText;

namespace {

// One array element: its bytes in little-endian order and its shortest decimal text.
struct Element {
  // Of copies these from the host's memory, so they are little-endian where the host is. ArrayData
  // reverses a copy for big-endian files.
  std::string bytes;
  std::string text;
};

// The text is stored unchecked beside the value's bytes, so the caller must pass text that denotes
// the same value. Callers that need just the bytes pass an empty string.
template <typename Value>
Element Of(Value value, std::string text) {
  std::string bytes(sizeof(Value), '\0');
  std::memcpy(bytes.data(), &value, sizeof(Value));
  return Element{bytes, text};
}

// std::to_chars without a format writes the shortest text that reads back to the same value of
// type Real. The type matters: 0.1f becomes "0.1", while the same number held as a double would
// need more digits.
template <typename Real>
Element Shortest(Real value) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value);
  // std::to_chars writes no terminating zero, so the end of the text comes from written.ptr.
  return Of(value, std::string(text, written.ptr));
}

// Takes the raw bit pattern of a half-precision number, with its decimal text worked out by hand.
// For example 0xC100 has sign 1, exponent field 16 and fraction 256/1024, which is -1.25 * 2 =
// -2.5.
Element Half(std::uint16_t bits, std::string text) {
  return Of(bits, text);
}

// A .npy file as NumPy writes one: the header padded with spaces to a multiple of 64 bytes.
std::string NpyBytes(const std::string& descr, bool fortranOrder, const std::string& shape,
                     const std::string& data, int major = 1) {
  std::string header = "{'descr': '" + descr +
                       "', 'fortran_order': " + (fortranOrder ? "True" : "False") +
                       ", 'shape': " + shape + ", }";
  // Six magic bytes, two version bytes, then the header length in two bytes for version 1 and in
  // four bytes otherwise.
  const std::size_t prefix = major == 1 ? 10 : 12;
  // The 1 counts the newline added next, and the outer % 64 gives no padding when the size already
  // fits. For '<f8', False and "(2, 1)" the dictionary has 59 characters: 10 + 59 + 1 = 70, so 58
  // spaces bring the total to 128.
  header.append((64 - (prefix + header.size() + 1) % 64) % 64, ' ');
  header.push_back('\n');
  std::string file = "\x93NUMPY";
  file.push_back(static_cast<char>(major));
  file.push_back('\0');
  for (std::size_t k = 0; k < prefix - 8; ++k) {
    // The length goes low byte first and counts the padding and the newline. A header of 118 bytes
    // in version 1 is stored as 0x76 0x00.
    file.push_back(static_cast<char>((header.size() >> (8 * k)) & 0xFF));
  }
  return file + header + data;
}

// The elements as an array of two columns, in C or Fortran order, in either byte order.
std::string ArrayData(const std::vector<Element>& elements, bool fortranOrder, bool bigEndian) {
  // The elements are listed point by point, two to a point, so their number must be even.
  const std::size_t rows = elements.size() / 2;
  std::string data;
  for (std::size_t k = 0; k < elements.size(); ++k) {
    // k is the position in the file, and row and column say which element belongs there. With six
    // elements there are 3 rows: in Fortran order k = 1 takes row 1, column 0, which is
    // elements[2], and k = 3 takes row 0, column 1, which is elements[1].
    const std::size_t row = fortranOrder ? k % rows : k / 2;
    const std::size_t column = fortranOrder ? k / rows : k % 2;
    // A copy, so that reversing the bytes leaves the element intact for the next combination of
    // orders.
    std::string bytes = elements[row * 2 + column].bytes;
    if (bigEndian) std::reverse(bytes.begin(), bytes.end());
    data += bytes;
  }
  return data;
}

// The first line is the dimension, then comes one line per pair of elements. The points have the
// same order as in ArrayData, which is what makes the two readings comparable.
std::string PointText(const std::vector<Element>& elements) {
  std::string text = "2\n";
  for (std::size_t k = 0; k < elements.size(); k += 2) {
    text += elements[k].text + " " + elements[k + 1].text + "\n";
  }
  return text;
}

// Every coordinate and corner bit for bit, so that -0 and 0 differ.
std::vector<std::uint32_t> Bits(const PointCloud& set) {
  // Dimension and size come first, so that clouds without values still differ when their
  // dimensions do.
  std::vector<std::uint32_t> bits{set.Dimension(), static_cast<std::uint32_t>(set.Size())};
  auto add = [&](const float* values, std::size_t count) {
    for (std::size_t j = 0; j < count; ++j) {
      std::uint32_t word;
      std::memcpy(&word, &values[j], sizeof word);
      bits.push_back(word);
    }
  };
  add(set.Data(), set.Size() * set.Dimension());
  add(set.minCorner.data(), set.minCorner.size());
  add(set.maxCorner.data(), set.maxCorner.size());
  return bits;
}

struct DtypeCase {
  const char* kind;  // the descr without its byte order
  std::vector<Element> elements;
};

// The values sit where conversion to float is delicate: signed zero, the smallest and largest
// magnitudes, and integers beyond 2^24, where float skips numbers. For example 16777217 lies
// midway between the floats 16777216 and 16777218. The number of elements in a case must be even,
// since they are read as two columns.
std::vector<DtypeCase> DtypeCases() {
  // A cast rounds this tie to even and gives 1. Its shortest text, 1.0000000596046448, lies
  // slightly above the tie, so rounding that text directly to float gives 1 + 2^-23 instead. The
  // value therefore tells the two ways of converting apart.
  const double halfway = 1.0 + std::ldexp(1.0, -24);  // exactly between two floats
  // Half a step beyond the largest float: a cast overflows, the shortest text reads back.
  const double beyondLargest =
      static_cast<double>(std::numeric_limits<float>::max()) + std::ldexp(1.0, 103);
  const long double extendedHalfway = 1.0L + std::ldexp(1.0L, -24);
  std::vector<DtypeCase> cases = {
      {"f2",
       {Half(0x3C00, "1"), Half(0x2E66, "0.099975586"), Half(0x0001, "5.9604645e-08"),
        Half(0x7BFF, "65504"), Half(0x8000, "-0"), Half(0xC100, "-2.5")}},
      {"f4",
       {Shortest(0.1f), Shortest(-0.0f), Shortest(1e-45f), Shortest(3.4028235e38f),
        Shortest(-7.25f), Shortest(16777216.0f)}},
      {"f8",
       {Shortest(halfway), Shortest(0.1), Shortest(-1e-45), Shortest(3.4028235e38), Shortest(-0.0),
        Shortest(2.0 / 3.0), Shortest(-halfway), Shortest(std::ldexp(1.0, -150)),
        Shortest(-std::ldexp(3.0, -150)), Shortest(1.0 - std::ldexp(1.0, -25)),
        Shortest(beyondLargest), Shortest(-beyondLargest)}},
      {"i1", {Of<std::int8_t>(-128, "-128"), Of<std::int8_t>(127, "127")}},
      {"u1", {Of<std::uint8_t>(255, "255"), Of<std::uint8_t>(0, "0")}},
      {"i2", {Of<std::int16_t>(-32768, "-32768"), Of<std::int16_t>(12345, "12345")}},
      {"u2", {Of<std::uint16_t>(65535, "65535"), Of<std::uint16_t>(7, "7")}},
      {"i4",
       {Of<std::int32_t>(16777217, "16777217"), Of<std::int32_t>(-2147483647 - 1, "-2147483648")}},
      {"u4",
       {Of<std::uint32_t>(4294967295u, "4294967295"), Of<std::uint32_t>(16777219, "16777219")}},
      {"i8",
       {Of<std::int64_t>(std::numeric_limits<std::int64_t>::max(), "9223372036854775807"),
        Of<std::int64_t>(std::numeric_limits<std::int64_t>::min(), "-9223372036854775808")}},
      {"u8",
       {Of<std::uint64_t>(std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"),
        Of<std::uint64_t>(33554435, "33554435")}},
  };
  // NumPy's float128 on x86 machines: x87 extended precision in 16 bytes.
  if (std::numeric_limits<long double>::digits == 64 && sizeof(long double) == 16) {
    // Of copies the host's own layout, so the case can be built just where long double has the
    // layout the dtype stands for.
    cases.push_back({"f16",
                     {Shortest(extendedHalfway), Shortest(0.1L), Shortest(-2.5L),
                      Shortest(static_cast<long double>(halfway))}});
  }
  return cases;
}

class NpyFile : public ::testing::Test {
 protected:
  // Returns the full path. Tests reuse one name for many contents, so a path stands for the latest
  // bytes written to it.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = (dir.path() / name).string();
    WriteFileText(path, bytes);
    return path;
  }
  PointCloud Read(const std::string& name, const std::string& bytes) {
    PointCloud set;
    // The temporary path string lives until the end of this statement, so the pointer stays valid
    // during the call.
    set.ReadPointsQuietly(Write(name, bytes).c_str());
    return set;
  }
  ScratchDir dir;
};

}  // namespace

TEST_F(NpyFile, EveryDtypeAndOrderReadsAsTheSameText) {
  for (const DtypeCase& c : DtypeCases()) {
    const std::string text = PointText(c.elements);
    // The text is read once per dtype and serves as the reference for every byte order, value
    // order and format version below.
    const std::vector<std::uint32_t> expected = Bits(Read("points.txt", text));
    // The check on the third character keeps "f16" out, which also has '1' after its letter.
    const bool singleBytes = c.kind[1] == '1' && c.kind[2] == '\0';
    // One-byte types have no byte order and NumPy marks them '|'. The other two marks are tried as
    // well and must change nothing, as reversing a single byte does nothing.
    for (const char* order : singleBytes ? std::vector<const char*>{"|", "<", ">"}
                                         : std::vector<const char*>{"<", ">"}) {
      if (std::string(c.kind) == "f16" && *order == '>') continue;
      for (const bool fortranOrder : {false, true}) {
        const std::string shape = "(" + std::to_string(c.elements.size() / 2) + ", 2)";
        const std::string data = ArrayData(c.elements, fortranOrder, *order == '>');
        for (int major : {1, 2}) {
          const std::string bytes =
              NpyBytes(order + std::string(c.kind), fortranOrder, shape, data, major);
          EXPECT_EQ(Bits(Read("points.npy", bytes)), expected)
              << order << c.kind << (fortranOrder ? " Fortran order" : " C order") << ", version "
              << major << "\n"
              << text;
        }
      }
    }
  }
}

// A whole run on an array gives the bytes of the run on the same points as text: its
// standard output and every file it writes.
TEST_F(NpyFile, RunsWriteTheBytesOfTheSameRunOnText) {
  const std::string golden = ReadFileText(std::string(CORVANE_GOLDEN_DIR) + "/inputs/torus3d.txt");
  std::vector<Element> values;
  std::size_t columns = 0;
  TextIO::ForEachLine(golden, [&](std::string_view line, std::size_t number) {
    if (number == 1) {
      columns = std::stoul(std::string(line));
      return true;
    }
    TextIO::Scanner scanner(line);
    for (std::size_t k = 0; k < columns; ++k) {
      std::string_view token = scanner.NextToken();
      // The token is copied into a string because strtod needs a terminating zero, which a
      // string_view does not promise.
      values.push_back(Of(std::strtod(std::string(token).c_str(), nullptr), std::string(token)));
    }
    return true;
  });
  // The shape and the --dim argument below are written for three columns.
  ASSERT_EQ(columns, 3u);
  std::string cData, fortranData;
  const std::size_t rows = values.size() / columns;
  for (std::size_t k = 0; k < values.size(); ++k) {
    cData += values[k].bytes;
    // Walks down the columns: k = 1 takes row 1, column 0, which is values[3], and k = rows takes
    // row 0, column 1, which is values[1].
    fortranData += values[(k % rows) * columns + k / rows].bytes;
  }
  const std::string shape = "(" + std::to_string(rows) + ", 3)";
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"text", golden},
      {"c", NpyBytes("<f8", false, shape, cData)},
      {"fortran", NpyBytes("<f8", true, shape, fortranData)}};
  std::vector<std::vector<std::string>> outputs;
  for (const auto& [name, bytes] : inputs) {
    // Each input has its own folder but the same relative names, so the file names a run prints
    // cannot make the outputs differ.
    const std::filesystem::path run = dir.path() / name;
    std::filesystem::create_directories(run / "out");
    WriteFileText(run / "points", bytes);
    testing_support::ProcessResult result =
        testing_support::RunProcess(CORVANE_BINARY,
                                    {"-I", "points", "--type", "0", "--epsilon", "0.45", "--delta",
                                     "0.45", "--dim", "3", "-O", "out/run"},
                                    run);
    ASSERT_EQ(result.status, 0) << name << ": " << result.out << result.err;
    outputs.push_back({result.out, ReadFileText(run / "out/run_stat.txt"),
                       ReadFileText(run / "out/run_complex.txt")});
  }
  // Guards the two comparisons below, which would also hold if all three runs wrote an empty
  // complex.
  EXPECT_FALSE(outputs[0][2].empty());
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[2], outputs[0]);
}

TEST_F(NpyFile, RefusesMalformedFilesByName) {
  // Sixteen zero bytes, the data of two 8-byte values.
  const std::string twoPoints(16, '\0');
  const std::string nan = Of(std::numeric_limits<double>::quiet_NaN(), "").bytes;
  const std::string one = Of(1.0, "").bytes;
  // Finite as a double but beyond the largest float, about 3.4e38, so it must be refused like an
  // infinity.
  const std::string huge = Of(1e39, "").bytes;
  const std::string infinity = Of(std::numeric_limits<float>::infinity(), "").bytes;
  struct Case {
    std::string bytes;
    // A regular expression, hence the escaped brackets and bars in the patterns.
    const char* message;
  };
  // The huge shapes probe overflow: 2^61 * 2 values of 4 bytes are 2^64 bytes, which wraps to 0 in
  // 64 bits and would match the empty data. In the Fortran case the data is column 0 and then
  // column 1, so 1e39 is row 0, column 1 and is named before the NaN in row 1.
  const Case cases[] = {
      {std::string("\x93NUMPY\x01", 7), "Invalid .npy file .*points.npy: the header is truncated"},
      {NpyBytes("<f8", false, "(2, 1)", twoPoints).substr(0, 40), "the header is truncated"},
      {NpyBytes("<f8", false, "(2, 1)", twoPoints, 4), "format version 4.0 is not one"},
      {NpyBytes("<f8", false, "(2, 1", twoPoints), "not a dictionary of descr, fortran_order"},
      {NpyBytes("<f8", false, "(2, -1)", twoPoints), "not a dictionary of descr, fortran_order"},
      {NpyBytes("<c8", false, "(2, 1)", twoPoints), "dtype '<c8' is not a real number type"},
      {NpyBytes("|b1", false, "(8, 2)", twoPoints), "dtype '\\|b1' is not a real number type"},
      {NpyBytes("<f3", false, "(2, 1)", twoPoints), "dtype '<f3' is not a real number type"},
      {NpyBytes("<i16", false, "(1, 1)", twoPoints), "dtype '<i16' is not a real number type"},
      {NpyBytes("<f8", false, "(2,)", twoPoints), "shape \\(2,\\) is not \\(points, dimension\\)"},
      {NpyBytes("<f8", false, "(1, 1, 2)", twoPoints), "shape \\(1, 1, 2\\) is not"},
      {NpyBytes("<f8", false, "(3, 1)", twoPoints),
       "the header announces shape \\(3, 1\\) of 8-byte values, the file holds 16 bytes of data"},
      {NpyBytes("<f8", false, "(1, 1)", twoPoints), "holds 16 bytes of data"},
      {NpyBytes("<f8", false, "(2305843009213693952, 4)", twoPoints), "holds 16 bytes of data"},
      {NpyBytes("<f8", false, "(2, 0)", ""), "^Invalid dimension 0\n"},
      {NpyBytes("<f8", false, "(2, 2)", one + one + one + nan),
       "^Invalid point at index 1 of .*points.npy: the value in column 1 is not a finite number "
       "in single precision\n"},
      {NpyBytes("<f8", true, "(2, 2)", one + one + huge + nan), "at index 0 .*column 1 is not"},
      {NpyBytes("<f4", false, "(1, 1)", infinity.substr(0, 4)), "at index 0 .*column 0 is not"},
      // Native float32 files are read straight into the points; every refusal is the same.
      {NpyBytes("<f4", false, "(3, 1)", one),
       "shape \\(3, 1\\) of 4-byte values, the file holds 8"},
      {NpyBytes("<f4", false, "(1, 1)", one), "holds 8 bytes of data"},
      {NpyBytes("<f4", false, "(2305843009213693952, 2)", ""), "holds 0 bytes of data"},
      {NpyBytes("<f4", false, "(2, 0)", ""), "^Invalid dimension 0\n"},
      {NpyBytes("<f4", false, "(2, 1", one), "not a dictionary of descr, fortran_order"},
      {NpyBytes("<f2", false, "(1, 1)", std::string("\x00\x7E", 2)), "at index 0 .*column 0"},
  };
  for (const Case& c : cases) {
    const std::string path = Write("points.npy", c.bytes);
    PointCloud set;
    EXPECT_RUN_FAILS(set.ReadPointsQuietly(path.c_str()), c.message) << c.message;
    EXPECT_TRUE(set.Empty()) << c.message;
  }
}

// The first non-finite value of the file is the one named, whichever thread met it.
TEST_F(NpyFile, NamesTheFirstBadValueOnEveryThreadCount) {
  std::string data;
  const std::size_t rows = 50000;
  for (std::size_t i = 0; i < rows; ++i) {
    // Both bad values are in column 1. An even split over two threads would put row 20001 in the
    // first half and row 40000 in the second, so a thread can meet the later one first.
    const bool bad = i == 20001 || i == 40000;
    data += Of(static_cast<float>(i), "").bytes;
    data += Of(bad ? std::numeric_limits<float>::infinity() : -1.0f, "").bytes;
  }
  const std::string path =
      Write("points.npy", NpyBytes("<f4", false, "(" + std::to_string(rows) + ", 2)", data));
  for (int threads : {1, 2, 3, 8}) {
    omp_set_num_threads(threads);
    PointCloud set;
    EXPECT_RUN_FAILS(set.ReadPointsQuietly(path.c_str()), "at index 20001 .*column 1 is not")
        << threads << " threads";
  }
}

// Every truncation of a valid file is refused, or read as text while it is too short to
// hold the magic string; none crashes.
TEST_F(NpyFile, TruncatedFilesAreRefused) {
  // The same six numbers in both widths, since native float32 data is read by a route of its own.
  std::string data, data32;
  for (int k = 0; k < 6; ++k) {
    data += Of(static_cast<double>(k), "").bytes;
    data32 += Of(static_cast<float>(k), "").bytes;
  }
  const std::string wholes[] = {NpyBytes("<f8", false, "(3, 2)", data),
                                NpyBytes("<f4", false, "(3, 2)", data32)};
  for (const std::string& whole : wholes) {
    // Stops one byte short of the whole file, so the cuts fall in the magic string, the version,
    // the length, the dictionary and the data.
    for (std::size_t size = 0; size < whole.size(); ++size) {
      const std::string path = Write("points.npy", whole.substr(0, size));
      PointCloud set;
      // The magic string is six bytes long. A file of exactly six bytes already counts as .npy and
      // must be refused for its missing header.
      if (size < 6) {
        set.ReadPointsQuietly(path.c_str());
        EXPECT_TRUE(set.Empty()) << size;
      } else {
        EXPECT_RUN_FAILS(set.ReadPointsQuietly(path.c_str()), "^Invalid .npy file ") << size;
      }
    }
  }
}

// An array without rows is a dimension line without points: its dimension, no corners.
TEST_F(NpyFile, AnArrayWithoutRowsKeepsItsDimension) {
  const std::vector<std::uint32_t> expected = Bits(Read("points.txt", "3\n"));
  // A native float32 array, one that needs conversion and one in the other byte order, so that no
  // route drops the dimension when there is no data.
  for (const char* descr : {"<f4", "<f8", ">f4"}) {
    EXPECT_EQ(Bits(Read("points.npy", NpyBytes(descr, false, "(0, 3)", ""))), expected) << descr;
  }
}
