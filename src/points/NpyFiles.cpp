/*
 * Turns a NumPy array of points into a PointCloud by one of two routes. ReadFloatPointsDirectly
 * inspects the start of the file and, when the data already have the cloud's layout, reads them
 * straight into its array; otherwise it returns false. ReadPoints works on the whole file in
 * memory: ReadHeader locates the header, HeaderParser takes it apart, ReadElementType interprets
 * the dtype, and Convert picks the ConvertPoints instance that fills the cloud. Shape and data
 * size must be checked before Convert, which indexes the data without bounds checks. On success
 * both routes finish with FindCorners.
 */
#include "points/NpyFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "LargeTables.h"
#include "Parallel.h"
#include "io/Coordinates.h"
#include "io/Failure.h"
#include "io/FileNames.h"
#include "io/Progress.h"
#include "io/TextIO.h"

namespace NpyFiles {

namespace {

// The escape ends after 93 because N is not a hexadecimal digit, so the string is 6 bytes long.
constexpr std::string_view kMagic = "\x93NUMPY";

[[noreturn]] void Refuse(const char* fileName, const std::string& problem) {
  Fail(std::string("Invalid .npy file ") + fileName + ": " + problem);
}

// What the header says: the element type, the order of the values and the shape.
struct Header {
  std::string descr;
  bool fortranOrder = false;
  // Empty for an array without dimensions, written (); both readers insist on two entries before
  // they index them.
  std::vector<std::uint64_t> shape;
  // Offset of the first array byte from the start of the file. Parse leaves it 0, since it sees
  // only the header's text, and ReadHeader fills it in.
  std::size_t dataStart = 0;
};

// A cursor over the header's text, a Python dictionary literal as NumPy writes it:
// {'descr': '<f8', 'fortran_order': False, 'shape': (3, 2), }
class HeaderParser {
 public:
  HeaderParser(std::string_view text, const char* fileName) : text_(text), fileName_(fileName) {}

  // The three keys may come in any order, and a repeated key overwrites its earlier value; an
  // unknown or absent key is refused. Parsing stops at the closing brace, so padding after it is
  // not looked at.
  Header Parse() {
    Header header;
    bool haveDescr = false, haveOrder = false, haveShape = false;
    Expect('{');
    while (!Take('}')) {
      const std::string key = QuotedString();
      Expect(':');
      if (key == "descr") {
        // NumPy writes a structured dtype as a list; it gets a message of its own here, where
        // QuotedString would only call the header malformed.
        if (Peek() == '[') Refuse(fileName_, "a structured dtype is not an array of numbers");
        header.descr = QuotedString();
        haveDescr = true;
      } else if (key == "fortran_order") {
        header.fortranOrder = Boolean();
        haveOrder = true;
      } else if (key == "shape") {
        header.shape = Tuple();
        haveShape = true;
      } else {
        Malformed();
      }
      if (!Take(',')) {
        Expect('}');
        break;
      }
    }
    if (!haveDescr || !haveOrder || !haveShape) Malformed();
    return header;
  }

 private:
  [[noreturn]] void Malformed() const {
    Refuse(fileName_, "the header is not a dictionary of descr, fortran_order and shape");
  }
  void SkipSpace() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\n')) {
      ++position_;
    }
  }
  // The '\0' at the end of the text matches nothing the parser expects, so a header that breaks
  // off ends in Malformed and no loop runs on.
  char Peek() {
    SkipSpace();
    return position_ < text_.size() ? text_[position_] : '\0';
  }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++position_;
    return true;
  }
  void Expect(char c) {
    if (!Take(c)) Malformed();
  }
  // The string ends at the next quote of the kind that opened it; backslash escapes are not
  // interpreted.
  std::string QuotedString() {
    const char quote = Peek();
    if (quote != '\'' && quote != '"') Malformed();
    const std::size_t end = text_.find(quote, position_ + 1);
    if (end == std::string_view::npos) Malformed();
    std::string value(text_.substr(position_ + 1, end - position_ - 1));
    position_ = end + 1;
    return value;
  }
  bool Boolean() {
    SkipSpace();
    for (const bool value : {true, false}) {
      const std::string_view word = value ? "True" : "False";
      // position_ never passes the end of the text, so substr cannot throw; near the end it yields
      // a shorter piece that equals neither word.
      if (text_.substr(position_, word.size()) == word) {
        position_ += word.size();
        return value;
      }
    }
    Malformed();
  }
  // A comma may precede the closing parenthesis, as Python needs for one element: (5,) gives {5},
  // (3, 2) gives {3, 2} and () gives an empty shape.
  std::vector<std::uint64_t> Tuple() {
    std::vector<std::uint64_t> values;
    Expect('(');
    while (!Take(')')) {
      values.push_back(Whole());
      if (!Take(',')) {
        Expect(')');
        break;
      }
    }
    return values;
  }
  std::uint64_t Whole() {
    SkipSpace();
    std::uint64_t value = 0;
    const std::size_t start = position_;
    while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') {
      const unsigned digit = static_cast<unsigned>(text_[position_] - '0');
      // Tested before the multiplication, which would wrap silently. With value
      // 1844674407370955161 a next digit 5 gives exactly the 64-bit maximum and passes, while a 6
      // is refused.
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) Malformed();
      value = value * 10 + digit;
      ++position_;
    }
    // Without a single digit the caller would take a 0 that is not in the text.
    if (position_ == start) Malformed();
    return value;
  }

  std::string_view text_;
  const char* fileName_;
  std::size_t position_ = 0;
};

