#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "Parallel.h"
#include "graph/GraphFileText.h"
#include "graph/SimpleGraph.h"
#include "graph/WeightedGraphFile.h"
#include "io/Failure.h"
#include "io/Progress.h"
#include "io/TextIO.h"

// Every reader parses into locals and hands them to the graph only once the whole file has
// been accepted, so a refused file leaves the graph and the table as they were.

namespace graph_files {

std::string ReadTextOrFail(const char* fileName) {
  std::string text;
  if (!TextIO::ReadWholeFile(fileName, text))
    FailFile(std::string("Can NOT open file ") + fileName);
  return text;
}

std::string Where(std::size_t lineNumber, const char* fileName) {
  return " at line " + std::to_string(lineNumber) + " of " + fileName;
}

// Graph files come from outside: an index beyond the vertices would reach outside the graph.
static void RequireVertex(int vertex, int vertexCount, const char* what, std::size_t lineNumber,
                          const char* fileName) {
  if (vertex >= 0 && vertex < vertexCount) return;
  Fail(std::string("Invalid ") + what + Where(lineNumber, fileName) + ": vertex " +
       std::to_string(vertex) + " out of range for " + std::to_string(vertexCount) + " vertices");
}

int ReadCount(TextIO::Scanner& scanner, const char* what, std::size_t lineNumber,
              const char* fileName) {
  std::string_view token = scanner.NextToken();
  int value = 0;
  if (token.empty() || TextIO::ReadExactInt(token, value) == TextIO::NumberRead::kExact) {
    return value;
  }
  Fail("Invalid header" + Where(lineNumber, fileName) + ": " + what + " " + std::string(token) +
       " is not a whole number from 0 to " + std::to_string(std::numeric_limits<int>::max()));
}

int ReadVertex(std::string_view token, int vertexCount, const char* what, std::size_t lineNumber,
               const char* fileName) {
  int vertex = 0;
  switch (TextIO::ReadExactInt(token, vertex)) {
    case TextIO::NumberRead::kExact:
      RequireVertex(vertex, vertexCount, what, lineNumber, fileName);
      return vertex;
    case TextIO::NumberRead::kOutOfRange:
      Fail(std::string("Invalid ") + what + Where(lineNumber, fileName) + ": vertex " +
           std::string(token) + " out of range for " + std::to_string(vertexCount) + " vertices");
    case TextIO::NumberRead::kNotANumber:
      break;
  }
  Fail(std::string("Invalid ") + what + Where(lineNumber, fileName) + ": vertex index " +
       std::string(token) + " is not a whole number");
}

}  // namespace graph_files

using graph_files::ReadCount;
using graph_files::ReadTextOrFail;
using graph_files::ReadVertex;
using graph_files::Where;

namespace {

// A weighted-graph file: the header, then the coordinate rows when the header asks for them,
// then the edges. The header is read first; the lines after it are parsed in pieces on every
// core, each data line's part told by its index among the data lines.
struct WeightedGraphReading {
  const char* fileName;
  std::size_t textSize;
  std::size_t headerLine = 0;
  int dimension = 0;
  int vertexCount = 0;
  int rowCount = 0;  // the data lines after the header that are coordinate rows

  WeightedGraphReading(const char* fileName, std::size_t textSize)
      : fileName(fileName), textSize(textSize) {}

  void ReadHeader(std::string_view line, std::size_t lineNumber) {
    TextIO::Scanner scanner(line);
    dimension = ReadCount(scanner, "dimension", lineNumber, fileName);
    vertexCount = ReadCount(scanner, "vertex count", lineNumber, fileName);
    if (dimension < 0 || vertexCount < 0) {
      Fail("Invalid header" + Where(lineNumber, fileName) + ": negative " +
           (dimension < 0 ? "dimension " + std::to_string(dimension)
                          : "vertex count " + std::to_string(vertexCount)));
    }
    headerLine = lineNumber;
    // Every row takes at least two characters: a header announcing more rows than the text
    // can hold is refused before the vertices are made.
    if (dimension != 0 && static_cast<std::size_t>(vertexCount) > textSize / 2) {
      FailMissingRows("has room for fewer");
    }
    rowCount = dimension == 0 ? 0 : vertexCount;
  }

  std::vector<float> ReadRow(std::string_view line, std::size_t lineNumber) const {
    TextIO::Scanner scanner(line);
    std::vector<float> row;
    row.reserve(std::min<std::size_t>(static_cast<std::size_t>(dimension), line.size()));
    for (int k = 0; k < dimension; ++k) {
      std::string_view token = scanner.NextToken();
      float value = 0.0f;
      TextIO::NumberRead read = TextIO::ReadExactFloat(token, value);
      if (read != TextIO::NumberRead::kExact) FailRow(lineNumber, token, read);
      row.push_back(value);
    }
    return row;
  }

