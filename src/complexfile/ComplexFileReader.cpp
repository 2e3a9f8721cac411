/*
 * Turns the text of a complex file into a ListedComplex, or refuses it with the number of the
 * offending line. ReadComplexFile loads the text and ParseComplexText feeds it line by line to one
 * ComplexParser, which collects the simplices in one table per dimension, each with its line
 * number. Once the lines are through, Finish adds the vertices, sorts and indexes the tables, and
 * only then looks for duplicates and missing faces, since both checks rely on sorted tables.
 * SimplexTable's lookup needs the same order.
 */
#include "complexfile/ComplexFileReader.h"

#include <algorithm>
#include <numeric>

#include "io/Failure.h"
#include "io/Progress.h"
#include "io/TextIO.h"

// Binary search for the first simplex not less than the tuple, so the table must already be sorted
// lexicographically. With an index the search covers only the simplices that start with tuple[0],
// which must be a valid landmark ordinal because it subscripts the index.
std::size_t SimplexTable::find(const int* tuple) const {
  const bool indexed = !firstWithLabel.empty();
  std::size_t low = indexed ? firstWithLabel[tuple[0]] : 0;
  const std::size_t end = indexed ? firstWithLabel[tuple[0] + 1] : count();
  std::size_t high = end;
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    const int* candidate = simplex(middle);
    if (std::lexicographical_compare(candidate, candidate + size, tuple, tuple + size)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // If every simplex in the range is smaller than the tuple, low stops at end, which can lie past
  // the last simplex; hence the bound is tested before the labels are read.
  if (low < end && std::equal(tuple, tuple + size, simplex(low))) return low;
  return kAbsent;
}

void ListedComplex::VisitSimplices(int d, const std::function<void(const int*)>& visit) const {
  const SimplexTable& table = dimensions[d];
  for (std::size_t position = 0; position < table.count(); ++position) {
    visit(table.simplex(position));
  }
}

namespace ComplexFileReader {
namespace {

// The range from tab to carriage return also takes in line feed, vertical tab and form feed, so a
// line that holds only a carriage return counts as blank.
bool IsSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsBlank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), IsSpace);
}

std::size_t CountTokens(std::string_view line) {
  std::size_t tokens = 0;
  bool inToken = false;
  for (char c : line) {
    // A token is counted at its first character, so runs of spaces and a missing trailing space
    // make no difference.
    if (!IsSpace(c) && !inToken) ++tokens;
    inToken = !IsSpace(c);
  }
  return tokens;
}

// The labels as the file writes them: largest first.
std::string FormatLabels(const int* increasing, int size) {
  std::string text;
  for (int i = size - 1; i >= 0; --i) {
    text += std::to_string(increasing[i]);
    if (i > 0) text += ' ';
  }
  return text;
}

// The offence found on the earliest line, so that a message does not depend on the order
// in which the checks visit the simplices.
struct EarliestOffence {
  // File lines count from 1, so 0 stands for no offence yet.
  std::size_t line = 0;
  std::string problem;

  void Note(std::size_t offendingLine, const std::string& what) {
    // On a tie the problem noted first for a line is kept.
    if (line != 0 && line <= offendingLine) return;
    line = offendingLine;
    problem = what;
  }
};

// The most labels a simplex of a text of `size` bytes can have: a simplex of k labels lists
// its 2^k - 1 faces on lines of their own (its vertices on the landmark lines), each of at
// least two bytes.
int MostLabels(std::size_t size) {
  const std::size_t lines = size / 2 + 1;
  // The cap of 62 keeps the shift within 64 bits. For 20 bytes there are at most 11 lines: 3
  // labels need 7 of them and fit, 4 would need 15, so the result is 3.
  int labels = 0;
  while (labels < 62 && (std::size_t{1} << (labels + 1)) - 1 <= lines) ++labels;
  return labels;
}

// Carries the state from line to line. Lines must arrive in file order, numbered from 1, and
// Finish is called once after the last, as it moves the complex out.
class ComplexParser {
 public:
  ComplexParser(const std::string& name, std::size_t size)
      : name_(name), size_(size), mostLabels_(MostLabels(size)) {}