// Goes from the last byte down, so that the first ends up lowest: the bytes 0x76 0x00 give 118 on
// a machine of either byte order. The caller checks that the bytes are there.
std::uint32_t LittleEndian(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t k = count; k-- > 0;)
    value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
  return value;
}

// The magic string, the version, the header's length and the header.
Header ReadHeader(std::string_view bytes, const char* fileName) {
  constexpr std::size_t kVersionAt = kMagic.size();
  // The 4 covers the two version bytes and the shortest length field; a longer field is checked
  // once the version is known.
  if (bytes.size() < kVersionAt + 4) Refuse(fileName, "the header is truncated");
  const int major = static_cast<unsigned char>(bytes[kVersionAt]);
  const int minor = static_cast<unsigned char>(bytes[kVersionAt + 1]);
  if (major < 1 || major > 3) {
    Refuse(fileName, "format version " + std::to_string(major) + "." + std::to_string(minor) +
                         " is not one this reader takes");
  }
  // Version 1 has a 2-byte length, so its header starts at byte 10; versions 2 and 3 have 4 bytes
  // and start at 12. A version 1 header of 118 bytes puts the data at 128.
  const std::size_t lengthBytes = major == 1 ? 2 : 4;
  const std::size_t headerStart = kVersionAt + 2 + lengthBytes;
  if (bytes.size() < headerStart) Refuse(fileName, "the header is truncated");
  const std::size_t headerLength = LittleEndian(bytes, kVersionAt + 2, lengthBytes);
  // Subtracting the start, already known to fit, avoids a sum that could wrap where std::size_t
  // has 32 bits.
  if (bytes.size() - headerStart < headerLength) Refuse(fileName, "the header is truncated");
  Header header = HeaderParser(bytes.substr(headerStart, headerLength), fileName).Parse();
  header.dataStart = headerStart + headerLength;
  return header;
}

enum class Kind { kFloat, kSigned, kUnsigned };

// The element type of a descr such as '<f8': its kind, size and byte order.
struct ElementType {
  Kind kind = Kind::kFloat;
  std::size_t size = 0;
  bool swapped = false;  // stored in the byte order opposite to this machine's
};