  // A missing number or a word reads as a row too short, as it always has; a number that
  // overflows or a token that only begins with a number is named.
  [[noreturn]] void FailRow(std::size_t lineNumber, std::string_view token,
                            TextIO::NumberRead read) const {
    float prefix = 0.0f;
    std::string problem = "fewer than " + std::to_string(dimension) + " numbers";
    if (read == TextIO::NumberRead::kOutOfRange) {
      problem = std::string(token) + " is beyond the range of a float";
    } else if (TextIO::Scanner(token).ReadFloat(prefix)) {
      problem = std::string(token) + " is not a number";
    }
    Fail("Invalid coordinate row" + Where(lineNumber, fileName) + ": " + problem);
  }

  // The common line "a b w", each number a whole token, in one pass over it; every other line
  // is read token by token, which names what is wrong.
  bool ReadPlainEdge(std::string_view line, WeightedEdge& edge) const {
    TextIO::Scanner scanner(line);
    auto vertex = [&](int& end) {
      return scanner.ReadInt(end) && scanner.AtTokenEnd() && end >= 0 && end < vertexCount;
    };
    return vertex(edge.a) && vertex(edge.b) && scanner.ReadFloat(edge.w) && scanner.AtTokenEnd() &&
           edge.w >= 0.0f;
  }

  WeightedEdge ReadEdge(std::string_view line, std::size_t lineNumber) const {
    WeightedEdge plain;
    if (ReadPlainEdge(line, plain)) return plain;
    TextIO::Scanner scanner(line);
    int a = ReadEdgeEnd(scanner.NextToken(), lineNumber);
    int b = ReadEdgeEnd(scanner.NextToken(), lineNumber);
    std::string_view weightToken = scanner.NextToken();
    float w = 0.0f;
    bool validWeight =
        weightToken.empty() ||
        (TextIO::ReadExactFloat(weightToken, w) == TextIO::NumberRead::kExact && w >= 0.0f);
    if (!validWeight) {
      Fail("Invalid edge" + Where(lineNumber, fileName) + ": weight " + std::string(weightToken) +
           " is not a finite number of at least 0");
    }
    return WeightedEdge{a, b, w};
  }