  // The header sets landmarkCount, which decides how many of the following lines are landmark
  // lines. A blank line among those is refused for its token count, while blank lines after them
  // are skipped.
  bool operator()(std::string_view line, std::size_t lineNumber) {
    lastLine_ = lineNumber;
    lastLineBlank_ = IsBlank(line);
    if (lineNumber == 1) {
      ReadHeader(line);
    } else if (landmarkLines_ < complex_.landmarkCount) {
      ReadLandmarkLine(line, lineNumber);
    } else if (!IsBlank(line)) {
      ReadSimplexLine(line, lineNumber);
    }
    return true;
  }

  // The vertices must be in place before the faces of edges are looked up, and sorting must come
  // before indexing, since the index stores positions in the sorted table. The missing closing
  // line is reported last, so a more specific offence takes precedence.
  ListedComplex Finish() {
    if (lastLine_ == 0) Refuse(1, "the file is empty, expected the header");
    if (landmarkLines_ < complex_.landmarkCount) {
      Refuse(lastLine_ + 1, "the file ends before landmark line " +
                                std::to_string(landmarkLines_ + 1) + " of " +
                                std::to_string(complex_.landmarkCount));
    }
    FillVertices();
    for (SimplexTable& table : complex_.dimensions) {
      Progress::Checkpoint();
      SortTable(table);
      IndexByFirstLabel(table);
    }
    RefuseDuplicates();
    RefuseMissingFaces();
    if (!lastLineBlank_) {
      Refuse(lastLine_ + 1, "the file ends without its closing empty line (truncated)");
    }
    return std::move(complex_);
  }

 private:
  // The checks rely on this not returning: the code after them uses the values as valid.
  [[noreturn]] void Refuse(std::size_t line, const std::string& problem) const {
    Fail("Invalid complex file " + name_ + ", line " + std::to_string(line) + ": " + problem);
  }

  void ReadHeader(std::string_view line) {
    TextIO::Scanner scanner(line);
    int coordinates = 0;
    int landmarks = 0;
    // Both counts may be 0, but anything other than white space after them is refused.
    bool wellFormed = scanner.ReadInt(coordinates) && scanner.ReadInt(landmarks) &&
                      coordinates >= 0 && landmarks >= 0 &&
                      IsBlank(std::string_view(scanner.cursor, scanner.end - scanner.cursor));
    if (!wellFormed) {
      Refuse(1, "malformed header, expected the coordinate count and the landmark count");
    }
    complex_.coordinateCount = coordinates;
    complex_.landmarkCount = landmarks;
  }

  // Only the shape of a landmark line matters here: its positions take no part in the
  // homology, but a line too many or too few would shift every simplex line after it.
  void ReadLandmarkLine(std::string_view line, std::size_t lineNumber) {
    // With a coordinate count of 0 each landmark line still holds one token, the vertex index.
    // Tokens are counted, not parsed as numbers.
    std::size_t expected = std::max(complex_.coordinateCount, 1);
    if (CountTokens(line) != expected) {
      std::string shape = complex_.coordinateCount == 0 ? std::string("one vertex index")
                                                        : std::to_string(expected) + " coordinates";
      Refuse(lineNumber, "expected landmark line " + std::to_string(landmarkLines_ + 1) + " of " +
                             std::to_string(complex_.landmarkCount) + " with " + shape);
    }
    ++landmarkLines_;
  }

  void ReadSimplexLine(std::string_view line, std::size_t lineNumber) {
    TextIO::Scanner scanner(line);
    int count = 0;
    if (!scanner.ReadInt(count)) {
      Refuse(lineNumber, "malformed simplex line, expected the label count and the labels");
    }
    labels_.clear();
    int label = 0;
    while (scanner.ReadInt(label)) labels_.push_back(label);
    // The loop above ends at the end of the line as well as at a token that is no integer; this
    // tells the two apart.
    if (!scanner.AtEnd()) Refuse(lineNumber, "malformed simplex line, a label is not an integer");
    if (count < 0 || static_cast<std::size_t>(count) != labels_.size()) {
      Refuse(lineNumber, "count " + std::to_string(count) + " does not match the " +
                             std::to_string(labels_.size()) + " labels that follow");
    }
    if (count < 2) {
      Refuse(lineNumber,
             "a simplex line needs at least two labels; the landmarks are the vertices");
    }
    // Also leaves labels_ in increasing order, which AddSimplex stores as it stands.
    CheckLabels(lineNumber);
    // Tested before AddSimplex, which would otherwise create a table for each dimension up to that
    // of an impossibly large simplex.
    if (count > mostLabels_) {
      Refuse(lineNumber, "a simplex of " + std::to_string(count) +
                             " labels is larger than a file of " + std::to_string(size_) +
                             " bytes can hold with all its faces listed");
    }
    AddSimplex(lineNumber);
  }

