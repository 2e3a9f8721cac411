// The graph type's file utilities: no run calls them. They write the weighted-graph file the
// runs read, and read and write the adjacency-list, edge-list and colour-mapping formats.
#include <deque>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "graph/GraphFileText.h"
#include "graph/SimpleGraph.h"
#include "io/Failure.h"
#include "io/TextIO.h"

using graph_files::ReadCount;
using graph_files::ReadTextOrFail;
using graph_files::ReadVertex;
using graph_files::Where;

// Writes one line for each adjacency entry, so an edge held at both ends comes out twice, as "0 3
// w" and "3 0 w". The weighted-graph reader takes the two lines as a repeated pair and keeps the
// weight given last.
static void AppendEdgeLines(const SimpleGraph& graph, std::string& text) {
  for (std::size_t k = 0; k < graph.nodes.size(); ++k) {
    for (const auto& [other, weight] : graph.nodes[k].adjacency) {
      text += std::to_string(k) + ' ' + std::to_string(other) + ' ';
      TextIO::AppendFloat(text, weight);
      text.push_back('\n');
    }
  }
}

// The header takes the dimension from the first row of the table, and an empty table gives 0,
// which tells the reader that edges follow at once. Otherwise the table needs one row per node,
// all as long as the first: the reader counts that many data lines as rows and takes the rest as
// edges.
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
  std::string_view countToken = scanner.NextToken();
  int count = 0;
  if (TextIO::ReadExactInt(countToken, count) != TextIO::NumberRead::kExact) {
    Fail("Invalid vertex line" + Where(lineNumber, fileName) + ": neighbour count " +
         std::string(countToken) + " is not a whole number");
  }
  // For vertex 1 the line "3 0 1 5" yields only the edge {1, 5}: 0 is left to the line of vertex
  // 0, and the loop {1, 1} is dropped. The format holds no weights, so edges get 0.
  for (int k = 0; k < count; ++k) {
    std::string_view token = scanner.NextToken();
    if (token.empty()) {
      Fail("Invalid vertex line" + Where(lineNumber, fileName) + ": " + std::to_string(count) +
           " neighbours announced, " + std::to_string(k) + " listed");
    }
    int neighbour = ReadVertex(token, vertexCount, "vertex line", lineNumber, fileName);
    if (neighbour > vertex) edges.push_back(WeightedEdge{vertex, neighbour, 0.0f});
  }
}

// Parses into a local graph and replaces the nodes only at the end, so a refused file leaves this
// graph as it was.
void SimpleGraph::ReadFromFile(const char* fileName) {
  std::cout << "reading... " << std::endl;
  std::string text = ReadTextOrFail(fileName);
  SimpleGraph graph;
  std::deque<WeightedEdge> edges;
  bool haveHeader = false;
  int vertex = 0;
  TextIO::ForEachLine(text, [&](std::string_view line, std::size_t lineNumber) {
    // A skipped line takes no vertex number: vertex advances only on lines that are parsed, so the
    // first data line after the header is vertex 0.
    if (!TextIO::IsDataLine(line, false)) return true;
    if (!haveHeader) {
      TextIO::Scanner scanner(line);
      graph.InitNodes(ReadCount(scanner, "vertex count", lineNumber, fileName));
      haveHeader = true;
    } else {
      ReadVertexLine(line, lineNumber, fileName, vertex++, static_cast<int>(graph.nodes.size()),
                     edges);
    }
    // Stops once every vertex has its line, leaving later text unread; a header count of 0 stops
    // right after the header.
    return vertex < static_cast<int>(graph.nodes.size());
  });
  graph.BuildEdges(edges);
  // Without a header there is nothing to take over, and the present nodes stay.
  if (haveHeader) nodes = std::move(graph.nodes);
  std::cout << "Done... " << nodes.size() << std::endl;
}

// After the node count, each adjacency entry becomes a line of its own, without its weight:
// neighbour 3 of node 0 gives "2 0 3".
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
  // The cursor must point into this same text, since its offset is found by subtracting pointers.
  std::size_t stop = static_cast<std::size_t>(cursor - text.data());
  if (stop == text.size()) {
    std::size_t last = text.find_last_not_of(" \t\n\v\f\r");
    stop = last == std::string_view::npos ? 0 : last;
  }
  std::size_t lineEnds = 0;
  for (std::size_t i = 0; i < stop; ++i) {
    // A CR LF pair counts once, at its line feed; a carriage return alone also ends a line.
    bool crLf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if (text[i] == '\n' || (text[i] == '\r' && !crLf)) ++lineEnds;
  }
  return lineEnds + 1;
}

// The next whole-number token of a colour-mapping file; false, with the cursor at its start,
// when there is none or it is not exactly an integer.
static bool ReadColourToken(TextIO::Scanner& scanner, int& value) {
  std::string_view token = scanner.NextToken();
  if (TextIO::ReadExactInt(token, value) == TextIO::NumberRead::kExact) return true;
  // Puts the refused token back, so that StopLine counts up to its start and not past it.
  scanner.cursor = token.data();
  return false;
}

void SimpleGraph::ReadColourMappingFromFile(const char* fileName) {
  std::cout << " ... Reading Color Mapping ... " << std::endl;
  std::string text = ReadTextOrFail(fileName);
  TextIO::Scanner scanner(TextIO::WithoutByteOrderMark(text));
  int count = 0;
  // A first token that is not an integer stays unread, so the loop below stops on it at once and,
  // if there are nodes, the failure names its line.
  ReadColourToken(scanner, count);
  std::vector<int> colours;
  colours.reserve(nodes.size());
  int colour;
  // The size is tested first, so no token is taken beyond one colour per node.
  while (colours.size() < nodes.size() && ReadColourToken(scanner, colour)) {
    colours.push_back(colour);
  }
  if (colours.size() < nodes.size()) {
    Fail(std::string("Too few colours in ") + fileName + ": found " +
         std::to_string(colours.size()) + " for " + std::to_string(nodes.size()) +
         " vertices, reading stopped at line " + std::to_string(StopLine(text, scanner.cursor)));
  }
  // Assigned only once there are enough colours, so a failure above changes neither the count nor
  // any node.
  colourCount = count;
  for (std::size_t v = 0; v < nodes.size(); ++v) nodes[v].colour = colours[v];
  std::cout << "...Done... " << colourCount << std::endl;
}

// Writes the count, then the colours in node order, which is how ReadColourMappingFromFile matches
// them to nodes again.
void SimpleGraph::WriteColourMappingToFile(const char* fileName) {
  std::cout << " ... Wrting Color Mapping... " << std::endl;
  std::string text = std::to_string(colourCount) + '\n';
  for (const SimpleGraphNode& node : nodes) text += std::to_string(node.colour) + ' ';
  text.push_back('\n');
  TextIO::WriteWholeFileOrFail(fileName, text);
  std::cout << "Done... " << colourCount << std::endl;
}