bool IsLittleEndianMachine() {
  const std::uint16_t probe = 1;
  unsigned char first = 0;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

// x87 extended precision, stored in 16 bytes: what NumPy's float128 is on x86 machines.
constexpr bool kLongDoubleIsExtended =
    std::numeric_limits<long double>::digits == 64 && sizeof(long double) == 16;

// Expects a byte order, a kind letter and a size in bytes. What it lets through is what Convert
// can dispatch: floats of 2, 4, 8 or 16 bytes and integers of 1, 2, 4 or 8.
ElementType ReadElementType(const std::string& descr, const char* fileName) {
  auto refuse = [&]() -> ElementType {
    Refuse(fileName, "dtype '" + descr + "' is not a real number type this reader takes");
  };
  if (descr.size() < 3) return refuse();
  const char order = descr[0];
  const char kind = descr[1];
  const std::string size = descr.substr(2);
  if (order != '<' && order != '>' && order != '|' && order != '=') return refuse();
  ElementType type;
  // Comparing the whole text first means that std::stoi sees only these five numbers and cannot
  // throw; a size such as 08 or 4x is refused.
  if (size == "1" || size == "2" || size == "4" || size == "8" || size == "16") {
    type.size = static_cast<std::size_t>(std::stoi(size));
  } else {
    return refuse();
  }
  // Both '=' and '|' count as this machine's order. On a little-endian machine '>i2' is therefore
  // swapped and '<f8' is not; single bytes have no order to swap.
  const bool little = order == '<' || ((order == '=' || order == '|') && IsLittleEndianMachine());
  type.swapped = type.size > 1 && little != IsLittleEndianMachine();
  if (kind == 'f') {
    type.kind = Kind::kFloat;
    const bool extended = type.size == 16 && kLongDoubleIsExtended && !type.swapped;
    if (type.size == 1 || (type.size == 16 && !extended)) return refuse();
  } else if (kind == 'i' || kind == 'u') {
    type.kind = kind == 'i' ? Kind::kSigned : Kind::kUnsigned;
    if (type.size == 16) return refuse();
  } else {
    return refuse();
  }
  return type;
}

// The bits of a float16, which widen to a float exactly.
struct Half {
  // A type of its own, because a bare std::uint16_t would pick the Integer overload of ToFloat and
  // be read as a whole number.
  std::uint16_t bits;
};

// Exponent 0 means fraction * 2^-24, without the implicit leading bit. Otherwise that bit is added
// as 0x400: 0x3E00 has exponent 15 and fraction 0x200, so it gives 1536 * 2^-10 = 1.5. Exponent 31
// is infinity or NaN, which ConvertPoints then refuses.
float ToFloat(Half half) {
  const int exponent = (half.bits >> 10) & 0x1F;
  const int fraction = half.bits & 0x3FF;
  float magnitude = std::ldexp(static_cast<float>(fraction), -24);
  if (exponent == 0x1F) {
    magnitude = fraction == 0 ? std::numeric_limits<float>::infinity()
                              : std::numeric_limits<float>::quiet_NaN();
  } else if (exponent != 0) {
    magnitude = std::ldexp(static_cast<float>(fraction + 0x400), exponent - 25);
  }
  return (half.bits & 0x8000) != 0 ? -magnitude : magnitude;
}
float ToFloat(float value) {
  return value;
}
float ToFloat(double value) {
  return TextIO::ToCoordinate(value);
}
float ToFloat(long double value) {
  return TextIO::ToCoordinate(value);
}
// An integer's decimal text is exact, and a cast rounds it as the text reader does.
template <typename Integer>
float ToFloat(Integer value) {
  // Beyond 2^24 not every integer has a float of its own: 16777217 becomes 16777216.
  return static_cast<float>(value);
}

// Copies bytes instead of casting the pointer, since values in the file's text need not be aligned
// for their type. Swapped, the bytes 01 02 of a '>i2' are reversed and load as 258 on a
// little-endian machine.
template <typename Value>
Value Load(const char* at, bool swapped) {
  char raw[sizeof(Value)];
  if (swapped) {
    std::reverse_copy(at, at + sizeof(Value), raw);
  } else {
    std::memcpy(raw, at, sizeof(Value));
  }
  Value value;
  std::memcpy(&value, raw, sizeof(Value));
  return value;
}

// The first value of a chunk of points that is not a finite float.
struct BadValue {
  bool found = false;
  std::uint64_t point = 0;
  std::uint64_t column = 0;
};

// The array's values as the set's points, in chunks of points on every core.
template <typename Value>
void ConvertPoints(std::string_view data, const Header& header, bool swapped, PointCloud& set,
                   const char* fileName) {
  const std::uint64_t rows = header.shape[0], columns = header.shape[1];
  constexpr std::ptrdiff_t kChunkPoints = 8192;
  // One slot per chunk, rounded up, so that threads record bad values without a lock: 10000 points
  // take 2 slots, and the chunk that begins at 8192 writes slot 1.
  std::vector<BadValue> bad(static_cast<std::size_t>((rows + kChunkPoints - 1) / kChunkPoints));
  // The new array is uninitialised. The loop fills all of it unless a bad value stops a chunk, and
  // then the cloud is cleared before anyone reads it.
  set = PointCloud(static_cast<PointDimension>(columns), static_cast<PointCount>(rows));
  parallel::ForChunks(
      static_cast<std::ptrdiff_t>(rows), kChunkPoints,
      [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
        BadValue& first = bad[static_cast<std::size_t>(begin / kChunkPoints)];
        for (std::ptrdiff_t i = begin; i < end && !first.found; ++i) {
          Coordinate* const point = set.MutablePoint(static_cast<PointCount>(i));
          for (std::uint64_t k = 0; k < columns; ++k) {
            // For shape (3, 2), column 1 of point 1 is value 1 * 3 + 1 = 4 in Fortran order and 1
            // * 2 + 1 = 3 in C order.
            const std::uint64_t index = header.fortranOrder
                                            ? k * rows + static_cast<std::uint64_t>(i)
                                            : static_cast<std::uint64_t>(i) * columns + k;
            point[k] = ToFloat(Load<Value>(data.data() + index * sizeof(Value), swapped));
            if (!std::isfinite(point[k])) {
              first = BadValue{true, static_cast<std::uint64_t>(i), k};
              break;
            }
          }
        }
        // Counted in bytes of the file, the unit of the stage that PointCloud::ReadPointsQuietly
        // opens.
        Progress::Advance(static_cast<std::uint64_t>(end - begin) * columns * sizeof(Value));
      });
  // Slots are in point order, so the lowest bad point is the one reported, whichever thread
  // finished first.
  for (const BadValue& value : bad) {
    if (!value.found) continue;
    set.Clear();
    Fail("Invalid point at index " + std::to_string(value.point) + " of " + fileName +
         ": the value in column " + std::to_string(value.column) +
         " is not a finite number in single precision");
  }
}

// Signedness changes the value, not just the type: the byte 0xFF is -1 as std::int8_t and 255 as
// std::uint8_t.
template <typename Signed, typename Unsigned>
void ConvertWholes(std::string_view data, const Header& header, const ElementType& type,
                   PointCloud& set, const char* fileName) {
  if (type.kind == Kind::kSigned)
    return ConvertPoints<Signed>(data, header, type.swapped, set, fileName);
  ConvertPoints<Unsigned>(data, header, type.swapped, set, fileName);
}

// Turns the element type known at run time into a template argument, so the inner loop has no
// branch on it. The default cases stand for the one size left after ReadElementType: 16 bytes for
// floats, 8 for integers.
void Convert(std::string_view data, const Header& header, const ElementType& type, PointCloud& set,
             const char* fileName) {
  const bool swapped = type.swapped;
  if (type.kind == Kind::kFloat) {
    switch (type.size) {
      case 2:
        return ConvertPoints<Half>(data, header, swapped, set, fileName);
      case 4:
        return ConvertPoints<float>(data, header, swapped, set, fileName);
      case 8:
        return ConvertPoints<double>(data, header, swapped, set, fileName);
      default:
        return ConvertPoints<long double>(data, header, swapped, set, fileName);
    }
  }
  switch (type.size) {
    case 1:
      return ConvertWholes<std::int8_t, std::uint8_t>(data, header, type, set, fileName);
    case 2:
      return ConvertWholes<std::int16_t, std::uint16_t>(data, header, type, set, fileName);
    case 4:
      return ConvertWholes<std::int32_t, std::uint32_t>(data, header, type, set, fileName);
    default:
      return ConvertWholes<std::int64_t, std::uint64_t>(data, header, type, set, fileName);
  }
}

// Follows Python's notation, with a trailing comma for one dimension: (5,) but (3, 2).
std::string ShapeText(const std::vector<std::uint64_t>& shape) {
  std::string text = "(";
  for (std::size_t k = 0; k < shape.size(); ++k) {
    text += (k == 0 ? "" : ", ") + std::to_string(shape[k]);
  }
  return text + (shape.size() == 1 ? ",)" : ")");
}

// The data must hold exactly the announced values: a shorter file is truncated, a longer one
// is not what its header says.
void RequireDataSize(std::string_view data, const Header& header, const ElementType& type,
                     const char* fileName) {
  const std::uint64_t rows = header.shape[0], columns = header.shape[1];
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / type.size;
  // Division keeps the product below from wrapping. With 4-byte values, shape (2^62, 1) would
  // multiply to 2^64, wrap to 0 and match an empty file.
  const bool representable = columns == 0 || rows <= limit / columns;
  if (representable && rows * columns * type.size == data.size()) return;
  Refuse(fileName, "the header announces shape " + ShapeText(header.shape) + " of " +
                       std::to_string(type.size) + "-byte values, the file holds " +
                       std::to_string(data.size()) + " bytes of data");
}

}  // namespace

