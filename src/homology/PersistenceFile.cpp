/*
 * Writes births and persistence pairs as text and parses such text back. Writing turns each birth
 * into a shown scale with AppendScale, and reading undoes that with BirthOfText. Both sides go
 * through the pairs of each dimension and then the births of each dimension, so a change of layout
 * must be made in both. The parser moves one cursor down the lines, and the first line it cannot
 * accept ends the parse with that line's number.
 */
#include "homology/PersistenceFile.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "io/Failure.h"
#include "io/Progress.h"
#include "io/TextIO.h"

namespace Homology {
namespace {

constexpr float kNever = std::numeric_limits<float>::infinity();

const char* KindName(ScaleKind kind) {
  return kind == ScaleKind::kDistance ? "distance" : "weight";
}

void AppendScale(std::string& text, ScaleKind kind, float birth) {
  if (birth == kNever) {
    text += "inf";
    return;
  }
  // A weight is a float and reads back from its own shortest decimal.
  char buffer[32];
  // The choice is between two calls, not two arguments: a shared argument would widen a weight to
  // double, and 0.1f would print as 0.10000000149011612 instead of 0.1.
  const auto result =
      kind == ScaleKind::kWeight
          ? std::to_chars(buffer, buffer + sizeof buffer, birth)
          : std::to_chars(buffer, buffer + sizeof buffer, ScaleOfBirth(kind, birth));
  // to_chars writes no terminating null, so the length comes from result.ptr.
  text.append(buffer, result.ptr);
}

// The birth a shown value stands for: the square of a distance taken in double and rounded to
// float is the float it was the root of, as the root is within an ulp of a double.
bool BirthOfText(std::string_view token, ScaleKind kind, float& birth) {
  if (token == "inf") {
    birth = kNever;
    return true;
  }
  double value = 0.0;
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  // from_chars stops at the first character it cannot use, so the end pointer rejects "1.5x". The
  // negated comparison also catches NaN, which value < 0 would let through.
  if (result.ec != std::errc() || result.ptr != token.data() + token.size() || !(value >= 0)) {
    return false;
  }
  // A birth of 2 is shown as 1.4142135623730951, whose double square 2.0000000000000004 rounds to
  // the float 2.
  birth = static_cast<float>(kind == ScaleKind::kDistance ? value * value : value);
  // A distance of 1e20 squares to 1e40, beyond float range, and is refused rather than taken for a
  // class that never dies.
  return std::isfinite(birth);
}

// Keeps views into the text and a reference to the name, so both must outlive the parser. Parse
// moves the record out and therefore serves one call.
class PersistenceParser {
 public:
  PersistenceParser(std::string_view text, const std::string& name) : name_(name) {
    TextIO::ForEachLine(text, [&](std::string_view line, std::size_t number) {
      lines_.push_back(line);
      (void)number;
      return true;
    });
  }

  PersistenceRecord Parse() {
    std::vector<std::string_view> header = Tokens(0);
    int top = 0;
    // The token count is tested first, which keeps the indexing valid for an empty or short
    // header.
    if (header.size() != 3 || header[0] != "persistence" ||
        (header[1] != "distance" && header[1] != "weight") ||
        TextIO::ReadExactInt(header[2], top) != TextIO::NumberRead::kExact || top < 0) {
      Refuse(0, "expected the header \"persistence distance|weight TOP\"");
    }
    // Set before any section is read, because Birth converts each value by this kind.
    record_.kind = header[1] == "distance" ? ScaleKind::kDistance : ScaleKind::kWeight;
    record_.diagram.resize(static_cast<std::size_t>(top) + 1);
    record_.filtration.births.resize(static_cast<std::size_t>(top) + 1);
    for (int d = 0; d <= top; ++d) ReadPairs(d);
    for (int d = 0; d <= top; ++d) ReadBirths(d);
    if (next_ != lines_.size()) Refuse(next_, "expected the end of the file");
    return std::move(record_);
  }

 private:
  // Takes a zero-based index; the message counts from one.
  [[noreturn]] void Refuse(std::size_t line, const std::string& problem) const {
    Fail("Invalid persistence file " + name_ + ", line " + std::to_string(line + 1) + ": " +
         problem);
  }

  std::vector<std::string_view> Tokens(std::size_t line) const {
    std::vector<std::string_view> tokens;
    // A truncated file thus yields no tokens, and the callers' count checks refuse it at the first
    // absent line.
    if (line >= lines_.size()) return tokens;
    TextIO::Scanner scanner(lines_[line]);
    for (std::string_view token = scanner.NextToken(); !token.empty();
         token = scanner.NextToken()) {
      tokens.push_back(token);
    }
    return tokens;
  }