  // A vertex of at most nine digits without a sign, below 10^9 and so within int.
  bool ReadShortVertex(const char*& cursor, const char* end, int& vertex) const {
    constexpr std::ptrdiff_t kMostDigits = 9;
    const char* p = cursor;
    const char* last = end - p > kMostDigits ? p + kMostDigits : end;
    std::int64_t value = 0;
    for (; p != last && *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
    if (p == cursor || value >= vertexCount) return false;
    vertex = static_cast<int>(value);
    cursor = p;
    return true;
  }

  // The line "a b w" at `line` ending in a line feed or at `end`, with single spaces, short
  // vertices and a short decimal weight: read where it stands, returning where the next line
  // starts. Null for any other line. What it reads is what ReadPlainEdge reads from the line.
  const char* ReadShortEdgeLine(const char* line, const char* end, WeightedEdge& edge) const {
    const char* p = line;
    if (!ReadShortVertex(p, end, edge.a) || p == end || *p++ != ' ') return nullptr;
    if (!ReadShortVertex(p, end, edge.b) || p == end || *p++ != ' ') return nullptr;
    if (!TextIO::ReadShortDecimal(p, end, edge.w)) return nullptr;
    if (p == end) return p;
    return *p == '\n' ? p + 1 : nullptr;
  }

  // The lines of a piece of edge lines only, without carriage returns, in one pass over its
  // text: nearly every line of a large file is read where it stands by ReadShortEdgeLine; any
  // other line is found and read as ForEachDataLine and ReadEdge would.
  void ReadEdgeLines(const TextIO::TextPiece& piece, std::vector<WeightedEdge>& edges) const {
    const char* p = piece.text.data();
    const char* const end = p + piece.text.size();
    for (std::size_t lineNumber = piece.firstLine; p < end; ++lineNumber) {
      WeightedEdge edge;
      const char* next = ReadShortEdgeLine(p, end, edge);
      if (next != nullptr) {
        edges.push_back(edge);
        p = next;
        continue;
      }
      const void* lineFeed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      const char* lineEnd = lineFeed != nullptr ? static_cast<const char*>(lineFeed) : end;
      const std::string_view line(p, static_cast<std::size_t>(lineEnd - p));
      if (TextIO::IsDataLine(line, true)) edges.push_back(ReadEdge(line, lineNumber));
      p = lineEnd == end ? end : lineEnd + 1;
    }
  }

  // A piece after the header and the rows, which the pieces before it hold, whose lines end
  // at line feeds alone.
  bool HoldsPlainEdgeLinesOnly(const TextIO::TextPiece& piece) const {
    return piece.dataLinesBefore > static_cast<std::size_t>(rowCount) &&
           piece.text.find('\r') == std::string_view::npos;
  }

  // An absent end reads as vertex 0, as it always has.
  int ReadEdgeEnd(std::string_view token, std::size_t lineNumber) const {
    if (token.empty()) token = "0";
    return ReadVertex(token, vertexCount, "edge", lineNumber, fileName);
  }

  // Data line 0 is the header, lines 1 to rowCount the rows, the rest edges. Returns the
  // piece's first refusal.
  std::exception_ptr ParsePiece(const TextIO::TextPiece& piece, CoordinateTable& rows,
                                std::vector<WeightedEdge>& edges) const {
    edges.reserve(piece.dataLines);
    try {
      if (HoldsPlainEdgeLinesOnly(piece)) {
        ReadEdgeLines(piece, edges);
        return nullptr;
      }
      TextIO::ForEachDataLine(
          piece, true, [&](std::string_view line, std::size_t lineNumber, std::size_t dataLine) {
            if (dataLine == 0) return;
            if (dataLine <= static_cast<std::size_t>(rowCount)) {
              rows[dataLine - 1] = ReadRow(line, lineNumber);
            } else {
              edges.push_back(ReadEdge(line, lineNumber));
            }
          });
    } catch (const RunError&) {
      return std::current_exception();
    }
    return nullptr;
  }

  // The complex file later reads the row of every landmark, so all n rows must be there.
  void RequireAllRows(std::size_t rowsFound) const {
    if (rowsFound < static_cast<std::size_t>(rowCount)) {
      FailMissingRows("holds " + std::to_string(rowsFound));
    }
  }

  [[noreturn]] void FailMissingRows(const std::string& found) const {
    Fail(std::string("Missing coordinate rows in ") + fileName + ": the header on line " +
         std::to_string(headerLine) + " announces " + std::to_string(vertexCount) +
         " rows, the file " + found);
  }
};

// The first bad line of the file is the one reported, whichever thread met it. False for a
// file without a header, which leaves `rows` and `table` as they were.
bool ReadWeightedGraphRows(const char* fileName, CoordinateTable& table, std::size_t pieceBytes,
                           CompressedRows& bothWays) {
  TextIO::WholeFile file;
  if (!file.Read(fileName)) FailFile(std::string("Can NOT open file ") + fileName);
  const std::string_view text = file.text();
  Progress::Stage stage("reading", text.size());
  WeightedGraphReading reading(fileName, text.size());
  std::size_t linesBefore = 0, headerStart = text.size();
  TextIO::ForEachLine(text, [&](std::string_view line, std::size_t lineNumber) {
    if (!TextIO::IsDataLine(line, true)) return true;
    reading.ReadHeader(line, lineNumber);
    linesBefore = lineNumber - 1;
    headerStart = static_cast<std::size_t>(line.data() - text.data());
    return false;
  });
  if (headerStart == text.size()) return false;
  const std::vector<TextIO::TextPiece> pieces =
      TextIO::CutIntoPieces(text.substr(headerStart), linesBefore, true, pieceBytes);
  const std::size_t dataLines = pieces.back().dataLinesBefore + pieces.back().dataLines;
  const std::size_t rowsFound = std::min<std::size_t>(reading.rowCount, dataLines - 1);
  CoordinateTable rows(rowsFound);
  std::vector<std::vector<WeightedEdge>> edges(pieces.size());
  std::vector<std::exception_ptr> failures(pieces.size());
  parallel::ForEachPiece(static_cast<std::ptrdiff_t>(pieces.size()), [&](std::ptrdiff_t k) {
    failures[k] = reading.ParsePiece(pieces[k], rows, edges[k]);
    Progress::Advance(pieces[k].text.size());
  });
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  reading.RequireAllRows(rowsFound);
  file = TextIO::WholeFile();
  bothWays = BothWaysFromEdges(edges, reading.vertexCount);
  table.insert(table.end(), std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
  return true;
}

}  // namespace

CompressedRows ReadWeightedGraphFile(const char* fileName, CoordinateTable& table) {
  std::cout << "Reading < " << fileName << " > " << std::endl;
  CompressedRows bothWays = ReadWeightedGraphFileQuietly(fileName, table);
  std::cout << "---- Done ----" << std::endl;
  return bothWays;
}

CompressedRows ReadWeightedGraphFileQuietly(const char* fileName, CoordinateTable& table,
                                            std::size_t pieceBytes) {
  CompressedRows bothWays;
  ReadWeightedGraphRows(fileName, table, pieceBytes, bothWays);
  return bothWays;
}

void SimpleGraph::ReadWeightedGraph(const char* fileName, CoordinateTable& table) {
  std::cout << "Reading < " << fileName << " > " << std::endl;
  ReadWeightedGraphQuietly(fileName, table);
  std::cout << "---- Done ----" << std::endl;
}

void SimpleGraph::ReadWeightedGraphQuietly(const char* fileName, CoordinateTable& table,
                                           std::size_t pieceBytes) {
  CompressedRows bothWays;
  if (ReadWeightedGraphRows(fileName, table, pieceBytes, bothWays)) AssignBothWays(bothWays);
}
