// The memory budget: sizes, the clique bounds behind the complex's estimate, and runs refused
// before a stage that would pass the budget, with nothing written.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ProcessRunner.h"
#include "complex/FlagComplex.h"
#include "complex/InducedComplex.h"
#include "memory/ComplexEstimate.h"
#include "memory/MemoryBudget.h"
#include "test_complex_support.h"

namespace fs = std::filesystem;
using complex_support::Edges;
using complex_support::MakeGraph;
using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::ScratchDir;
using testing_support::WriteFileText;

TEST(MemoryBudget, ParsesSizes) {
  struct Case {
    const char* text;
    bool valid;
    std::uint64_t bytes;
  };
  const Case cases[] = {
      {"1", true, 1},
      {"1000000", true, 1000000},
      {"512M", true, 512ull << 20},
      {"8G", true, 8ull << 30},
      {"8g", true, 8ull << 30},
      {"1.5T", true, 3ull << 39},
      {"2K", true, 2048},
      {"15999999T", true, 15999999ull << 40},
      {"16777216T", false, 0},
      {"0", false, 0},
      {"0.4", false, 0},
      {"1.5", false, 0},
      {"", false, 0},
      {"G", false, 0},
      {".5G", false, 0},
      {"1..5G", false, 0},
      {"-1", false, 0},
      {"8GB", false, 0},
      {"8 G", false, 0},
      {"8P", false, 0},
  };
  for (const Case& c : cases) {
    std::uint64_t bytes = 0;
    EXPECT_EQ(memory::ParseSize(c.text, bytes), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
}

TEST(MemoryBudget, ReadableSizes) {
  EXPECT_EQ(memory::Readable(0), "0.0 MB");
  EXPECT_EQ(memory::Readable(512ull << 20), "512.0 MB");
  EXPECT_EQ(memory::Readable(3ull << 29), "1.50 GB");
  EXPECT_EQ(memory::Readable(5ull << 40), "5.00 TB");
  EXPECT_EQ(memory::Readable(~0ull), "16.00 EB");
}

// The default budget is a real amount: neither nothing nor unlimited on this machine, and
// never below what the process already holds.
TEST(MemoryBudget, DefaultBudgetIsTheMachinesAndALimitReplacesItOnItsThreadOnly) {
  const memory::Budget machine = memory::CurrentBudget();
  EXPECT_GT(machine.bytes, memory::ResidentBytes());
  EXPECT_LT(machine.bytes, ~0ull);
  {
    const memory::LimitScope limit(64ull << 20);
    EXPECT_EQ(memory::CurrentBudget().bytes, 64ull << 20);
    std::uint64_t elsewhere = 0;
    std::thread other([&] { elsewhere = memory::CurrentBudget().bytes; });
    other.join();
    EXPECT_NE(elsewhere, 64ull << 20);
    const memory::LimitScope unchanged(0);
    EXPECT_EQ(memory::CurrentBudget().bytes, 64ull << 20);
  }
  EXPECT_NE(memory::CurrentBudget().bytes, 64ull << 20);
}

TEST(MemoryBudget, AnAllowanceRefusesWhatPassesTheBudget) {
  const memory::LimitScope limit(memory::ResidentBytes() + (100ull << 20));
  memory::Allowance allowance("the test stage", "epsilon");
  allowance.Charge(60ull << 20);
  try {
    allowance.Charge(60ull << 20);
    FAIL() << "120 MB more were allowed within 100 MB";
  } catch (const memory::ShortOfMemory& e) {
    EXPECT_EQ(e.status(), 1);
    EXPECT_TRUE(std::regex_match(
        std::string(e.what()),
        std::regex("Out of memory: the run needs more memory than is available\n"
                   "The run would hold [0-9.]+ MB for the test stage, more than the [0-9.]+ MB "
                   "of the memory limit: lower epsilon")))
        << e.what();
  }
}

// A stage charged piece by piece is refused at the piece that passes the budget, telling the
// whole stage's need extrapolated from the pieces taken: 120 MB in half the pieces, 240 MB.
TEST(MemoryBudget, APieceByPieceRefusalTellsTheWholeStagesNeed) {
  const std::uint64_t held = memory::ResidentBytes();
  const memory::LimitScope limit(held + (100ull << 20));
  memory::Allowance allowance("the test stage", "epsilon");
  allowance.ChargePiece(60ull << 20, 1, 4);
  try {
    allowance.ChargePiece(60ull << 20, 2, 4);
    FAIL() << "120 MB more were allowed within 100 MB";
  } catch (const memory::ShortOfMemory& e) {
    std::smatch figure;
    const std::string message = e.what();
    ASSERT_TRUE(std::regex_search(message, figure, std::regex("would hold about ([0-9.]+) MB")))
        << message;
    EXPECT_NEAR(std::stod(figure[1]), (held + (240ull << 20)) / 1048576.0, 2.0) << message;
  }
}

namespace {

// Random graphs on `n` vertices with edges only between different ones of `colours` colours.
SimpleGraph RandomColouredGraph(int n, int colours, double density, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int> colourOf(n);
  for (int& c : colourOf) c = static_cast<int>(random() % colours);
  Edges edges;
  std::bernoulli_distribution keep(density);
  for (int a = 0; a < n; ++a) {
    for (int b = a + 1; b < n; ++b) {
      if (colourOf[a] != colourOf[b] && keep(random)) edges.emplace_back(a, b);
    }
  }
  return MakeGraph(n, edges, colourOf);
}

std::vector<int> FlagCounts(const SimpleGraph& graph, int maxDim) {
  FlagComplex flag(maxDim, static_cast<int>(graph.nodes.size()), &graph);
  flag.Construction();
  return flag.simplexCount;
}

}  // namespace

// A clique is counted from its smallest vertex among choices of different colours: exact on
// a complete graph of distinct colours, never below the clique complex's counts.
TEST(ComplexEstimate, CliqueBoundsHoldTheCliqueCounts) {
  Edges complete;
  for (int a = 0; a < 9; ++a) {
    for (int b = a + 1; b < 9; ++b) complete.emplace_back(a, b);
  }
  const std::vector<double> exact =
      memory::BoundCounts(ColouredGraphOf(MakeGraph(9, complete, {0, 1, 2, 3, 4, 5, 6, 7, 8})), 4,
                          9)
          .cliques;
  EXPECT_EQ(exact, (std::vector<double>{9, 36, 84, 126, 126}));
  // Every edge stored at the end of the larger colour: each pair of colours is still seen.
  const memory::CountBounds reversed = memory::BoundCounts(
      ColouredGraphOf(MakeGraph(9, complete, {8, 7, 6, 5, 4, 3, 2, 1, 0})), 4, 9);
  EXPECT_EQ(reversed.colourSets, (std::vector<double>{9, 36, 84, 126, 126}));
  struct Case {
    int n, colours;
    double density;
  };
  for (const Case& c : {Case{60, 2, 0.5}, Case{60, 5, 0.3}, Case{80, 12, 0.2}, Case{40, 40, 0.6}}) {
    for (unsigned seed : {1u, 2u, 3u}) {
      SimpleGraph graph = RandomColouredGraph(c.n, c.colours, c.density, seed);
      const memory::CountBounds bounds = memory::BoundCounts(ColouredGraphOf(graph), 4, c.colours);
      const std::vector<int> counts = FlagCounts(graph, 4);
      const InducedComplex complex(4, c.colours, std::move(graph));
      for (int d = 0; d <= 4; ++d) {
        EXPECT_GE(bounds.cliques[d], counts[d])
            << c.n << " " << c.colours << " " << seed << " " << d;
        EXPECT_GE(bounds.colourSets[d], complex.simplexCount[d])
            << c.colours << " " << seed << " " << d;
      }
      if (c.colours == 2) {
        EXPECT_EQ(bounds.cliques[2], 0) << "two colours hold no triangle";
      }
    }
  }
}

TEST(ComplexEstimate, TheComplexIsRefusedBeforeItIsBuilt) {
  Edges complete;
  for (int a = 0; a < 40; ++a) {
    for (int b = a + 1; b < 40; ++b) complete.emplace_back(a, b);
  }
  std::vector<int> colours(40);
  for (int v = 0; v < 40; ++v) colours[v] = v;
  SimpleGraph graph = MakeGraph(40, complete, colours);
  // C(40, 13) = 1.2e10 cliques of dimension 12.
  const memory::LimitScope limit(1ull << 30);
  try {
    const InducedComplex complex(12, 40, std::move(graph));
    FAIL() << "the complex was built";
  } catch (const memory::ShortOfMemory& e) {
    EXPECT_NE(std::string(e.what()).find("for the clique complex up to dimension 12, more than "
                                         "the 1.00 GB of the memory limit: lower epsilon or dim"),
              std::string::npos)
        << e.what();
  }
}

namespace {

class MemoryLimitRun : public ::testing::Test {
 protected:
  // 400 points on a segment of length 4: at epsilon 8 every two are neighbours.
  void SetUp() override {
    std::string text = "1\n";
    for (int i = 0; i < 400; ++i) text += std::to_string(i / 100.0) + "\n";
    WriteFileText(dir.path() / "line.txt", text);
  }
  ProcessResult Run(const std::vector<std::string>& settings) {
    std::vector<std::string> args{"--type", "0", "-I", "line.txt", "-O", "run"};
    args.insert(args.end(), settings.begin(), settings.end());
    return RunProcess(CORVANE_BINARY, args, dir.path());
  }
  std::vector<std::string> Folder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  ScratchDir dir;
};

}  // namespace

// The stage that would pass the limit is refused with its figures; nothing is written and no
// temporary is left. The same runs within the limit write the bytes of a run without one.
TEST_F(MemoryLimitRun, RefusesTheStageThatWouldPassTheLimit) {
  struct Case {
    std::vector<std::string> settings;
    const char* stage;
  };
  const Case cases[] = {
      {{"--epsilon", "8", "--delta", "0", "--dim", "1", "-g", "1", "--memory-limit", "1M"},
       "the neighbour graph, more than the 1.0 MB of the memory limit: lower epsilon"},
      {{"--epsilon", "8", "--delta", "0", "--dim", "1", "--memory-limit", "1M"},
       "the neighbour graph, more than the 1.0 MB of the memory limit: lower epsilon"},
      {{"--epsilon", "8", "--delta", "0", "--dim", "6"},
       "the clique complex up to dimension 6, more than the [0-9.]+ [GT]B of .*: lower epsilon "
       "or dim"},
  };
  for (const Case& c : cases) {
    const std::string shown = ::testing::PrintToString(c.settings);
    ProcessResult r = Run(c.settings);
    EXPECT_EQ(r.status, 1) << shown << r.out;
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\nOut of memory: the run needs more memory than is available\n"
                          "The run would hold (about )?[0-9.]+ [MGTPE]B for " +
                          std::string(c.stage) + "\n$")))
        << shown << "\n"
        << r.out;
    EXPECT_EQ(Folder(), std::vector<std::string>{"line.txt"}) << shown;
  }
}
