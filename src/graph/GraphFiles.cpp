#include <algorithm>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "graph/SimpleGraph.h"
#include "io/Failure.h"
#include "io/Progress.h"
#include "io/TextIO.h"

// Every reader parses into locals and hands them to the graph only once the whole file has
// been accepted, so a refused file leaves the graph and the table as they were.

static std::string ReadTextOrFail(const char* fileName) {
  std::string text;
  if (!TextIO::ReadWholeFile(fileName, text))
    FailFile(std::string("Can NOT open file ") + fileName);
  return text;
}

static std::string Where(std::size_t lineNumber, const char* fileName) {
  return " at line " + std::to_string(lineNumber) + " of " + fileName;
}

// Graph files come from outside: an index beyond the vertices would reach outside the graph.
static void RequireVertex(int vertex, int vertexCount, const char* what, std::size_t lineNumber,
                          const char* fileName) {
  if (vertex >= 0 && vertex < vertexCount) return;
  Fail(std::string("Invalid ") + what + Where(lineNumber, fileName) + ": vertex " +
       std::to_string(vertex) + " out of range for " + std::to_string(vertexCount) + " vertices");
}

static void AppendEdgeLines(const SimpleGraph& graph, std::string& text) {
  for (std::size_t k = 0; k < graph.nodes.size(); ++k) {
    for (const auto& [other, weight] : graph.nodes[k].adjacency) {
      text += std::to_string(k) + ' ' + std::to_string(other) + ' ';
      TextIO::AppendFloat(text, weight);
      text.push_back('\n');
    }
  }
}

namespace {

// The state of one pass over a weighted-graph file: the header, then the coordinate rows
// when the header asks for them, then the edges.
struct WeightedGraphReading {
  const char* fileName;
  std::size_t textSize;
  bool haveHeader = false;
  std::size_t headerLine = 0;
  int dimension = 0;
  int vertexCount = 0;
  int rowsPending = 0;
  SimpleGraph graph;
  std::deque<WeightedEdge> edges;
  CoordinateTable rows;

  WeightedGraphReading(const char* fileName, std::size_t textSize)
      : fileName(fileName), textSize(textSize) {}

  void TakeLine(std::string_view line, std::size_t lineNumber) {
    if (!haveHeader) {
      ReadHeader(line, lineNumber);
    } else if (rowsPending > 0) {
      ReadRow(line, lineNumber);
    } else {
      ReadEdge(line, lineNumber);
    }
  }

  void ReadHeader(std::string_view line, std::size_t lineNumber) {
    TextIO::Scanner scanner(line);
    if (scanner.ReadInt(dimension)) scanner.ReadInt(vertexCount);
    if (dimension < 0 || vertexCount < 0) {
      Fail("Invalid header" + Where(lineNumber, fileName) + ": negative " +
           (dimension < 0 ? "dimension " + std::to_string(dimension)
                          : "vertex count " + std::to_string(vertexCount)));
    }
    haveHeader = true;
    headerLine = lineNumber;
    // Every row takes at least two characters: a header announcing more rows than the text
    // can hold is refused before the vertices are made.
    if (dimension != 0 && static_cast<std::size_t>(vertexCount) > textSize / 2) {
      FailMissingRows("has room for fewer");
    }
    graph.InitNodes(vertexCount);
    if (dimension == 0) return;
    rowsPending = vertexCount;
    rows.reserve(static_cast<std::size_t>(vertexCount));
  }

  void ReadRow(std::string_view line, std::size_t lineNumber) {
    TextIO::Scanner scanner(line);
    std::vector<float> row;
    row.reserve(std::min<std::size_t>(static_cast<std::size_t>(dimension), line.size()));
    float value;
    for (int k = 0; k < dimension; ++k) {
      if (!scanner.ReadFloat(value)) {
        Fail("Invalid coordinate row" + Where(lineNumber, fileName) + ": fewer than " +
             std::to_string(dimension) + " numbers");
      }
      row.push_back(value);
    }
    rows.push_back(std::move(row));
    --rowsPending;
  }

  void ReadEdge(std::string_view line, std::size_t lineNumber) {
    TextIO::Scanner scanner(line);
    int a = 0, b = 0;
    float w = 0.0f;
    if (scanner.ReadInt(a) && scanner.ReadInt(b)) scanner.ReadFloat(w);
    RequireVertex(a, vertexCount, "edge", lineNumber, fileName);
    RequireVertex(b, vertexCount, "edge", lineNumber, fileName);
    edges.push_back(WeightedEdge{a, b, w});
  }

  // The complex file later reads the row of every landmark, so all n rows must be there.
  void RequireAllRows() const {
    if (rowsPending != 0) FailMissingRows("holds " + std::to_string(rows.size()));
  }

  [[noreturn]] void FailMissingRows(const std::string& found) const {
    Fail(std::string("Missing coordinate rows in ") + fileName + ": the header on line " +
         std::to_string(headerLine) + " announces " + std::to_string(vertexCount) +
         " rows, the file " + found);
  }
};

}  // namespace

void SimpleGraph::ReadWeightedGraph(const char* fileName, CoordinateTable& table) {
  std::cout << "Reading < " << fileName << " > " << std::endl;
  ReadWeightedGraphQuietly(fileName, table);
  std::cout << "---- Done ----" << std::endl;
}