bool HasMagic(std::string_view bytes) {
  return bytes.substr(0, kMagic.size()) == kMagic;
}

namespace {

// The header of a regular file whose data are C-order float32 values in this machine's byte
// order, exactly as many as its shape (n, d) with d >= 1 announces; nothing for any other file.
std::optional<Header> DirectlyReadableHeader(const char* fileName, std::size_t& fileSize) {
  // A header that reaches past this prefix looks truncated to ReadHeader, and the file goes to the
  // general reader.
  constexpr std::size_t kHeaderBytes = std::size_t{1} << 16;
  FILE* file = FileNames::OpenFile(fileName, "rb");
  if (file == nullptr) return std::nullopt;
  struct stat info;
  std::string start(kHeaderBytes, '\0');
  const bool regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
  // Anything but a regular file leaves the text empty, so HasMagic fails and the size in `info` is
  // not used.
  start.resize(regular ? std::fread(start.data(), 1, start.size(), file) : 0);
  std::fclose(file);
  if (!HasMagic(start)) return std::nullopt;
  fileSize = static_cast<std::size_t>(info.st_size);
  try {
    const Header header = ReadHeader(start, fileName);
    const ElementType type = ReadElementType(header.descr, fileName);
    // The order matters: the shape's length and a zero dimension are tested before shape[1] is
    // used as a divisor, and dataStart before it is subtracted. The division bounds the rows so
    // that the final product cannot wrap.
    if (type.kind != Kind::kFloat || type.size != 4 || type.swapped || header.fortranOrder ||
        header.shape.size() != 2 || header.shape[1] == 0 || header.dataStart > fileSize ||
        header.shape[1] > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ||
        header.shape[0] > (fileSize - header.dataStart) / 4 / header.shape[1] ||
        header.shape[0] * header.shape[1] * 4 != fileSize - header.dataStart) {
      return std::nullopt;
    }
    return header;
  } catch (const RunError&) {
    return std::nullopt;
  }
}

// One pass on every core; each chunk's loop has no early exit, so that it vectorises.
bool AllFinite(const PointCloud& set) {
  constexpr std::ptrdiff_t kChunkValues = std::ptrdiff_t{1} << 16;
  const Coordinate* values = set.Data();
  const std::size_t count = set.Size() * set.Dimension();
  // Threads only ever store false, so the order of their stores does not matter.
  std::atomic<bool> allFinite{true};
  parallel::ForChunks(static_cast<std::ptrdiff_t>(count), kChunkValues,
                      [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
                        bool finite = true;
                        for (std::ptrdiff_t k = begin; k < end; ++k) {
                          finite &= std::isfinite(values[k]);
                        }
                        if (!finite) allFinite = false;
                      });
  return allFinite;
}

}  // namespace

