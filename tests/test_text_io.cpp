// Line splitting and exact number tokens, which every reader shares.
#include <gtest/gtest.h>
#include <omp.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ProcessRunner.h"
#include "io/TextIO.h"

using TextIO::NumberRead;

// A terminator closes the line before it rather than opening a new one, so "a\r" is one line and a
// lone "\r" is one empty line. In "a\r\r\nb\n\rc" the first CR ends "a" and the CR LF pair ends an
// empty line once, while LF CR is two ends, with an empty line between "b" and "c".
TEST(TextIO, LinesEndAtLineFeedsCarriageReturnsAndTheirPairs) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // A UTF-8 byte order mark is dropped at the start of the text only. Its literal is split before
  // "a" because a hex escape takes every hex digit that follows, and "a" is one.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\r\nb\n\rc", {"a", "", "b", "", "c"}},
      {"\r", {""}},
      {"a\r", {"a"}},
      {"\xEF\xBB\xBF"
       "a\nb",
       {"a", "b"}},
      {"\xEF\xBB\xBF", {}},
      {"x\xEF\xBB\xBF\n", {"x\xEF\xBB\xBF"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    std::vector<std::size_t> numbers;
    TextIO::ForEachLine(c.text, [&](std::string_view line, std::size_t number) {
      lines.emplace_back(line);
      numbers.push_back(number);
      return true;
    });
    EXPECT_EQ(lines, c.lines) << c.text;
    // Numbers start at 1 and empty lines count too.
    for (std::size_t k = 0; k < numbers.size(); ++k) EXPECT_EQ(numbers[k], k + 1) << c.text;
  }
}

TEST(TextIO, ExactTokensTellOverflowFromWords) {
  struct Case {
    const char* token;
    NumberRead asInt;
    NumberRead asFloat;
  };
  // kExact means that the whole token was read, not that the type holds its value without
  // rounding: 1e-50, far below the least float, still counts. kOutOfRange needs a well-formed
  // number, so "1e39" gets it and "1e39x" does not.
  const Case cases[] = {
      {"12", NumberRead::kExact, NumberRead::kExact},
      {"+3", NumberRead::kExact, NumberRead::kExact},
      {"-2147483648", NumberRead::kExact, NumberRead::kExact},
      {"2147483648", NumberRead::kOutOfRange, NumberRead::kExact},
      {"-99999999999999999999", NumberRead::kOutOfRange, NumberRead::kExact},
      {"1.7", NumberRead::kNotANumber, NumberRead::kExact},
      {"5.", NumberRead::kNotANumber, NumberRead::kExact},
      {"1e-50", NumberRead::kNotANumber, NumberRead::kExact},
      {"1e39", NumberRead::kNotANumber, NumberRead::kOutOfRange},
      {"-1e39", NumberRead::kNotANumber, NumberRead::kOutOfRange},
      {"1e39x", NumberRead::kNotANumber, NumberRead::kNotANumber},
      {"3abc", NumberRead::kNotANumber, NumberRead::kNotANumber},
      {"1.5.3", NumberRead::kNotANumber, NumberRead::kNotANumber},
      {"nan", NumberRead::kNotANumber, NumberRead::kNotANumber},
      {"inf", NumberRead::kNotANumber, NumberRead::kNotANumber},
      {"-", NumberRead::kNotANumber, NumberRead::kNotANumber},
      {"", NumberRead::kNotANumber, NumberRead::kNotANumber},
  };
  for (const Case& c : cases) {
    // Starting from 7 shows that a refused int read stores the zero checked below, rather than
    // leaving its target alone.
    int i = 7;
    float f = 7;
    EXPECT_EQ(TextIO::ReadExactInt(c.token, i), c.asInt) << c.token;
    EXPECT_EQ(TextIO::ReadExactFloat(c.token, f), c.asFloat) << c.token;
    if (c.asInt != NumberRead::kExact) {
      EXPECT_EQ(i, 0) << c.token;
    }
  }
}

// Comparing bits tells -0 from +0, which == on floats takes as equal.
static std::uint32_t Bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