  void CheckLabels(std::size_t lineNumber) {
    for (int label : labels_) {
      // Labels later subscript the first-label index, so none outside the landmark range may get
      // into a table.
      if (label < 0 || label >= complex_.landmarkCount) {
        Refuse(lineNumber, "label " + std::to_string(label) + " is not a landmark ordinal below " +
                               std::to_string(complex_.landmarkCount));
      }
    }
    std::sort(labels_.begin(), labels_.end());
    // Equal labels are neighbours only because of the sort just above.
    auto repeated = std::adjacent_find(labels_.begin(), labels_.end());
    if (repeated != labels_.end()) {
      Refuse(lineNumber, "label " + std::to_string(*repeated) + " appears twice");
    }
  }

  void AddSimplex(std::size_t lineNumber) {
    std::size_t dimension = labels_.size() - 1;
    // Fills in the lower dimensions too, so that a table's position is its dimension and its size
    // one more. A first simplex of 3 labels creates tables of sizes 1, 2 and 3; the first two stay
    // empty for now.
    while (complex_.dimensions.size() <= dimension) {
      complex_.dimensions.emplace_back();
      complex_.dimensions.back().size = static_cast<int>(complex_.dimensions.size());
    }
    SimplexTable& table = complex_.dimensions[dimension];
    table.labels.insert(table.labels.end(), labels_.begin(), labels_.end());
    table.lines.push_back(lineNumber);
  }

  // Simplex lines have at least two labels, so table 0 is still empty here. It may not exist at
  // all when the file lists no simplices.
  void FillVertices() {
    if (complex_.landmarkCount == 0) return;
    if (complex_.dimensions.empty()) complex_.dimensions.emplace_back();
    SimplexTable& vertices = complex_.dimensions[0];
    vertices.size = 1;
    vertices.labels.resize(static_cast<std::size_t>(complex_.landmarkCount));
    std::iota(vertices.labels.begin(), vertices.labels.end(), 0);
    vertices.lines.resize(vertices.labels.size());
    std::iota(vertices.lines.begin(), vertices.lines.end(), std::size_t{2});
  }

  // Sorts positions rather than the simplices, then copies labels and line numbers together so
  // that they stay matched.
  static void SortTable(SimplexTable& table) {
    std::vector<std::size_t> order(table.count());
    std::iota(order.begin(), order.end(), std::size_t{0});
    auto before = [&table](std::size_t a, std::size_t b) {
      const int* first = table.simplex(a);
      const int* second = table.simplex(b);
      // Copies of a simplex end up side by side with the earliest line first, which
      // RefuseDuplicates needs.
      if (std::equal(first, first + table.size, second)) return table.lines[a] < table.lines[b];
      return std::lexicographical_compare(first, first + table.size, second, second + table.size);
    };
    std::sort(order.begin(), order.end(), before);
    SimplexTable sorted;
    sorted.size = table.size;
    sorted.labels.reserve(table.labels.size());
    sorted.lines.reserve(table.count());
    for (std::size_t position : order) {
      const int* simplex = table.simplex(position);
      sorted.labels.insert(sorted.labels.end(), simplex, simplex + table.size);
      sorted.lines.push_back(table.lines[position]);
    }
    table = std::move(sorted);
  }