  // The count of a section line "WORD D COUNT".
  std::size_t SectionCount(const char* word, int d) {
    const std::vector<std::string_view> tokens = Tokens(next_);
    int dimension = -1;
    int count = -1;
    // The dimension must equal d, so sections come in ascending order with none left out; a count
    // of 0 is accepted.
    if (tokens.size() != 3 || tokens[0] != word ||
        TextIO::ReadExactInt(tokens[1], dimension) != TextIO::NumberRead::kExact ||
        dimension != d || TextIO::ReadExactInt(tokens[2], count) != TextIO::NumberRead::kExact ||
        count < 0) {
      Refuse(next_, std::string("expected \"") + word + " " + std::to_string(d) + " COUNT\"");
    }
    ++next_;
    return static_cast<std::size_t>(count);
  }

  // A refusal names the line at next_, so callers advance the cursor only after converting the
  // line's values.
  float Birth(std::string_view token) {
    float birth = 0.0f;
    if (!BirthOfText(token, record_.kind, birth)) Refuse(next_, "malformed value");
    return birth;
  }

  void ReadPairs(int d) {
    const std::size_t count = SectionCount("pairs", d);
    for (std::size_t k = 0; k < count; ++k, ++next_) {
      Progress::CheckpointEvery(k);
      const std::vector<std::string_view> tokens = Tokens(next_);
      if (tokens.size() != 2) Refuse(next_, "expected a birth and a death");
      record_.diagram[d].push_back({Birth(tokens[0]), Birth(tokens[1])});
    }
  }

  void ReadBirths(int d) {
    const std::size_t count = SectionCount("births", d);
    for (std::size_t k = 0; k < count; ++k, ++next_) {
      Progress::CheckpointEvery(k);
      const std::vector<std::string_view> tokens = Tokens(next_);
      // BirthOfText accepts "inf", so it is ruled out here: simplices have finite births.
      if (tokens.size() != 1 || tokens[0] == "inf") Refuse(next_, "expected a birth");
      record_.filtration.births[d].push_back(Birth(tokens[0]));
    }
  }

  const std::string& name_;
  std::vector<std::string_view> lines_;
  std::size_t next_ = 1;
  PersistenceRecord record_;
};

}  // namespace

float BirthOfScale(ScaleKind kind, float scale) {
  return kind == ScaleKind::kDistance ? scale * scale : scale;
}

// The root is taken in double because a float root loses the birth: 2 would give 1.4142135, which
// squares back to 1.9999999.
double ScaleOfBirth(ScaleKind kind, float birth) {
  return kind == ScaleKind::kDistance ? std::sqrt(static_cast<double>(birth))
                                      : static_cast<double>(birth);
}

// TOP comes from the filtration while the pairs sections follow the diagram, so both must have the
// same number of dimensions for the text to parse again.
std::string PersistenceFileText(const Filtration& filtration, const PersistenceDiagram& diagram,
                                ScaleKind kind) {
  std::string text = std::string("persistence ") + KindName(kind) + " " +
                     std::to_string(filtration.topDimension()) + "\n";
  std::size_t lines = 0;  // counts the lines for the progress points
  for (std::size_t d = 0; d < diagram.size(); ++d) {
    text += "pairs " + std::to_string(d) + " " + std::to_string(diagram[d].size()) + "\n";
    for (const PersistencePair& pair : diagram[d]) {
      Progress::CheckpointEvery(++lines);
      AppendScale(text, kind, pair.birth);
      text += ' ';
      AppendScale(text, kind, pair.death);
      text += '\n';
    }
  }
  for (std::size_t d = 0; d < filtration.births.size(); ++d) {
    text +=
        "births " + std::to_string(d) + " " + std::to_string(filtration.births[d].size()) + "\n";
    for (float birth : filtration.births[d]) {
      Progress::CheckpointEvery(++lines);
      AppendScale(text, kind, birth);
      text += '\n';
    }
  }
  return text;
}

std::string PersistenceFileText(const InducedComplex& complex, ScaleKind kind) {
  const Filtration filtration = FiltrationOf(complex);
  return PersistenceFileText(filtration, PersistencePairs(filtration), kind);
}

PersistenceRecord ParsePersistenceText(std::string_view text, const std::string& name) {
  return PersistenceParser(text, name).Parse();
}

PersistenceRecord ReadPersistenceFile(const std::string& name) {
  std::string text;
  if (!TextIO::ReadWholeFile(name, text)) FailFile("Can NOT open file " + name);
  // The line feed the reading appends would make one more, empty line.
  text.pop_back();
  return ParsePersistenceText(text, name);
}

std::string PersistenceFileBeside(const std::string& complexFile) {
  const std::string suffix = "_complex.txt";
  // The length is tested first, since the unsigned subtraction would wrap for a shorter name.
  if (complexFile.size() < suffix.size() ||
      complexFile.compare(complexFile.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return "";
  }
  return complexFile.substr(0, complexFile.size() - suffix.size()) + "_persistence.txt";
}

}  // namespace Homology
