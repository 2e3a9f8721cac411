/*
 * Drives the readers and writers of SimpleGraph with short files in a scratch directory. A test
 * writes a text, runs one file operation with its console output captured, and compares the stored
 * edges, rows, colours or written bytes with the expected ones. Texts that must be refused are
 * checked against a message pattern, which often names the line at fault. The last test reads the
 * same texts in pieces on several threads and requires the outcome of a single-piece read.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "DeathMatchers.h"
#include "ProcessRunner.h"
#include "graph/SimpleGraph.h"

using testing_support::ReadFileText;
using testing_support::ScratchDir;
using testing_support::WriteFileText;

// One stored edge: the vertex that holds it, the other end, the weight.
using StoredEdge = std::tuple<int, int, float>;

// Lists vertices by index and the edges of each in the order its adjacency yields them, so a
// comparison checks which end holds an edge and in what order, as well as the weights.
static std::vector<StoredEdge> StoredEdges(const SimpleGraph& graph) {
  std::vector<StoredEdge> edges;
  for (std::size_t k = 0; k < graph.nodes.size(); ++k) {
    for (const auto& [other, weight] : graph.nodes[k].adjacency) {
      edges.emplace_back(static_cast<int>(k), other, weight);
    }
  }
  return edges;
}

static std::vector<int> Colours(const SimpleGraph& graph) {
  std::vector<int> colours;
  for (const SimpleGraphNode& node : graph.nodes) colours.push_back(node.colour);
  return colours;
}

class GraphFiles : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir.path() / name).string(); }
  std::string Write(const std::string& text, const std::string& name = "graph.txt") {
    std::string path = Path(name);
    WriteFileText(path, text);
    return path;
  }
  // Runs one file operation and keeps what it printed.
  void Run(const std::function<void()>& operation) {
    // GoogleTest allows one stdout capture at a time, so an operation passed in here must not call
    // Run itself.
    testing::internal::CaptureStdout();
    operation();
    console = testing::internal::GetCapturedStdout();
  }
  void ReadWeighted(const std::string& text, SimpleGraph& graph, CoordinateTable& table) {
    std::string path = Write(text);
    Run([&] { graph.ReadWeightedGraph(path.c_str(), table); });
  }
  ScratchDir dir;
  std::string console;
};

TEST_F(GraphFiles, WeightedGraphLinesReadAsStreamExtractionWould) {
  struct Case {
    const char* text;
    std::size_t vertices;
    std::vector<StoredEdge> edges;
    CoordinateTable rows;
  };
  // A data line starts with a digit or a minus sign; lines starting with a blank, '#', '+' or '.'
  // are passed over. In the third case the rows ".5 1" and "+0.5 1" are therefore skipped, and "3
  // 4" is the first of the two announced rows. Later numbers on a line may start with '+' or '.'.
  // The first data line gives the dimension and the vertex count, a missing weight reads as 0, and
  // the last weight given for a pair stays, whichever end comes first.
  const Case cases[] = {
      {"0 3\n0 1 2.5\n2 1 0.5\n", 3, {{0, 1, 2.5f}, {1, 2, 0.5f}}, {}},
      {"2 3\n0 0\n1 0\n-1 2.5\n2 0 1\n", 3, {{0, 2, 1.0f}}, {{0, 0}, {1, 0}, {-1, 2.5f}}},
      {"2 2\n.5 1\n+0.5 1\n3 4\n-5 6e-1\n1 0 7\n", 2, {{0, 1, 7.0f}}, {{3, 4}, {-5, 0.6f}}},
      {"0 2\n0 1 1\n1 0 3\n", 2, {{0, 1, 3.0f}}, {}},
      {"0 3\n2 2 4\n1 1\n", 3, {{1, 1, 0.0f}, {2, 2, 4.0f}}, {}},
      {"0 5\n4 1\n", 5, {{1, 4, 0.0f}}, {}},
      {"# c\n\n  5 5\n0 2\n# x\n\t1 1\n+0 1 9\n0 1 1 trailing\n \n# end\n", 2, {{0, 1, 1.0f}}, {}},
      {"1 2\r\n0.5\r\n-1e-3\r\n1 0 2\r\n", 2, {{0, 1, 2.0f}}, {{0.5f}, {-1e-3f}}},
      {"0 2\n0 1 1.5", 2, {{0, 1, 1.5f}}, {}},
      {"3 1 extra header text\n1 2 3 trailing\n", 1, {}, {{1, 2, 3}}},
      {"2 0\n", 0, {}, {}},
      {"3\n", 0, {}, {}},
      {"0 2\n0 +1 -0\n", 2, {{0, 1, 0.0f}}, {}},
      {"\xEF\xBB\xBF"
       "2 2\r1 2\r3 4\r1 0 5\r",
       2,
       {{0, 1, 5.0f}},
       {{1, 2}, {3, 4}}},
      {"0 2\r\n\r0 1 1e-50\r", 2, {{0, 1, 0.0f}}, {}},
      {"0 4\n1 +2 1E2\n3\t0\t.5\tx y\n0 2 5. 7\n2 3 +2.5e-1\n",
       4,
       {{0, 2, 5.0f}, {0, 3, 0.5f}, {1, 2, 100.0f}, {2, 3, 0.25f}},
       {}},
  };
  for (const Case& c : cases) {
    // A new graph and table for each case, since the reader appends its rows to the table it is
    // given.
    SimpleGraph graph;
    CoordinateTable table;
    ReadWeighted(c.text, graph, table);
    EXPECT_EQ(graph.nodes.size(), c.vertices) << c.text;
    EXPECT_EQ(StoredEdges(graph), c.edges) << c.text;
    EXPECT_EQ(table, c.rows) << c.text;
  }
}

TEST_F(GraphFiles, RefusesWeightedGraphNumbersThatAreNotExactlyNumbers) {
  // 4294967297 is 2^32 + 1 and would turn into the valid vertex 1 if it were cut to 32 bits, so
  // the message has to show the full number. Extra text is ignored after a space but not when it
  // touches the number: "2.5x" is refused. A weight of 1e39 is too large for a float and is
  // refused, while the 1e-50 accepted above becomes 0.
  const char* const cases[][2] = {
      {"0 3\n2 4294967297 0.5\n", "edge at line 2 of .*: vertex 4294967297 out of range for 3"},
      {"0 3\n-2147483649 1 0.5\n", "edge at line 2 .*: vertex -2147483649 out of range"},
      {"0 3\n0 1.7 2\n", "edge at line 2 .*: vertex index 1.7 is not a whole number"},
      {"0 3\n0 x 2\n", "edge at line 2 .*: vertex index x is not a whole number"},
      {"0 2\n0 1 1e39\n", "edge at line 2 .*: weight 1e39 is not a finite number of at least 0"},
      {"0 2\n0 1 nan\n", "weight nan is not a finite number"},
      {"0 2\n0 1 inf\n", "weight inf is not a finite number"},
      {"0 2\n0 1 abc\n", "weight abc is not a finite number"},
      {"0 2\n0 1 2.5x\n", "weight 2.5x is not a finite number"},
      {"0 2\n0 1 -0.5\n", "weight -0.5 is not a finite number of at least 0"},
      {"0 2\n0 1 2e\n", "edge at line 2 .*: weight 2e is not a finite number"},
      {"0 2\n0 1e0 2\n", "edge at line 2 .*: vertex index 1e0 is not a whole number"},
      {"0 2\n0 1x 2\n", "edge at line 2 .*: vertex index 1x is not a whole number"},
      {"0 2\n0 1 1e5x\n", "edge at line 2 .*: weight 1e5x is not a finite number"},
      {"0 99999999999999999999\n",
       "header at line 1 .*: vertex count 99999999999999999999 is not a whole number from 0 "
       "to 2147483647"},
      {"1.5 2\n", "header at line 1 .*: dimension 1.5 is not a whole number"},
      {"0 2x\n", "header at line 1 .*: vertex count 2x is not a whole number"},
      {"2 1\n1 1e39\n", "coordinate row at line 2 .*: 1e39 is beyond the range of a float"},
      {"2 1\n-1e39 1\n", "coordinate row at line 2 .*: -1e39 is beyond the range of a float"},
      {"2 1\n1 2.5.1\n", "coordinate row at line 2 .*: 2.5.1 is not a number"},
      {"2 1\n1 nan\n", "coordinate row at line 2 .*: fewer than 2 numbers"},
      {"0 2\r0 1 1\r0 2 1\r", "edge at line 3 .*: vertex 2 out of range for 2"},
  };
  for (const auto& [text, message] : cases) {
    std::string path = Write(text);
    SimpleGraph graph;
    CoordinateTable table;
    EXPECT_RUN_FAILS(graph.ReadWeightedGraph(path.c_str(), table), message) << text;
  }
}

// The old vertices go together with edge 0-3, while the colour count and the row {9, 9} stay. The
// two new rows are added behind that row.
TEST_F(GraphFiles, WeightedGraphReplacesVerticesAndAppendsRows) {
  SimpleGraph graph;
  graph.InitNodes(4);
  graph.AddEdge(0, 3, 1.0f);
  graph.colourCount = 7;
  CoordinateTable table{{9, 9}};
  ReadWeighted("2 2\n1 2\n3 4\n0 1 5\n", graph, table);
  EXPECT_EQ(graph.nodes.size(), 2u);
  EXPECT_EQ(StoredEdges(graph), (std::vector<StoredEdge>{{0, 1, 5.0f}}));
  EXPECT_EQ(graph.colourCount, 7);
  EXPECT_EQ(table, (CoordinateTable{{9, 9}, {1, 2}, {3, 4}}));
}

TEST_F(GraphFiles, WeightedGraphWithoutDataLineChangesNothing) {
  // The indented "  0 3" is no data line, so the third text has no header either. The graph then
  // keeps its edge, and the console still reports a finished read.
  for (const char* text : {"", "# nothing here\n", "\n  0 3\n"}) {
    SimpleGraph graph;
    graph.InitNodes(2);
    graph.AddEdge(1, 0, 3.0f);
    CoordinateTable table{{1}};
    ReadWeighted(text, graph, table);
    EXPECT_EQ(graph.nodes.size(), 2u) << text;
    EXPECT_EQ(StoredEdges(graph), (std::vector<StoredEdge>{{0, 1, 3.0f}})) << text;
    EXPECT_EQ(table, (CoordinateTable{{1}})) << text;
    EXPECT_EQ(console, "Reading < " + Path("graph.txt") + " > \n---- Done ----\n") << text;
  }
}

TEST_F(GraphFiles, WeightedGraphWritesAndReadsBackRounded) {
  SimpleGraph graph;
  graph.InitNodes(3);
  graph.AddEdge(2, 0, 0.12345678f);
  graph.AddEdge(0, 0, 1.0f);
  graph.AddEdge(1, 2, 2e-9f);
  CoordinateTable table{{0, 0.5f}, {1, -2}, {3.14159265f, 1e-7f}};
  std::string path = Path("written.txt");
  Run([&] { graph.WriteWeightedGraph(path.c_str(), table); });
  EXPECT_EQ(console, "Writing < " + path + " > \n---- Done ---- \n");
  // The header holds the row width 2 and the vertex count 3, then come the rows, then the edges
  // from their smaller end. Numbers are written with six significant digits, so 0.12345678 becomes
  // 0.123457.
  EXPECT_EQ(ReadFileText(path),
            "2 3\n0 0.5 \n1 -2 \n3.14159 1e-07 \n0 0 1\n0 2 0.123457\n1 2 2e-09\n");

  SimpleGraph copy;
  CoordinateTable rows;
  Run([&] { copy.ReadWeightedGraph(path.c_str(), rows); });
  // The copy is compared with the rounded values, because the digits dropped in writing cannot
  // come back.
  EXPECT_EQ(StoredEdges(copy),
            (std::vector<StoredEdge>{{0, 0, 1.0f}, {0, 2, 0.123457f}, {1, 2, 2e-9f}}));
  EXPECT_EQ(rows, (CoordinateTable{{0, 0.5f}, {1, -2}, {3.14159f, 1e-7f}}));
}

// An empty table gives dimension 0, so the file is the header alone, which the reader takes as a
// graph without rows.
TEST_F(GraphFiles, WeightedGraphWithoutTableWritesZeroDimension) {
  SimpleGraph graph;
  graph.InitNodes(2);
  std::string path = Path("bare.txt");
  Run([&] { graph.WriteWeightedGraph(path.c_str(), {}); });
  EXPECT_EQ(ReadFileText(path), "0 2\n");
}

TEST_F(GraphFiles, AdjacencyListTakesEachEdgeFromItsSmallerEnd) {
  struct Case {
    const char* text;
    std::size_t vertices;
    std::vector<StoredEdge> edges;
  };
  // After the vertex count, the data lines belong to vertices 0, 1, 2 and so on: a neighbour
  // count, then the neighbours. In the second case the indented line is skipped, so "3 2 0 1"
  // belongs to vertex 1. It yields edge 1-2 only, since 0 is smaller and 1 is the vertex itself.
  // "9 9 9" comes after the third vertex and is not read. A vertex without a line has no
  // neighbours to add.
  const Case cases[] = {
      {"3\n2 1 2\n1 0\n1 0\n", 3, {{0, 1, 0.0f}, {0, 2, 0.0f}}},
      {"# list\n3\n\n1 2\n  2 0 1\n3 2 0 1\n2 1 2\n9 9 9\n", 3, {{0, 2, 0.0f}, {1, 2, 0.0f}}},
      {"3\r\n2 1 1\r\n2 2 0\r\n", 3, {{0, 1, 0.0f}, {1, 2, 0.0f}}},
      {"\xEF\xBB\xBF"
       "3\r2 1 2\r1 0\r",
       3,
       {{0, 1, 0.0f}, {0, 2, 0.0f}}},
      {"2\n1 1", 2, {{0, 1, 0.0f}}},
      {"0\n5 5\n", 0, {}},
  };
  for (const Case& c : cases) {
    SimpleGraph graph;
    std::string path = Write(c.text);
    Run([&] { graph.ReadFromFile(path.c_str()); });
    EXPECT_EQ(graph.nodes.size(), c.vertices) << c.text;
    EXPECT_EQ(StoredEdges(graph), c.edges) << c.text;
    EXPECT_EQ(console, "reading... \nDone... " + std::to_string(c.vertices) + "\n") << c.text;
  }
}

TEST_F(GraphFiles, EdgeListWritesEveryStoredEdgeOnce) {
  SimpleGraph graph;
  graph.InitNodes(4);
  graph.AddEdge(3, 1, 0.5f);
  graph.AddEdge(0, 2, 1.0f);
  graph.AddEdge(0, 1, 1.0f);
  graph.AddEdge(2, 2, 1.0f);
  std::string path = Path("edges.txt");
  Run([&] { graph.WriteBackToFile(path.c_str()); });
  // An edge line is a 2 and the two ends, smaller end first, without the weight. ReadFromFile
  // reads another layout: it would take the second edge line, "2 0 2", as the neighbours of vertex
  // 1.
  EXPECT_EQ(ReadFileText(path), "4\n2 0 1\n2 0 2\n2 1 3\n2 2 2\n");
  EXPECT_EQ(console, "wrting... \nDone... 4\n");
}

TEST_F(GraphFiles, ColourMappingRoundTrip) {
  SimpleGraph graph;
  graph.InitNodes(4);
  const std::vector<int> colours{2, 0, 1, 2};
  for (std::size_t v = 0; v < colours.size(); ++v) graph.nodes[v].colour = colours[v];
  graph.colourCount = 3;
  std::string path = Path("colours.txt");
  Run([&] { graph.WriteColourMappingToFile(path.c_str()); });
  EXPECT_EQ(ReadFileText(path), "3\n2 0 1 2 \n");
  EXPECT_EQ(console, " ... Wrting Color Mapping... \nDone... 3\n");

  SimpleGraph copy;
  // The file holds the number of colours but not of vertices, so the graph needs its nodes before
  // the mapping is read.
  copy.InitNodes(4);
  Run([&] { copy.ReadColourMappingFromFile(path.c_str()); });
  EXPECT_EQ(copy.colourCount, 3);
  EXPECT_EQ(Colours(copy), colours);
  EXPECT_EQ(console, " ... Reading Color Mapping ... \n...Done... 3\n");
}

TEST_F(GraphFiles, ColourMappingIgnoresLineStructure) {
  SimpleGraph graph;
  graph.InitNodes(3);
  // The first number is the colour count, 5, and the next three are the colours of the three
  // vertices, wherever the lines break. Reading ends there, so "7 x" does no harm.
  Write(
      "\xEF\xBB\xBF"
      "5 4\r\n\n  3\n2 7 x\n",
      "colours.txt");
  Run([&] { graph.ReadColourMappingFromFile(Path("colours.txt").c_str()); });
  EXPECT_EQ(graph.colourCount, 5);
  EXPECT_EQ(Colours(graph), (std::vector<int>{4, 3, 2}));
}

// A file the reader must refuse, and the pattern its message must match.
struct RefusedFile {
  const char* text;
  const char* message;
};

TEST_F(GraphFiles, RefusesWeightedGraphsThatReachOutsideTheGraph) {
  const RefusedFile cases[] = {
      {"0 3\n0 1 1\n0 3 1\n", "Invalid edge at line 3 of .*graph.txt: vertex 3 out of range for 3"},
      {"0 3\r\n# c\r\n-1 0 1\r\n", "Invalid edge at line 3 of .*graph.txt: vertex -1"},
      {"0 0\n0 0 1\n", "Invalid edge at line 2 .*vertex 0 out of range for 0 vertices"},
      {"2 1\n0 0\n5\n", "Invalid edge at line 3 .*vertex 5"},
      {"# c\n-1 3\n", "Invalid header at line 2 of .*graph.txt: negative dimension -1"},
      {"0 -3\n", "Invalid header at line 1 of .*graph.txt: negative vertex count -3"},
      {"3 2\n1 2 3\n\n1 2\n0 1 1\n",
       "Invalid coordinate row at line 4 of .*graph.txt: fewer than 3"},
      {"2 2\n1 x 3\n", "Invalid coordinate row at line 2 "},
      {"2 3\n0 0\n1 1\n",
       "Missing coordinate rows in .*graph.txt: .*line 1 announces 3 rows, "
       "the file holds 2"},
      {"# c\n1 4\n1\n", "Missing coordinate rows .*line 2 announces 4 rows, the file holds 1"},
      {"1 2000000000\n1\n", "line 1 announces 2000000000 rows, the file has room for fewer"},
      {"2000000000 1\n1 2\n", "Invalid coordinate row at line 2 .*fewer than 2000000000 numbers"},
  };
  for (const RefusedFile& c : cases) {
    std::string path = Write(c.text);
    SimpleGraph graph;
    CoordinateTable table;
    EXPECT_RUN_FAILS(graph.ReadWeightedGraph(path.c_str(), table), c.message) << c.text;
  }
}

TEST_F(GraphFiles, RefusesAdjacencyListsThatReachOutsideTheGraph) {
  const RefusedFile cases[] = {
      {"3\n1 3\n", "Invalid vertex line at line 2 of .*graph.txt: vertex 3 out of range for 3"},
      {"3\n0\n\n2 0 -1\n", "Invalid vertex line at line 4 .*vertex -1"},
      {"3\n3 2 x 0\n", "vertex line at line 2 .*: vertex index x is not a whole number"},
      {"3\n1 1.5\n", "vertex line at line 2 .*: vertex index 1.5 is not a whole number"},
      {"3\n1 4294967296\n", "vertex line at line 2 .*: vertex 4294967296 out of range for 3"},
      {"3\n2.5 1 2\n", "vertex line at line 2 .*: neighbour count 2.5 is not a whole number"},
      {"3\n3 1 2\n", "vertex line at line 2 .*: 3 neighbours announced, 2 listed"},
      {"99999999999\n", "header at line 1 .*: vertex count 99999999999 is not a whole number"},
  };
  for (const RefusedFile& c : cases) {
    std::string path = Write(c.text);
    SimpleGraph graph;
    EXPECT_RUN_FAILS(graph.ReadFromFile(path.c_str()), c.message) << c.text;
  }
}

TEST_F(GraphFiles, RefusesColourMappingsShorterThanTheGraph) {
  const RefusedFile cases[] = {
      {"2\n0 1 \n", "Too few colours in .*colours.txt: found 2 for 3 vertices, .*line 2"},
      {"3\n0\n# not skipped\n1 2\n", "found 1 for 3 vertices, reading stopped at line 3"},
      {"2\n0 x 1 2\n", "found 1 for 3 vertices, reading stopped at line 2"},
      {"", "found 0 for 3 vertices, reading stopped at line 1"},
      {"3\n0 1 2.5\n", "found 2 for 3 vertices, reading stopped at line 2"},
      {"3\n0 1 99999999999\n", "found 2 for 3 vertices, reading stopped at line 2"},
      {"3\r0\r# x\r1 2\r", "found 1 for 3 vertices, reading stopped at line 3"},
  };
  for (const RefusedFile& c : cases) {
    std::string path = Write(c.text, "colours.txt");
    SimpleGraph graph;
    graph.InitNodes(3);
    EXPECT_RUN_FAILS(graph.ReadColourMappingFromFile(path.c_str()), c.message) << c.text;
  }
}

TEST_F(GraphFiles, UnreadableOrUnwritableFilesEndTheRun) {
  SimpleGraph graph;
  graph.InitNodes(1);
  CoordinateTable table;
  const std::string missing = Path("missing.txt");
  const std::string open = "Can NOT open file .*missing.txt";
  EXPECT_RUN_FAILS(graph.ReadWeightedGraph(missing.c_str(), table), open);
  EXPECT_RUN_FAILS(graph.ReadFromFile(missing.c_str()), open);
  EXPECT_RUN_FAILS(graph.ReadColourMappingFromFile(missing.c_str()), open);
  const std::string nowhere = Path("no-dir/out.txt");
  EXPECT_RUN_FAILS(graph.WriteWeightedGraph(nowhere.c_str(), table), "Can NOT open file .*no-dir");
  EXPECT_RUN_FAILS(graph.WriteBackToFile(nowhere.c_str()), "Can NOT open file .*no-dir");
  // On Linux /dev/full can be opened, but writing to it fails for lack of space. This reaches the
  // error after a successful open, which a missing directory cannot.
  EXPECT_RUN_FAILS(graph.WriteColourMappingToFile("/dev/full"), "Can NOT write file /dev/full");
}

namespace {

// What a weighted-graph read ends with: the refusal, or every stored edge and row.
std::string WeightedReadOutcome(const std::string& path, std::size_t pieceBytes) {
  SimpleGraph graph;
  CoordinateTable table;
  try {
    graph.ReadWeightedGraphQuietly(path.c_str(), table, pieceBytes);
  } catch (const RunError& error) {
    return std::string("refused: ") + error.what();
  }
  std::string outcome = std::to_string(graph.nodes.size()) + " vertices:";
  for (const auto& [vertex, other, weight] : StoredEdges(graph)) {
    outcome +=
        " " + std::to_string(vertex) + "-" + std::to_string(other) + ":" + std::to_string(weight);
  }
  for (const std::vector<float>& row : table) {
    outcome += " |";
    for (float value : row) outcome += " " + std::to_string(value);
  }
  return outcome;
}

}  // namespace

// Read in many pieces on several threads, every file ends as it does read in one piece in
// file order: the same first refusal, whichever piece met it, or the same graph and rows.
// Pieces of one byte put every line in a piece of its own.
TEST_F(GraphFiles, WeightedGraphsReadInPiecesEndAsInOnePiece) {
  std::vector<std::string> texts = {
      "2 3\n0 0\n1 0\n-1 2.5\n0 1 1\n2 0 1.5\n0 1 4\n",
      "# c\n1 4\n0\n1\n# between\n2\n3\n0 1\n1 2 x\n2 3 -1\n",
      "1 3\n0\n1\n0 1 1\n0 5 1\n",
      "2 4\n0 0\n1 1\n1e39 0\n2 2\n0 1\n",
      "1 5\n0\n1\n2\n",
      "0 3\n2 1 0.5\n1 2 0.25\n0 0\n\n0 2 7\n2 0 8\n",
      "0 2\r\n0 1 2\r\n1 0 3\r\n",
  };
  // Lines at the edges of the one-pass reading of plain edge lines, which pieces after the
  // header and the rows take.
  const std::string edgeLines =
      "0 12\n0 1 0.5\n01 2 3\n1  2 3\n2 3 0.5\t\n3 4 0.5 x\n4 5 1e1\n5 6 16777217\n6 7 .5\n"
      "7 8 5.\n8 9 0.1234567891\n9 10 123456789.5\n10 11 0000000001.5\n0000000011 1 2\n# c\n\n"
      "1 1 0\n";
  texts.push_back(edgeLines + "2 11 4");
  // The same two faults in both orders: the first text must be refused for vertex 12, the next for
  // the weight -1.
  texts.push_back(edgeLines + "3 12 1\n1 2 -1\n");
  texts.push_back(edgeLines + "1 2 -1\n3 12 1\n");
  texts.push_back(edgeLines + "1234567890 1 1\n");
  std::string many = "0 3000\n";
  for (int k = 0; k < 20000; ++k) {
    // The pairs repeat every 3000 lines, and with the same weight, since 3000 is a multiple of 5.
    // The 20000 lines thus give the pairs six or seven times, spread over distant pieces.
    many += std::to_string(k * 7 % 3000) + " " + std::to_string(k * 13 % 3000) + " " +
            std::to_string(k % 5) + "\n";
  }
  texts.push_back(many);
  texts.push_back(many + "17 3000 1\n" + many + "1 2 -3\n");
  const std::filesystem::path corpus =
      std::filesystem::path(CORVANE_GOLDEN_DIR) / ".." / "fuzz" / "corpus" / "weighted_graph";
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    texts.push_back(ReadFileText(entry.path()));
  }
  for (const std::string& text : texts) {
    const std::string path = Write(text);
    // 2^30 bytes is far more than the texts built above, so they are read as a single piece.
    const std::string whole = WeightedReadOutcome(path, std::size_t{1} << 30);
    for (int threads : {1, 2, 3, 8}) {
      // The setting outlasts the loop, so the thread count is set again before each group of
      // reads.
      omp_set_num_threads(threads);
      for (std::size_t pieceBytes : {1, 7, 64}) {
        EXPECT_EQ(WeightedReadOutcome(path, pieceBytes), whole)
            << threads << " threads, pieces of " << pieceBytes << " bytes:\n"
            << text.substr(0, 200);
      }
    }
  }
}
