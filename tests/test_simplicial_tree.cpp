/*
 * Checks a simplex tree assembled by hand and the statistics text written from it. Nodes live in
 * an arena addressed by integer handles, and the nodes that share a last label and a dimension are
 * also threaded onto a circular list. AppendChild stores a node and InsertCircularList links it,
 * so a test can do the two steps apart when arena order and list order should differ. Walk reads
 * the lists back as text such as 1-2-4:10, the labels from the top vertex down and then the index.
 * The statistics tests set the counts directly and need no simplices above the vertices.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeathMatchers.h"
#include "ProcessRunner.h"
#include "complex/SimplicialTree.h"
#include "complexfile/ComplexFileWriter.h"
#include "test_complex_support.h"

using complex_support::Walk;
using testing_support::ReadFileText;
using testing_support::ScratchDir;

namespace {

// A tree whose simplices the test places by hand.
class ManualTree : public SimplicialTree {
 public:
  using SimplicialTree::SimplicialTree;

  // Adds the d-simplex `face` + {label} and lists it.
  NodeHandle Add(NodeHandle face, int label, int d, int index) {
    // The node must exist before it is linked, because the list stores its handle. The children of
    // one face are found as a range in the arena, so a test adds them one after another, in
    // increasing label.
    NodeHandle node = AppendChild(face, label, index);
    InsertCircularList(ListHead(label, d), node);
    return node;
  }
};

}  // namespace

TEST(SimplicialTree, ConstructorMakesVertexNodesAndEmptyLists) {
  struct Case {
    int maxDim;
    int vertexCount;
  };
  // The edge cases are a tree with vertices only, where the loop over lists has no dimension to
  // visit, and a tree with no vertices, where the counts are still maxDim + 1 zeros.
  for (Case c : {Case{2, 5}, Case{0, 3}, Case{3, 0}}) {
    ManualTree tree(c.maxDim, c.vertexCount);
    std::vector<int> counts(c.maxDim + 1, 0);
    counts[0] = c.vertexCount;
    EXPECT_EQ(tree.simplexCount, counts);
    EXPECT_EQ(tree.ComplexSize(), c.vertexCount);
    ASSERT_EQ(tree.vertexNodes.size(), static_cast<std::size_t>(c.vertexCount));
    for (int v = 0; v < c.vertexCount; ++v) {
      EXPECT_EQ(tree.vertexNodes[v], v);
      const SimplicialTreeNode& node = tree.nodes[tree.vertexNodes[v]];
      EXPECT_EQ(node.vertex, v);
      EXPECT_EQ(node.index, v);
      EXPECT_EQ(node.parent, kNoNode);
      EXPECT_EQ(node.children.first, kNoNode);
      EXPECT_EQ(node.children.count, 0);
      EXPECT_EQ(node.next, kNoNode);
      // Lists are asked for from dimension 1 upwards; vertices are reached through vertexNodes,
      // and their next stays kNoNode.
      for (int d = 1; d <= c.maxDim; ++d) EXPECT_EQ(tree.ListHead(v, d), kNoNode);
    }
    EXPECT_EQ(tree.nodes.size(), c.vertexCount);
  }
}

TEST(SimplicialTree, ListWalkMeetsTheFirstInsertedThenTheNewestBackToTheSecond) {
  struct Case {
    int insertions;
    std::vector<std::string> walk;
  };
  const Case cases[] = {
      {1, {"0-9:10"}},
      {2, {"0-9:10", "1-9:11"}},
      {3, {"0-9:10", "2-9:12", "1-9:11"}},
      {5, {"0-9:10", "4-9:14", "3-9:13", "2-9:12", "1-9:11"}},
  };
  for (const Case& c : cases) {
    ManualTree tree(2, 10);
    // The reference is held while AppendChild grows the arena, so appending nodes must not move
    // the list heads.
    NodeHandle& head = tree.ListHead(9, 1);
    NodeHandle first = kNoNode;
    for (int k = 0; k < c.insertions; ++k) {
      NodeHandle edge = tree.AppendChild(tree.vertexNodes[k], 9, 10 + k);
      if (k == 0) first = edge;
      tree.InsertCircularList(head, edge);
      EXPECT_EQ(head, first);
    }
    // A lone node closes the circle on itself. Later nodes go in right behind the head, so after
    // three insertions the ring runs 0-9, 2-9, 1-9 and back to 0-9.
    EXPECT_EQ(tree.nodes[first].next == first, c.insertions == 1);
    EXPECT_EQ(Walk(tree, 1), c.walk) << c.insertions << " insertions";
  }
}

// The lists take their nodes in another order than the arena, which groups them by face.
TEST(SimplicialTree, WalkGoesByIncreasingLabelAndSkipsEmptyLists) {
  ManualTree tree(2, 5);
  const NodeHandle e02 = tree.AppendChild(tree.vertexNodes[0], 2, 6);
  const NodeHandle e04 = tree.AppendChild(tree.vertexNodes[0], 4, 9);
  const NodeHandle e12 = tree.AppendChild(tree.vertexNodes[1], 2, 8);
  const NodeHandle e14 = tree.AppendChild(tree.vertexNodes[1], 4, 7);
  const NodeHandle e34 = tree.AppendChild(tree.vertexNodes[3], 4, 5);
  // Label 4 receives e34, e14, e04, so its walk is e34, then the newest e04, then e14. Labels 0, 1
  // and 3 have no edges, and the walk must pass over their empty lists.
  for (NodeHandle edge : {e34, e02, e14, e12, e04}) {
    tree.InsertCircularList(tree.ListHead(tree.nodes[edge].vertex, 1), edge);
  }
  tree.Add(e12, 4, 2, 10);
  EXPECT_EQ(Walk(tree, 1), (std::vector<std::string>{"0-2:6", "1-2:8", "3-4:5", "0-4:9", "1-4:7"}));
  EXPECT_EQ(Walk(tree, 2), (std::vector<std::string>{"1-2-4:10"}));
}

TEST(SimplicialTree, FindChildSearchesTheRangeOfItsFace) {
  ManualTree tree(1, 9);
  std::vector<NodeHandle> children;
  for (int label : {2, 3, 5, 8}) children.push_back(tree.Add(tree.vertexNodes[1], label, 1, 0));
  const NodeHandle other = tree.Add(tree.vertexNodes[0], 4, 1, 0);
  EXPECT_EQ(tree.FindChild(tree.vertexNodes[1], 2), children[0]);
  EXPECT_EQ(tree.FindChild(tree.vertexNodes[1], 5), children[2]);
  EXPECT_EQ(tree.FindChild(tree.vertexNodes[1], 8), children[3]);
  // The missing labels lie below, between and above the stored 2, 3, 5, 8. Label 4 does exist
  // under vertex 0, in the node right behind this range, so a search that ran past its range would
  // find it.
  for (int missing : {0, 4, 6, 9}) EXPECT_EQ(tree.FindChild(tree.vertexNodes[1], missing), kNoNode);
  EXPECT_EQ(tree.FindChild(tree.vertexNodes[0], 4), other);
  EXPECT_EQ(tree.FindChild(tree.vertexNodes[2], 4), kNoNode);
  EXPECT_EQ(tree.FindChild(children[0], 3), kNoNode);
}

// Handles run on across chunks; a node keeps its address while the arena grows.
TEST(SimplicialArena, HandlesAcrossChunksKeepTheirNodes) {
  SimplicialArena arena;
  // Two full chunks and three more nodes, so a third chunk has to be opened.
  const NodeHandle count = 2 * SimplicialArena::kChunkNodes + 3;
  const SimplicialTreeNode* firstNode = nullptr;
  for (NodeHandle h = 0; h < count; ++h) {
    // Vertex, index and parent get different values for almost every handle, so a mixed-up field
    // or a wrong chunk offset shows when the nodes are read back.
    EXPECT_EQ(arena.Add(SimplicialTreeNode(h, -h, h - 1, {}, kNoNode)), h);
    if (h == 0) firstNode = &arena[0];
  }
  EXPECT_EQ(arena.size(), count);
  EXPECT_EQ(arena.ChunkCount(), 3u);
  EXPECT_EQ(&arena[0], firstNode);
  // These are the first handle, the two on either side of a chunk boundary, and the last one.
  for (NodeHandle h :
       {NodeHandle{0}, SimplicialArena::kChunkNodes - 1, SimplicialArena::kChunkNodes, count - 1}) {
    EXPECT_EQ(arena[h].vertex, h);
    EXPECT_EQ(arena[h].index, -h);
    EXPECT_EQ(arena[h].parent, h - 1);
  }
}

class StatisticsFile : public ::testing::Test {
 protected:
  // Returns the text of the file and checks the console lines on the way. Each call writes to the
  // same path, so a later call replaces the earlier file.
  std::string Write(const ManualTree& tree) {
    const std::string path = (dir.path() / "run_stat.txt").string();
    testing::internal::CaptureStdout();
    WriteStatisticsFile(path.c_str(), tree);
    console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, "Writing statistics < " + path + " >\n---- Done ----\n\n");
    return ReadFileText(path);
  }
  ScratchDir dir;
  std::string console;
};

TEST_F(StatisticsFile, OneLinePerDimensionThenTheTotal) {
  struct Case {
    std::vector<int> counts;
    const char* text;
  };
  const Case cases[] = {
      {{5, 7, 2}, "DIM 0 : 5\nDIM 1 : 7\nDIM 2 : 2\nTotal size : 14\n"},
      {{4}, "DIM 0 : 4\nTotal size : 4\n"},
      {{0, 0}, "DIM 0 : 0\nDIM 1 : 0\nTotal size : 0\n"},
      {{6, 9, 0, 0}, "DIM 0 : 6\nDIM 1 : 9\nDIM 2 : 0\nDIM 3 : 0\nTotal size : 15\n"},
  };
  for (const Case& c : cases) {
    ManualTree tree(static_cast<int>(c.counts.size()) - 1, c.counts[0]);
    // Only the counts are replaced. The tree for {5, 7, 2} still holds five vertex nodes, so a
    // total of 14 can come only from summing simplexCount.
    tree.simplexCount = c.counts;
    EXPECT_EQ(Write(tree), c.text);
  }
}

TEST_F(StatisticsFile, ReplacesAnExistingFile) {
  // The old content is far longer than the new text, so any part left behind would show in the
  // comparison.
  testing_support::WriteFileText(dir.path() / "run_stat.txt", std::string(500, 'x'));
  EXPECT_EQ(Write(ManualTree(0, 2)), "DIM 0 : 2\nTotal size : 2\n");
}

TEST(StatisticsFileFailure, UnopenablePathEndsTheRunBeforeDone) {
  ManualTree tree(1, 3);
  testing::internal::CaptureStdout();
  EXPECT_RUN_FAILS(WriteStatisticsFile("/nonexistent-dir/run_stat.txt", tree),
                   "^Can NOT open file /nonexistent-dir/run_stat.txt\n$");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Writing statistics < /nonexistent-dir/run_stat.txt >\n");
}

// On Linux /dev/full opens normally but refuses data with a no-space error, so the failure has to
// be noticed while writing or closing, not at the open.
TEST(StatisticsFileFailure, FailedWriteEndsTheRun) {
  ManualTree tree(1, 3);
  EXPECT_RUN_FAILS(WriteStatisticsFile("/dev/full", tree), "Can NOT write file /dev/full\n$");
}
