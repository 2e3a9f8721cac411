#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DeathMatchers.h"
#include "ProcessRunner.h"
#include "SimplicialTree.h"
#include "test_complex_support.h"

using complex_support::Walk;
using testing_support::ReadFileText;
using testing_support::ScratchDir;

namespace {

// A tree whose simplices the test places by hand.
class ManualTree : public SimplicialTree<SimpleGraph> {
 public:
  using SimplicialTree<SimpleGraph>::SimplicialTree;
  bool Construction() override { return true; }

  // Adds the d-simplex `face` + {label}; `face` must be a node of this tree.
  SimplicialTreeNode* Add(SimplicialTreeNode* face, int label, int d, int index) {
    auto node = std::make_shared<SimplicialTreeNode>(label, index, face, nullptr, nullptr);
    InsertCircularList(circularLists[label][d - 1], node.get());
    if (!face->children) face->children = std::make_shared<SimplicialChildren>();
    (*face->children)[label] = node;
    return node.get();
  }
};

}  // namespace

TEST(SimplicialTree, ConstructorMakesVertexNodesAndEmptyLists) {
  struct Case {
    int maxDim;
    int vertexCount;
  };
  for (Case c : {Case{2, 5}, Case{0, 3}, Case{3, 0}}) {
    ManualTree tree(c.maxDim, c.vertexCount, nullptr);
    std::vector<int> counts(c.maxDim + 1, 0);
    counts[0] = c.vertexCount;
    EXPECT_EQ(tree.simplexCount, counts);
    EXPECT_EQ(tree.ComplexSize(), c.vertexCount);
    ASSERT_EQ(tree.vertexNodes.size(), static_cast<std::size_t>(c.vertexCount));
    ASSERT_EQ(tree.circularLists.size(), static_cast<std::size_t>(c.vertexCount));
    for (int v = 0; v < c.vertexCount; ++v) {
      const SimplicialTreeNode& node = *tree.vertexNodes[v];
      EXPECT_EQ(node.vertex, v);
      EXPECT_EQ(node.index, v);
      EXPECT_EQ(node.parent, nullptr);
      EXPECT_EQ(node.children, nullptr);
      EXPECT_EQ(node.next, nullptr);
      EXPECT_EQ(tree.circularLists[v], std::vector<SimplicialTreeNode*>(c.maxDim, nullptr));
    }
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
    // The tree's destructor walks its lists, so the listed nodes must outlive it.
    std::vector<SimplicialTreeNode> edges;
    edges.reserve(c.insertions);
    ManualTree tree(2, 10, nullptr);
    SimplicialTreeNode*& head = tree.circularLists[9][0];
    for (int k = 0; k < c.insertions; ++k) {
      edges.emplace_back(9, 10 + k, tree.vertexNodes[k].get(), nullptr, nullptr);
      EXPECT_TRUE(tree.InsertCircularList(head, &edges[k]));
      EXPECT_EQ(head, &edges[0]);
    }
    EXPECT_EQ(Walk(tree, 1), c.walk) << c.insertions << " insertions";
  }
}

TEST(SimplicialTree, WalkGoesByIncreasingLabelAndSkipsEmptyLists) {
  ManualTree tree(2, 5, nullptr);
  tree.Add(tree.vertexNodes[3].get(), 4, 1, 5);
  tree.Add(tree.vertexNodes[0].get(), 2, 1, 6);
  tree.Add(tree.vertexNodes[1].get(), 4, 1, 7);
  SimplicialTreeNode* e12 = tree.Add(tree.vertexNodes[1].get(), 2, 1, 8);
  tree.Add(tree.vertexNodes[0].get(), 4, 1, 9);
  tree.Add(e12, 4, 2, 10);
  EXPECT_EQ(Walk(tree, 1), (std::vector<std::string>{"0-2:6", "1-2:8", "3-4:5", "0-4:9", "1-4:7"}));
  EXPECT_EQ(Walk(tree, 2), (std::vector<std::string>{"1-2-4:10"}));
}

class StatisticsFile : public ::testing::Test {
 protected:
  std::string Write(const ManualTree& tree) {
    const std::string path = (dir.path() / "run_stat.txt").string();
    testing::internal::CaptureStdout();
    tree.WriteStatisticsToFile(path.c_str());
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
    ManualTree tree(static_cast<int>(c.counts.size()) - 1, c.counts[0], nullptr);
    tree.simplexCount = c.counts;
    EXPECT_EQ(Write(tree), c.text);
  }
}

TEST_F(StatisticsFile, ReplacesAnExistingFile) {
  testing_support::WriteFileText(dir.path() / "run_stat.txt", std::string(500, 'x'));
  EXPECT_EQ(Write(ManualTree(0, 2, nullptr)), "DIM 0 : 2\nTotal size : 2\n");
}

TEST(StatisticsFileFailure, UnopenablePathEndsTheRunBeforeDone) {
  ManualTree tree(1, 3, nullptr);
  EXPECT_RUN_FAILS(tree.WriteStatisticsToFile("/nonexistent-dir/run_stat.txt"),
                   "^Writing statistics < /nonexistent-dir/run_stat.txt >\n"
                   "Can NOT open file /nonexistent-dir/run_stat.txt\n$");
}

TEST(StatisticsFileFailure, FailedWriteEndsTheRun) {
  ManualTree tree(1, 3, nullptr);
  EXPECT_RUN_FAILS(tree.WriteStatisticsToFile("/dev/full"), "Can NOT write file /dev/full\n$");
}