// A bad value, a file that changed while it was read, anything unusual: the caller's reader
// of the whole file decides, with its messages.
bool ReadFloatPointsDirectly(const char* fileName, PointCloud& set) {
  std::size_t fileSize = 0;
  const std::optional<Header> header = DirectlyReadableHeader(fileName, fileSize);
  if (!header) return false;
  const std::size_t dataBytes = fileSize - header->dataStart;
  Progress::Stage reading("reading", dataBytes);
  set = PointCloud(static_cast<PointDimension>(header->shape[1]),
                   static_cast<PointCount>(header->shape[0]));
  // An array of shape (0, d) has no point to address and no bytes to read; it still gives the
  // cloud its dimension.
  char* const target = set.Empty() ? nullptr : reinterpret_cast<char*>(set.MutablePoint(0));
  // AllFinite comes second because the array is uninitialised until the read has succeeded.
  if (!TextIO::ReadFileParts(fileName, fileSize, header->dataStart, dataBytes, target) ||
      !AllFinite(set)) {
    set.Clear();
    return false;
  }
  Progress::Advance(dataBytes);
  set.FindCorners();
  return true;
}

void ReadPoints(std::string_view bytes, const char* fileName, PointCloud& set) {
  set.Clear();
  const Header header = ReadHeader(bytes, fileName);
  const ElementType type = ReadElementType(header.descr, fileName);
  if (header.shape.size() != 2) {
    Refuse(fileName, "shape " + ShapeText(header.shape) + " is not (points, dimension)");
  }
  // Shape (0, 0) passes and gives an empty cloud.
  if (header.shape[1] == 0 && header.shape[0] != 0) Fail("Invalid dimension 0");
  // These limits come before the casts in ConvertPoints, where a larger number would be cut, and
  // keep point indices within the signed type of the parallel loops.
  if (header.shape[1] > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ||
      header.shape[0] > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
    Refuse(fileName, "shape " + ShapeText(header.shape) + " is beyond what a point set holds");
  }
  const std::string_view data = bytes.substr(header.dataStart);
  // Must precede Convert, which allocates by the announced shape and reads at offsets computed
  // from it.
  RequireDataSize(data, header, type, fileName);
  Convert(data, header, type, set, fileName);
  set.FindCorners();
}

}  // namespace NpyFiles