static std::string RandomDigits(std::mt19937_64& random, std::size_t count) {
  std::string digits;
  for (std::size_t k = 0; k < count; ++k) digits.push_back(static_cast<char>('0' + random() % 10));
  return digits;
}

// Short plain decimals take a conversion of their own: on a large random table around its
// limits (2^24, nine digits after the point) every float and every consumed length is that of
// std::from_chars, which rounds correctly, with the sign applied after, as the stream does.
TEST(TextIO, PlainDecimalsReadAsFromCharsRoundsThem) {
  std::mt19937_64 random(29);
  // The limits apply to the digits without their point: 0.16777217 has 16777217, one past 2^24,
  // and 0.1234567891 has ten decimals.
  std::vector<std::string> tokens = {"16777216",   "16777217",    "16777215.5",   "1677721.65",
                                     "0.16777217", "0.000000001", "0.1234567891", "5.",
                                     "0",          "000.000",     "9999999999",   "3.4028235"};
  for (int k = 0; k < 300000; ++k) {
    std::string token = RandomDigits(random, 1 + random() % 9);
    // Three tokens in four get a point with 0 to 12 digits after it, so both sides of the
    // nine-digit limit occur, as do tokens ending in the point.
    if (random() % 4 != 0) token += "." + RandomDigits(random, random() % 13);
    tokens.push_back(token);
  }
  const char* const signs[] = {"", "-", "+"};
  const char* const followers[] = {"", " 7", "\t", "x", ",", "\n"};
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    const std::string& token = tokens[k];
    float magnitude = 0;
    // std::from_chars takes no leading plus, so the reference reads the token before a sign is
    // added.
    const auto reference = std::from_chars(token.data(), token.data() + token.size(), magnitude);
    ASSERT_EQ(reference.ptr, token.data() + token.size()) << token;
    const std::string sign = signs[k % 3];
    // k % 6 settles both sign and follower: k = 7 turns "5." into "-5. 7", where the cursor must
    // stop at 3, just after the point.
    const std::string text = sign + token + followers[k % 6];
    TextIO::Scanner scanner(text);
    float value = 0;
    ASSERT_TRUE(scanner.ReadFloat(value)) << text;
    EXPECT_EQ(Bits(value), Bits(sign == "-" ? -magnitude : magnitude)) << text;
    EXPECT_EQ(scanner.cursor - text.data(), static_cast<std::ptrdiff_t>(sign.size() + token.size()))
        << text;
  }
}

// A file read in parts on several threads gives the bytes of the one-pass reader, for parts
// that divide the file and parts that do not.
TEST(TextIO, WholeFileInPartsEqualsTheOnePassRead) {
  testing_support::ScratchDir dir;
  const std::string path = (dir.path() / "bytes.txt").string();
  std::string bytes;
  // The last i, 4999, is no multiple of 9, so the file ends in a space with no line feed.
  for (int i = 0; i < 5000; ++i) bytes += std::to_string(i * 7919 % 10007) + (i % 9 ? " " : "\n");
  testing_support::WriteFileText(path, bytes);
  std::string onePass;
  ASSERT_TRUE(TextIO::ReadWholeFile(path, onePass));
  for (int threads : {1, 3, 8}) {
    omp_set_num_threads(threads);
    // These give one byte a part, a few bytes, the whole file in one part, and a part longer than
    // the file.
    for (std::size_t partBytes : {std::size_t{1}, std::size_t{7}, bytes.size(), bytes.size() + 5}) {
      TextIO::WholeFile file;
      ASSERT_TRUE(file.Read(path, partBytes));
      EXPECT_EQ(file.text(), onePass) << partBytes << " bytes a part, " << threads << " threads";
    }
  }
  testing_support::WriteFileText(path, "");
  TextIO::WholeFile empty;
  ASSERT_TRUE(empty.Read(path));
  // An empty file reads as a single line feed, so the text can hold more than the file does.
  EXPECT_EQ(empty.text(), "\n");
  TextIO::WholeFile missing, folder;
  EXPECT_FALSE(missing.Read((dir.path() / "missing.txt").string()));
  // On Linux a folder can be opened for reading and fails only when read, a later step than for a
  // missing file.
  EXPECT_FALSE(folder.Read(dir.path().string()));
}