  // Only a dimension with at least as many simplices as landmarks is indexed, so that the
  // index is never larger than the simplices it serves; the others are searched whole.
  void IndexByFirstLabel(SimplexTable& table) const {
    if (table.count() < static_cast<std::size_t>(complex_.landmarkCount)) return;
    table.firstWithLabel.assign(static_cast<std::size_t>(complex_.landmarkCount) + 1, 0);
    for (std::size_t position = 0; position < table.count(); ++position) {
      // Counts go one slot up so that the running sum yields start positions. With 3 landmarks and
      // the edges 0 1, 0 2 and 1 2 the sums are 0, 2, 3, 3: label 0 has positions 0 to 1, label 1
      // has position 2, label 2 none.
      ++table.firstWithLabel[table.simplex(position)[0] + 1];
    }
    std::partial_sum(table.firstWithLabel.begin(), table.firstWithLabel.end(),
                     table.firstWithLabel.begin());
  }

  void RefuseDuplicates() const {
    EarliestOffence offence;
    for (const SimplexTable& table : complex_.dimensions) {
      for (std::size_t i = 1; i < table.count(); ++i) {
        const int* simplex = table.simplex(i);
        if (!std::equal(simplex, simplex + table.size, table.simplex(i - 1))) continue;
        offence.Note(table.lines[i], "simplex " + FormatLabels(simplex, table.size) +
                                         " is listed twice (first on line " +
                                         std::to_string(table.lines[i - 1]) + ")");
      }
    }
    if (offence.line != 0) Refuse(offence.line, offence.problem);
  }

  // Checking the facets of every simplex is enough: by induction every face is then listed.
  void RefuseMissingFaces() const {
    EarliestOffence offence;
    for (int dimension = 1; dimension <= complex_.topDimension(); ++dimension) {
      const SimplexTable& table = complex_.dimensions[dimension];
      for (std::size_t position = 0; position < table.count(); ++position) {
        Progress::CheckpointEvery(position);
        // Counts the facets as they are visited, so ForEachFacet has to leave out the smallest
        // label first and go on in increasing order for the message to name the right face.
        int dropped = 0;
        ForEachFacet(complex_, dimension, position, [&](std::size_t facetPosition) {
          if (facetPosition == SimplexTable::kAbsent) {
            NoteMissingFace(offence, table, position, dropped);
          }
          ++dropped;
        });
      }
    }
    if (offence.line != 0) Refuse(offence.line, offence.problem);
  }

  static void NoteMissingFace(EarliestOffence& offence, const SimplexTable& table,
                              std::size_t position, int dropped) {
    const int* simplex = table.simplex(position);
    std::vector<int> face(simplex, simplex + table.size);
    // Dropping position 1 of the simplex 1 4 7 leaves 1 7, which the message shows as "7 1".
    face.erase(face.begin() + dropped);
    offence.Note(table.lines[position], "face " + FormatLabels(face.data(), table.size - 1) +
                                            " of simplex " + FormatLabels(simplex, table.size) +
                                            " is not listed");
  }

  // A reference, so the caller's string must outlive the parser.
  const std::string& name_;
  const std::size_t size_;
  const int mostLabels_;
  ListedComplex complex_;
  int landmarkLines_ = 0;
  std::size_t lastLine_ = 0;
  bool lastLineBlank_ = false;
  std::vector<int> labels_;
};

}  // namespace

ListedComplex ParseComplexText(std::string_view text, const std::string& name) {
  ComplexParser parser(name, text.size());
  TextIO::ForEachLine(text, [&](std::string_view line, std::size_t lineNumber) {
    // Each line is a view into text, so the pointer difference is the byte offset reached, in the
    // same unit as the size given to the stage in ReadComplexFile.
    Progress::Reached(static_cast<std::uint64_t>(line.data() - text.data()));
    return parser(line, lineNumber);
  });
  return parser.Finish();
}

std::string ReadComplexFileText(const std::string& name) {
  std::string text;
  if (!TextIO::ReadWholeFile(name, text)) FailFile("Can NOT open file " + name);
  // The line feed that the reading appends would hide whether the file ends with its
  // closing empty line.
  text.pop_back();
  return text;
}

ListedComplex ReadComplexFile(const std::string& name) {
  std::string text = ReadComplexFileText(name);
  // Lives until the return, so the sorting and checks in Finish also run within this stage.
  Progress::Stage reading("reading", text.size());
  return ParseComplexText(text, name);
}

}  // namespace ComplexFileReader