void SimpleGraph::ReadWeightedGraphQuietly(const char* fileName, CoordinateTable& table) {
  std::string text = ReadTextOrFail(fileName);
  Progress::Stage stage("reading", text.size());
  WeightedGraphReading reading(fileName, text.size());
  TextIO::ForEachLine(text, [&reading](std::string_view line, std::size_t lineNumber) {
    if (TextIO::IsDataLine(line, true)) reading.TakeLine(line, lineNumber);
    return true;
  });
  reading.RequireAllRows();
  reading.graph.BuildEdges(reading.edges);
  if (reading.haveHeader) {
    nodes = std::move(reading.graph.nodes);
    table.insert(table.end(), std::make_move_iterator(reading.rows.begin()),
                 std::make_move_iterator(reading.rows.end()));
  }
}

void SimpleGraph::WriteWeightedGraph(const char* fileName, const CoordinateTable& table) {
  std::cout << "Writing < " << fileName << " > " << std::endl;
  std::string text = std::to_string(table.empty() ? 0 : table.front().size()) + ' ' +
                     std::to_string(nodes.size()) + '\n';
  for (const std::vector<float>& row : table) {
    for (float value : row) {
      TextIO::AppendFloat(text, value);
      text.push_back(' ');
    }
    text.push_back('\n');
  }
  AppendEdgeLines(*this, text);
  TextIO::WriteWholeFileOrFail(fileName, text);
  std::cout << "---- Done ---- " << std::endl;
}

// One vertex line of an adjacency-list file: a count, then that many neighbours; each edge
// is taken from the line of its smaller end.
static void ReadVertexLine(std::string_view line, std::size_t lineNumber, const char* fileName,
                           int vertex, int vertexCount, std::deque<WeightedEdge>& edges) {
  TextIO::Scanner scanner(line);
  int count = 0;
  scanner.ReadInt(count);
  int neighbour;
  for (int k = 0; k < count && scanner.ReadInt(neighbour); ++k) {
    RequireVertex(neighbour, vertexCount, "vertex line", lineNumber, fileName);
    if (neighbour > vertex) edges.push_back(WeightedEdge{vertex, neighbour, 0.0f});
  }
}

void SimpleGraph::ReadFromFile(const char* fileName) {
  std::cout << "reading... " << std::endl;
  std::string text = ReadTextOrFail(fileName);
  SimpleGraph graph;
  std::deque<WeightedEdge> edges;
  bool haveHeader = false;
  int vertex = 0;
  TextIO::ForEachLine(text, [&](std::string_view line, std::size_t lineNumber) {
    if (!TextIO::IsDataLine(line, false)) return true;
    if (!haveHeader) {
      int vertexCount = 0;
      TextIO::Scanner(line).ReadInt(vertexCount);
      graph.InitNodes(vertexCount);
      haveHeader = true;
    } else {
      ReadVertexLine(line, lineNumber, fileName, vertex++, static_cast<int>(graph.nodes.size()),
                     edges);
    }
    return vertex < static_cast<int>(graph.nodes.size());
  });
  graph.BuildEdges(edges);
  if (haveHeader) nodes = std::move(graph.nodes);
  std::cout << "Done... " << nodes.size() << std::endl;
}

void SimpleGraph::WriteBackToFile(const char* fileName) {
  std::cout << "wrting... " << std::endl;
  std::string text = std::to_string(nodes.size()) + '\n';
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    for (const auto& entry : nodes[k].adjacency) {
      text += "2 " + std::to_string(k) + ' ' + std::to_string(entry.first) + '\n';
    }
  }
  TextIO::WriteWholeFileOrFail(fileName, text);
  std::cout << "Done... " << nodes.size() << std::endl;
}

// The line where colour reading stopped: that of the text which is not a number, or the
// last line holding anything when the numbers ran out.
static std::size_t StopLine(std::string_view text, const char* cursor) {
  std::size_t stop = static_cast<std::size_t>(cursor - text.data());
  if (stop == text.size()) {
    std::size_t last = text.find_last_not_of(" \t\n\v\f\r");
    stop = last == std::string_view::npos ? 0 : last;
  }
  return static_cast<std::size_t>(std::count(text.begin(), text.begin() + stop, '\n')) + 1;
}

void SimpleGraph::ReadColorMappingFromFile(const char* fileName) {
  std::cout << " ... Reading Color Mapping ... " << std::endl;
  std::string text = ReadTextOrFail(fileName);
  TextIO::Scanner scanner(text);
  int count = 0;
  scanner.ReadInt(count);
  std::vector<int> colours;
  colours.reserve(nodes.size());
  int colour;
  while (colours.size() < nodes.size() && scanner.ReadInt(colour)) colours.push_back(colour);
  if (colours.size() < nodes.size()) {
    Fail(std::string("Too few colours in ") + fileName + ": found " +
         std::to_string(colours.size()) + " for " + std::to_string(nodes.size()) +
         " vertices, reading stopped at line " + std::to_string(StopLine(text, scanner.cursor)));
  }
  colorCount = count;
  for (std::size_t v = 0; v < nodes.size(); ++v) nodes[v].color = colours[v];
  std::cout << "...Done... " << colorCount << std::endl;
}

void SimpleGraph::WriteColorMappingToFile(const char* fileName) {
  std::cout << " ... Wrting Color Mapping... " << std::endl;
  std::string text = std::to_string(colorCount) + '\n';
  for (const SimpleGraphNode& node : nodes) text += std::to_string(node.color) + ' ';
  text.push_back('\n');
  TextIO::WriteWholeFileOrFail(fileName, text);
  std::cout << "Done... " << colorCount << std::endl;
}
